// SPDX-License-Identifier: MIT
#pragma once
// Making a Qt application object where no display platform may start. Qt would print several
// lines and abort; instead the program says why in one line on standard error and exits with
// status 1. Once the object is made, the messages held back while it started go out as usual.

#include <QApplication>

#include <memory>

// Makes the application object; Program names the program in the message.
std::unique_ptr<QApplication> StartApplication(int& Argc, char** Argv, const char* Program);
