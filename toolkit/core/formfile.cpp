// SPDX-License-Identifier: MIT
#include "toolkit/core/formfile.h"

#include "toolkit/core/sysutils.h"

#include <cctype>

namespace {

// Turns form text into a tree of TFormObject by recursive descent, straight from the characters
// with no separate token pass. ParseFile reads the single root; ParseObject loops over the body of
// a block, calling itself for children and ParseValue for property values. The methods share the
// cursor FPos and the line count FLine, and each reader leaves the cursor just after what it took.
// An error throws with the current line, so a caller gets a whole tree or none.
constexpr int MaxDepth = 32;
// 2^47 - 1, so far below the 64-bit limit that ParseInteger can multiply by ten and add a digit
// before it checks.
constexpr std::int64_t MaxInteger = 0x7FFFFFFFFFFFll;

bool IsIdentStart(char Ch)
{
    return std::isalpha(static_cast<unsigned char>(Ch)) || Ch == '_';
}
bool IsIdentChar(char Ch)
{
    return std::isalnum(static_cast<unsigned char>(Ch)) || Ch == '_';
}

bool SameText(const std::string& A, const char* B)
{
    std::size_t I = 0;
    for (; I < A.size() && B[I] != '\0'; ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
    // Both texts must end together, or "en" would match "end".
    return I == A.size() && B[I] == '\0';
}

// The caller has already ruled out surrogates and codes above 0x10FFFF. Code 233 (0xE9) takes the
// two-byte form: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void AppendUtf8(std::string& Out, std::uint32_t Code)
{
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | Code >> 6);
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | Code >> 12);
        Out += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | Code >> 18);
        Out += static_cast<char>(0x80 | (Code >> 12 & 0x3F));
        Out += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

class TParser {
public:
    TParser(const std::string& Text, const std::string& FileName) : FText(Text), FFileName(FileName) {}

    TFormObject ParseFile()
    {
        SkipBlanks();
        TFormObject Root = ParseObject(0);
        SkipBlanks();
        if (FPos < FText.size()) Fail("Text after the last 'end'");
        return Root;
    }

private:
    [[noreturn]] void Fail(const std::string& What) const { throw Exception(FFileName + "(" + std::to_string(FLine) + "): " + What); }

    bool AtEnd() const { return FPos >= FText.size(); }
    // The '\0' at the end is neither a digit nor an identifier character, so loops that test Peek
    // stop there without a bounds check.
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

    // Blanks and line ends; only a line end advances the line count.
    void SkipBlanks()
    {
        while (!AtEnd()) {
            const char Ch = FText[FPos];
            if (Ch == '\n') ++FLine;
            if (Ch != ' ' && Ch != '\t' && Ch != '\r' && Ch != '\n') break;
            ++FPos;
        }
    }

    void SkipSpaces()
    {
        while (!AtEnd() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r')) ++FPos;
    }

    // Leaves the line end unread, because SkipBlanks must be the one to pass and count it. The end
    // of the text is accepted too, so the last line needs no line end.
    void EndOfLine()
    {
        SkipSpaces();
        if (!AtEnd() && FText[FPos] != '\n') Fail("Unexpected '" + std::string(1, FText[FPos]) + "'");
    }

    std::string Ident()
    {
        if (!IsIdentStart(Peek())) Fail(AtEnd() ? "Unexpected end of file" : "Identifier expected");
        const std::size_t Start = FPos;
        while (!AtEnd() && IsIdentChar(FText[FPos])) ++FPos;
        return FText.substr(Start, FPos - Start);
    }

    // Skips spaces on both sides but no line end, so a name, its separator and what follows must
    // share a line.
    void Expect(char Ch)
    {
        SkipSpaces();
        if (Peek() != Ch) Fail("'" + std::string(1, Ch) + "' expected");
        ++FPos;
        SkipSpaces();
    }

    TFormObject ParseObject(int Depth)
    {
        // The root is depth 0, so 33 levels fit. The limit bounds the recursion, and with it the
        // stack that a deeply nested text can use.
        if (Depth > MaxDepth) Fail("Objects nested too deeply");
        TFormObject Object;
        Object.Line = FLine;
        if (!SameText(Ident(), "object")) Fail("'object' expected");
        SkipSpaces();
        Object.Name = Ident();
        Expect(':');
        Object.ClassName = Ident();
        EndOfLine();
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("'end' expected");
            // Kept so that the word can be read again if it opens a child.
            const std::size_t Start = FPos;
            const int Line = FLine;
            const std::string Word = Ident();
            // The keywords are tested before properties, in any letter case, so no property name
            // can start with the word "end" or "object" on its own.
            if (SameText(Word, "end")) {
                EndOfLine();
                return Object;
            }
            if (SameText(Word, "object")) {
                // The child's ParseObject expects to read 'object' itself. No line end lies
                // between Start and here, so FLine needs no rewind.
                FPos = Start;
                Object.Children.push_back(ParseObject(Depth + 1));
                continue;
            }
            TFormProperty Property;
            Property.Line = Line;
            Property.Name = Word;
            // The dot must touch both names: "Font.Style" becomes one name, while "Font .Style"
            // stops at the missing '='.
            while (Peek() == '.') {
                ++FPos;
                Property.Name += '.';
                Property.Name += Ident();
            }
            Expect('=');
            Property.Value = ParseValue();
            EndOfLine();
            Object.Properties.push_back(std::move(Property));
        }
    }

