// SPDX-License-Identifier: MIT
#include "toolkit/core/sysutils.h"

#include <cstddef>

namespace {

// Converts text to a signed 32-bit integer. StrToInt skips leading spaces, lets HexPrefixLength
// choose the hexadecimal or the decimal loop, and sends whatever does not fit to RefuseInteger,
// which throws with the whole input quoted.
[[noreturn]] void RefuseInteger(const std::string& S)
{
    throw EConvertError("'" + S + "' is not a valid integer value");
}

int HexDigitValue(char Ch)
{
    if (Ch >= '0' && Ch <= '9') return Ch - '0';
    if (Ch >= 'a' && Ch <= 'f') return Ch - 'a' + 10;
    if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix at Pos, or 0 when there is none. "0x" wins over a decimal 0.
std::size_t HexPrefixLength(const std::string& S, std::size_t Pos)
{
    if (Pos >= S.size()) return 0;
    const char Ch = S[Pos];
    if (Ch == '$' || Ch == 'x' || Ch == 'X') return 1;
    if (Ch == '0' && Pos + 1 < S.size() && (S[Pos + 1] == 'x' || S[Pos + 1] == 'X')) return 2;
    return 0;
}

} // namespace

std::int32_t StrToInt(const std::string& S)
{
    std::size_t Pos = 0;
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;

    // Tested before the sign, so "-$10" goes to the decimal loop and is refused at '$'.
    if (const std::size_t Prefix = HexPrefixLength(S, Pos)) {
        Pos += Prefix;
        if (Pos == S.size()) RefuseInteger(S);
        std::uint32_t Value = 0;
        int Significant = 0;
        for (; Pos < S.size(); ++Pos) {
            const int Digit = HexDigitValue(S[Pos]);
            if (Digit < 0) RefuseInteger(S);
            // Leading zeros are not counted, so only eight digits that matter can fill the 32
            // bits.
            if (Value != 0 || Digit != 0) ++Significant;
            if (Significant > 8) RefuseInteger(S);
            Value = (Value << 4) | static_cast<std::uint32_t>(Digit);
        }
        // Keeps the bit pattern: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(Value);
    }

    bool Negative = false;
    if (Pos < S.size() && (S[Pos] == '+' || S[Pos] == '-')) {
        Negative = S[Pos] == '-';
        ++Pos;
    }
    if (Pos == S.size()) RefuseInteger(S);
    // Accumulated as a magnitude, so that -2147483648 fits and one more does not.
    const std::uint32_t Limit = Negative ? 2147483648u : 2147483647u;
    std::uint32_t Magnitude = 0;
    for (; Pos < S.size(); ++Pos) {
        const char Ch = S[Pos];
        if (Ch < '0' || Ch > '9') RefuseInteger(S);
        const auto Digit = static_cast<std::uint32_t>(Ch - '0');
        // Tested before multiplying, so nothing wraps. After 214748364, a 7 passes, but an 8
        // lowers the bound to 214748363 and is refused unless the number is negative.
        if (Magnitude > (Limit - Digit) / 10) RefuseInteger(S);
        Magnitude = Magnitude * 10 + Digit;
    }
    // Negated while unsigned, because 2147483648 has no positive signed form.
    return Negative ? static_cast<std::int32_t>(0u - Magnitude) : static_cast<std::int32_t>(Magnitude);
}
