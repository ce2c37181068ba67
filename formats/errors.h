// SPDX-License-Identifier: MIT
#pragma once
// The error the file formats report, and how text from outside appears in it.

#include "toolkit/core/sysutils.h"

#include <string>
#include <string_view>

// A file cannot be read, written or put in place, or does not hold what it should: an unusable
// start picture or pattern, an output that cannot be written. The message is one line that names
// the file; a program prints it after its own name.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// Text from outside (a path, an argument) in single quotes, with quotes, backslashes and control
// characters escaped, so that a message stays on one line and sends the terminal no commands.
// A text of more than 80 characters is shortened to its first 40 and last 37 around "...".
std::string Quoted(std::string_view Text);
