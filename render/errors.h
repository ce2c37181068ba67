// SPDX-License-Identifier: MIT
#pragma once
// The error a render run reports to its user.

#include "formats/errors.h"

// What the user asked for cannot be done: a bad option, a start that conflicts with the options,
// a run that does not fit. The message is one line, printed after the program's name. A file
// that cannot be read or written is an EFileError, reported the same way.
class ERenderError : public Exception {
public:
    using Exception::Exception;
};
