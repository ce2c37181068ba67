// SPDX-License-Identifier: MIT
#include "formats/errors.h"

#include <cstdio>

namespace {

// Characters of a longer text kept at its start and its end, either side of the ellipsis.
constexpr std::size_t QuotedHead = 40;
constexpr std::size_t QuotedTail = 37;

bool StartsCharacter(char Ch)
{
    return (static_cast<unsigned char>(Ch) & 0xC0) != 0x80;
}

// Where the Count-th character (UTF-8) of Text starts, or Text.size().
std::size_t CharacterOffset(std::string_view Text, std::size_t Count)
{
    std::size_t Seen = 0;
    for (std::size_t At = 0; At < Text.size(); ++At)
        if (StartsCharacter(Text[At]) && Seen++ == Count) return At;
    return Text.size();
}

std::size_t CharacterCount(std::string_view Text)
{
    std::size_t Count = 0;
    for (const char Ch : Text) Count += StartsCharacter(Ch) ? 1 : 0;
    return Count;
}

} // namespace

std::string Quoted(std::string_view Text)
{
    // A name of thousands of characters would bury the message: its start and end say enough.
    if (const std::size_t Count = CharacterCount(Text); Count > QuotedHead + 3 + QuotedTail) {
        const std::size_t Head = CharacterOffset(Text, QuotedHead);
        const std::size_t Tail = CharacterOffset(Text, Count - QuotedTail);
        std::string Result = Quoted(Text.substr(0, Head));
        Result.pop_back();
        return Result + "..." + Quoted(Text.substr(Tail)).substr(1);
    }
    std::string Result = "'";
    for (const char Ch : Text) {
        const auto Byte = static_cast<unsigned char>(Ch);
        if (Ch == '\'' || Ch == '\\') {
            Result += '\\';
            Result += Ch;
        } else if (Byte < 0x20 || Byte == 0x7F) {
            char Escape[5];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", Byte);
            Result += Escape;
        } else {
            Result += Ch;
        }
    }
    return Result + "'";
}
