// SPDX-License-Identifier: MIT
// StrToInt against a second reading of its grammar. The reading here decomposes the text
// differently: it cuts off the blanks, names the number's form by its opening characters, reads
// every digit into a wide integer and judges the range only at the end.
#include "toolkit/core/sysutils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct TForm {
    std::string_view Opening; // the sign or prefix, as written
    int Base;
    bool Negative;
};

// Longer prefixes first: "0x5" is hexadecimal, not a decimal 0 followed by junk.
constexpr TForm Forms[] = {
    {"0x", 16, false}, {"0X", 16, false}, {"$", 16, false}, {"x", 16, false},
    {"X", 16, false},  {"+", 10, false},  {"-", 10, true},  {"", 10, false},
};

int DigitIn(char Ch, int Base)
{
    constexpr std::string_view Digits = "0123456789abcdef";
    const char Lower = Ch >= 'A' && Ch <= 'F' ? static_cast<char>(Ch - 'A' + 'a') : Ch;
    const std::size_t At = Digits.substr(0, static_cast<std::size_t>(Base)).find(Lower);
    return At == std::string_view::npos ? -1 : static_cast<int>(At);
}

std::optional<std::int32_t> Expected(std::string_view Text)
{
    const std::size_t First = Text.find_first_not_of(' ');
    if (First == std::string_view::npos) return std::nullopt;
    std::string_view Body = Text.substr(First);
    const TForm* Form = nullptr;
    for (const TForm& Candidate : Forms)
        if (Body.substr(0, Candidate.Opening.size()) == Candidate.Opening) {
            Form = &Candidate;
            break;
        }
    Body.remove_prefix(Form->Opening.size());
    if (Body.empty()) return std::nullopt;

    // Significant digits are counted so that the wide value cannot overflow: eleven decimal or
    // nine hexadecimal ones are out of range whatever they are.
    const int MostSignificant = Form->Base == 16 ? 8 : 10;
    __int128 Value = 0;
    int Significant = 0;
    for (const char Ch : Body) {
        const int Digit = DigitIn(Ch, Form->Base);
        if (Digit < 0) return std::nullopt;
        if (Significant > 0 || Digit > 0) ++Significant;
        if (Significant > MostSignificant) return std::nullopt;
        Value = Value * Form->Base + Digit;
    }
    if (Form->Base == 16) return static_cast<std::int32_t>(static_cast<std::uint32_t>(Value));
    if (Form->Negative) Value = -Value;
    if (Value < INT32_MIN || Value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(Value);
}

[[noreturn]] void Finding(const char* What, const std::string& Text)
{
    std::fprintf(stderr, "StrToInt: %s for \"", What);
    for (const char Ch : Text) std::fprintf(stderr, (Ch >= ' ' && Ch <= '~') ? "%c" : "\\x%02x", static_cast<unsigned char>(Ch));
    std::fprintf(stderr, "\"\n");
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const std::optional<std::int32_t> Want = Expected(Text);
    try {
        const std::int32_t Got = StrToInt(Text);
        if (!Want) Finding("accepted text the grammar refuses", Text);
        if (Got != *Want) Finding("wrong value", Text);
    } catch (const EConvertError& E) {
        if (Want) Finding("refused a number", Text);
        if (E.Message() != "'" + Text + "' is not a valid integer value") Finding("wrong message", Text);
    }
    return 0;
}
