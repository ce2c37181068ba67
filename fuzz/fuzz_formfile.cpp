// SPDX-License-Identifier: MIT
// The form-file parser on any bytes: a tree or an Exception "<file>(<line>): ...", never a crash,
// a hang or a leak. A tree is written back as form text and must parse to the same tree, with
// every object and property on the line the writing put it on.
#include "form_message.h"

#include "toolkit/core/formfile.h"
#include "toolkit/core/sysutils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string FileName = "fuzz.dfm";

[[noreturn]] void Finding(const std::string& What)
{
    std::fprintf(stderr, "ParseFormFile: %s\n", What.c_str());
    std::abort();
}

// A quoted run may hold any byte but a line end; a line end goes as a character code.
std::string Quoted(const std::string& Text)
{
    std::string Out = "'";
    for (const char Ch : Text) {
        if (Ch == '\n') {
            Out += "'#10'";
        } else {
            if (Ch == '\'') Out += '\'';
            Out += Ch;
        }
    }
    return Out + "'";
}

std::string ValueText(const TFormValue& Value)
{
    switch (Value.Kind) {
    case TFormValue::vaInteger:
        return std::to_string(Value.Integer);
    case TFormValue::vaString:
        return Quoted(Value.Text);
    case TFormValue::vaIdent:
        return Value.Text;
    case TFormValue::vaSet: {
        std::string Out = "[";
        for (std::size_t I = 0; I < Value.Items.size(); ++I) Out += (I ? ", " : "") + Value.Items[I];
        return Out + "]";
    }
    }
    Finding("value of no kind");
}

// Writes Object from line Line on and gives each object and property the line it lands on.
void Write(TFormObject& Object, std::string& Out, int& Line)
{
    Object.Line = Line++;
    Out += "object " + Object.Name + ": " + Object.ClassName + "\n";
    for (TFormProperty& Property : Object.Properties) {
        Property.Line = Line++;
        Out += "  " + Property.Name + " = " + ValueText(Property.Value) + "\n";
    }
    for (TFormObject& Child : Object.Children) Write(Child, Out, Line);
    ++Line;
    Out += "end\n";
}

bool SameValue(const TFormValue& A, const TFormValue& B)
{
    return A.Kind == B.Kind && A.Integer == B.Integer && A.Text == B.Text && A.Items == B.Items;
}

bool SameTree(const TFormObject& A, const TFormObject& B)
{
    if (A.Name != B.Name || A.ClassName != B.ClassName || A.Line != B.Line) return false;
    if (A.Properties.size() != B.Properties.size() || A.Children.size() != B.Children.size()) return false;
    for (std::size_t I = 0; I < A.Properties.size(); ++I) {
        const TFormProperty& P = A.Properties[I];
        const TFormProperty& Q = B.Properties[I];
        if (P.Name != Q.Name || P.Line != Q.Line || !SameValue(P.Value, Q.Value)) return false;
    }
    for (std::size_t I = 0; I < A.Children.size(); ++I)
        if (!SameTree(A.Children[I], B.Children[I])) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    TFormObject Root;
    try {
        Root = ParseFormFile(Text, FileName);
    } catch (const Exception& E) {
        if (const std::string Wrong = WrongMessage(E.Message(), FileName, Text); !Wrong.empty()) Finding(Wrong);
        return 0;
    }
    std::string Written;
    int Line = 1;
    Write(Root, Written, Line);
    TFormObject Again;
    try {
        Again = ParseFormFile(Written, FileName);
    } catch (const Exception& E) {
        Finding("a parsed tree written back does not parse: " + E.Message());
    }
    if (!SameTree(Root, Again)) Finding("a parsed tree written back parses to another tree");
    return 0;
}
