// SPDX-License-Identifier: MIT
#pragma once
// Descriptors 0 to 2 as a program was started with them. One that was closed is opened onto
// /dev/null, so that no file opened later (the signal pipe, an output) takes its number and gets
// what was meant for standard output; what was closed is remembered, so that "-" for it is
// refused rather than read from or written to /dev/null.

// First thing in main, before anything opens a file. False when /dev/null cannot be opened: the
// program cannot run safely then.
bool OpenClosedStandardDescriptors() noexcept;

// Closed when the program started (false where OpenClosedStandardDescriptors was not called).
bool StandardInputWasClosed() noexcept;
bool StandardOutputWasClosed() noexcept;
