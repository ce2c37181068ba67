// SPDX-License-Identifier: MIT
#pragma once
// The error a render run reports to its user, and how text from outside appears in it.

#include "toolkit/core/sysutils.h"

#include <string>
#include <string_view>

// What the user asked for cannot be done: a bad option, an unusable start picture, an output that
// cannot be written. The message is one line, printed after the program's name.
class ERenderError : public Exception {
public:
    using Exception::Exception;
};

// Text from outside (a path, an argument) in single quotes, with quotes, backslashes and control
// characters escaped, so that a message stays on one line and sends the terminal no commands.
std::string Quoted(std::string_view Text);
