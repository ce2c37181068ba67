// SPDX-License-Identifier: MIT
// Start-up: the application object, the main window from its stored layout, the message loop.
#include "Unit1.h"

int main(int argc, char* argv[])
{
    TApplication Program(argc, argv);
    Application->Initialize();
    try {
        Application->CreateForm(Form1);
    } catch (const Exception& E) {
        Application->HandleException(E.Message());
        return 1;
    }
    Application->Run();
    return 0;
}
