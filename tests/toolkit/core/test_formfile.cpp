// SPDX-License-Identifier: MIT
#include "toolkit/core/formfile.h"
#include "toolkit/core/sysutils.h"

#include <gtest/gtest.h>

namespace {

const char* const Layout = R"(object Form1: TForm1
  Left = -214
  Caption = 'Зорвелла '
  Joined = 'It''s'#32'a'#1047
  Font.Style = [fsBold, fsItalic]
  Empty = []
  Visible = True
  object Label1: TLabel
    Caption = ''
  end
  OBJECT Edit1: TEdit
    Text = '1'
  End
end
)";

TEST(FormFile, ReadsObjectsPropertiesAndValues)
{
    const TFormObject Root = ParseFormFile(Layout, "Unit1.dfm");
    EXPECT_EQ(Root.Name, "Form1");
    EXPECT_EQ(Root.ClassName, "TForm1");
    // Only the form's own properties: those of the label and the edit belong to the entries in
    // Children.
    ASSERT_EQ(Root.Properties.size(), 6u);
    EXPECT_EQ(Root.Properties[0].Name, "Left");
    EXPECT_EQ(Root.Properties[0].Value.Kind, TFormValue::vaInteger);
    EXPECT_EQ(Root.Properties[0].Value.Integer, -214);
    EXPECT_EQ(Root.Properties[0].Line, 2);
    EXPECT_EQ(Root.Properties[1].Value.Text, "Зорвелла ");
    // The pieces join without separators: the doubled quote is one apostrophe, #32 a blank, and
    // #1047 the code point U+0417, which is stored as UTF-8.
    EXPECT_EQ(Root.Properties[2].Value.Text, "It's aЗ");
    EXPECT_EQ(Root.Properties[3].Name, "Font.Style");
    EXPECT_EQ(Root.Properties[3].Value.Kind, TFormValue::vaSet);
    EXPECT_EQ(Root.Properties[3].Value.Items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_TRUE(Root.Properties[4].Value.Items.empty());
    // True stays an identifier with its spelling in Text; the parser does not turn it into a
    // boolean.
    EXPECT_EQ(Root.Properties[5].Value.Kind, TFormValue::vaIdent);
    EXPECT_EQ(Root.Properties[5].Value.Text, "True");
    ASSERT_EQ(Root.Children.size(), 2u);
    EXPECT_EQ(Root.Children[0].ClassName, "TLabel");
    EXPECT_EQ(Root.Children[0].Line, 8);
    EXPECT_EQ(Root.Children[0].Properties[0].Value.Kind, TFormValue::vaString);
    EXPECT_EQ(Root.Children[1].Name, "Edit1");
    EXPECT_EQ(Root.Children[1].Properties[0].Line, 12);
}

struct TBadFile {
    const char* Name;
    const char* Text;
    const char* Message;
};

void PrintTo(const TBadFile& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FormFileRefuses : public ::testing::TestWithParam<TBadFile> {};

// Each text must be refused with exactly the expected message, file name and line included. FAIL
// marks a text that parsed; it records the failure and returns, so the handler below does not see
// it.
TEST_P(FormFileRefuses, NamingTheLine)
{
    try {
        ParseFormFile(GetParam().Text, "Unit1.dfm");
        FAIL() << "accepted";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormFileRefuses,
    ::testing::Values(TBadFile{"Empty", "", "Unit1.dfm(1): Unexpected end of file"},
                      TBadFile{"NoObject", "form Form1: TForm1\nend\n", "Unit1.dfm(1): 'object' expected"},
                      TBadFile{"NoColon", "object Form1 TForm1\nend\n", "Unit1.dfm(1): ':' expected"},
                      TBadFile{"NoEnd", "object Form1: TForm1\n  Left = 1\n", "Unit1.dfm(3): 'end' expected"},
                      TBadFile{"NoEquals", "object Form1: TForm1\n  Left 1\nend\n", "Unit1.dfm(2): '=' expected"},
                      TBadFile{"NoValue", "object Form1: TForm1\n  Left =\nend\n", "Unit1.dfm(2): Value expected"},
                      TBadFile{"BinaryValue", "object Form1: TForm1\n  Icon.Data = {0A0B}\nend\n", "Unit1.dfm(2): Unsupported value"},
                      TBadFile{"OpenString", "object F: T\n  Caption = 'abc\nend\n", "Unit1.dfm(2): Unterminated string"},
                      TBadFile{"BadNumber", "object F: T\n  Left = 12abc\nend\n", "Unit1.dfm(2): Invalid number"},
                      TBadFile{"HugeNumber", "object F: T\n  Left = 99999999999999999999\nend\n", "Unit1.dfm(2): Number too large"},
                      TBadFile{"NulCharacter", "object F: T\n  Caption = #0\nend\n", "Unit1.dfm(2): Character code out of range"},
                      TBadFile{"Surrogate", "object F: T\n  Caption = #55296\nend\n", "Unit1.dfm(2): Character code out of range"},
                      TBadFile{"TrailingText", "object F: T\nend\nend\n", "Unit1.dfm(3): Text after the last 'end'"},
                      TBadFile{"JunkAfterValue", "object F: T\n  Left = 1 2\nend\n", "Unit1.dfm(2): Unexpected '2'"},
                      TBadFile{"OpenSet", "object F: T\n  S = [a,\nend\n", "Unit1.dfm(2): Identifier expected"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FormFile, RefusesNestingBeyondAnyLayout)
{
    // Every object has its end, so the text is well formed and only its depth of 100 can be the
    // reason for refusing it.
    std::string Text;
    for (int I = 0; I < 100; ++I) Text += "object A: T\n";
    for (int I = 0; I < 100; ++I) Text += "end\n";
    EXPECT_THROW(ParseFormFile(Text, "deep.dfm"), Exception);
}

} // namespace
