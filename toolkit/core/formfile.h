// SPDX-License-Identifier: MIT
#pragma once
// The text form file: a tree of "object Name: TClass ... end" blocks with "Property = value"
// lines. Parsing knows no classes; the form reader gives the names their meaning.

#include <cstdint>
#include <string>
#include <vector>

struct TFormValue {
    enum TKind { vaInteger, vaString, vaIdent, vaSet };
    TKind Kind = vaInteger;
    std::int64_t Integer = 0;       // vaInteger
    std::string Text;               // vaString (UTF-8) and vaIdent
    std::vector<std::string> Items; // vaSet
};

struct TFormProperty {
    std::string Name; // dotted for a nested property: "Font.Style"
    TFormValue Value;
    int Line = 0;
};

struct TFormObject {
    std::string Name;
    std::string ClassName;
    int Line = 0;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
};

// Raises Exception "FileName(line): what is wrong" for text that is not a form file.
TFormObject ParseFormFile(const std::string& Text, const std::string& FileName);
