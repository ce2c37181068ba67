// SPDX-License-Identifier: MIT
#pragma once
// What a refused form text must say: "<file>(<line>): <what is wrong>", the line one of the text's.

#include <algorithm>
#include <string>

// Empty when Message is such a message for Text, otherwise what is wrong with it.
inline std::string WrongMessage(const std::string& Message, const std::string& FileName, const std::string& Text)
{
    const std::string Opening = FileName + "(";
    if (Message.compare(0, Opening.size(), Opening) != 0) return "message without the file name: " + Message;
    std::size_t Pos = Opening.size();
    long Line = 0;
    while (Pos < Message.size() && Message[Pos] >= '0' && Message[Pos] <= '9' && Line < 100000000)
        Line = Line * 10 + (Message[Pos++] - '0');
    const long Lines = static_cast<long>(std::count(Text.begin(), Text.end(), '\n')) + 1;
    if (Pos == Opening.size() || Line < 1 || Line > Lines) return "message without a line of the text: " + Message;
    if (Message.compare(Pos, 3, "): ") != 0 || Message.size() == Pos + 3) return "message without what is wrong: " + Message;
    return {};
}
