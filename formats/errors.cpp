// SPDX-License-Identifier: MIT
#include "formats/errors.h"

#include <cstdio>

std::string Quoted(std::string_view Text)
{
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