    // The first character alone decides the kind of value, so no branch ever has to back up.
    TFormValue ParseValue()
    {
        TFormValue Value;
        const char Ch = Peek();
        if (Ch == '-' || std::isdigit(static_cast<unsigned char>(Ch))) {
            Value.Kind = TFormValue::vaInteger;
            Value.Integer = ParseInteger();
        } else if (Ch == '\'' || Ch == '#') {
            Value.Kind = TFormValue::vaString;
            Value.Text = ParseString();
        } else if (Ch == '[') {
            Value.Kind = TFormValue::vaSet;
            ++FPos;
            SkipSpaces();
            // "[]" is an empty set. After a comma Ident insists on a name, so "[a,]" is refused.
            if (Peek() != ']') {
                for (;;) {
                    Value.Items.push_back(Ident());
                    SkipSpaces();
                    if (Peek() == ']') break;
                    Expect(',');
                }
            }
            ++FPos;
        } else if (IsIdentStart(Ch)) {
            Value.Kind = TFormValue::vaIdent;
            Value.Text = Ident();
        } else {
            Fail(AtEnd() || Ch == '\n' ? "Value expected" : "Unsupported value");
        }
        return Value;
    }

    std::int64_t ParseInteger()
    {
        const bool Negative = Peek() == '-';
        if (Negative) ++FPos;
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("Digit expected");
        std::int64_t Magnitude = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            Magnitude = Magnitude * 10 + (FText[FPos++] - '0');
            // Checked after every digit, so Magnitude cannot overflow however long the number is.
            if (Magnitude > MaxInteger) Fail("Number too large");
        }
        // Catches "12px" here. In "1.5" the dot passes this test, and EndOfLine then refuses it.
        if (IsIdentChar(Peek())) Fail("Invalid number");
        return Negative ? -Magnitude : Magnitude;
    }

    // Quoted runs ('' is a quote) and #code characters, directly after one another.
    std::string ParseString()
    {
        std::string Out;
        // Each pass takes one quoted run or one code until neither follows. 'It''s'#33 adds It,
        // then a quote for the doubled one, then s, and the code adds "!", giving It's!
        for (;;) {
            if (Peek() == '\'') {
                ++FPos;
                for (;;) {
                    // A string may not cross a line end, which also keeps FLine right, since
                    // nothing here counts lines.
                    if (AtEnd() || FText[FPos] == '\n') Fail("Unterminated string");
                    if (FText[FPos] == '\'') {
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            Out += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    Out += FText[FPos++];
                }
            } else if (Peek() == '#') {
                ++FPos;
                if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("Character code expected");
                std::uint32_t Code = 0;
                while (std::isdigit(static_cast<unsigned char>(Peek()))) {
                    Code = Code * 10 + static_cast<std::uint32_t>(FText[FPos++] - '0');
                    // Tested inside the loop, so Code stays small enough that the next
                    // multiplication by ten cannot wrap round and slip back into range.
                    if (Code > 0x10FFFF) Fail("Character code out of range");
                }
                // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form.
                if (Code == 0 || (Code >= 0xD800 && Code <= 0xDFFF)) Fail("Character code out of range");
                AppendUtf8(Out, Code);
            } else {
                return Out;
            }
        }
    }

    // References, not copies: both strings must outlive the parser, as they do within
    // ParseFormFile.
    const std::string& FText;
    const std::string& FFileName;
    std::size_t FPos = 0;
    int FLine = 1;
};

} // namespace

TFormObject ParseFormFile(const std::string& Text, const std::string& FileName)
{
    return TParser(Text, FileName).ParseFile();
}
