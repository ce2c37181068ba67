// SPDX-License-Identifier: MIT
// The form reader on any layout text for the main window's class, without a display: the form is
// built, its fields bound to controls of their names, or an Exception "<file>(<line>): ..." says
// why not. Handlers are bound but never fired.
#include "form_message.h"

#include "Unit1.h"
#include "toolkit/qt/formreader.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string FileName = "Unit1.dfm";

[[noreturn]] void Finding(const std::string& What)
{
    std::fprintf(stderr, "ReadForm: %s\n", What.c_str());
    std::abort();
}

// Qt's warnings about odd geometry are what such layouts ask for, not findings.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

template <class TField>
void ExpectBound(const TForm& Form, const TField* Field, const char* Name)
{
    if (Field == nullptr || Field->Name != Name) Finding(std::string("field ") + Name + " not bound to its control");
    for (const auto& Control : Form.Controls())
        if (Control.get() == Field) return;
    Finding(std::string("field ") + Name + " bound to no control of the form");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(Quiet);
    new TApplication(*argc, *argv); // lives as long as the process, as a program's does
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    TForm1 Form;
    try {
        ReadForm(Form, FileName, Text);
    } catch (const Exception& E) {
        if (const std::string Wrong = WrongMessage(E.Message(), FileName, Text); !Wrong.empty()) Finding(Wrong);
        return 0;
    }
    ExpectBound(Form, Form.Edit1, "Edit1");
    ExpectBound(Form, Form.Label1, "Label1");
    ExpectBound(Form, Form.Button1, "Button1");
    ExpectBound(Form, Form.CheckBox1, "CheckBox1");
    ExpectBound(Form, Form.Image1, "Image1");
    return 0;
}
