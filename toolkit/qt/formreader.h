// SPDX-License-Identifier: MIT
#pragma once
// Builds a form from its stored layout: creates each control by class name in file order, sets
// the stored properties, and binds the form's published fields and handlers by name.

#include <string>

class TForm;

// Raises Exception "FileName(line): what is wrong" for an unknown class, property, value,
// field or handler, and for text that is not a form file.
void ReadForm(TForm& Form, const std::string& FileName, const std::string& Text);
