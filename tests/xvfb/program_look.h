// SPDX-License-Identifier: MIT
#pragma once
// What the program shows a person, as the tests outside it look for it.

#include <cstdint>
#include <set>
#include <string>

// The window's title, with its trailing blank.
inline const std::string Title = "Зорвелла ";
// The five state colours as 0x00RRGGBB.
inline const std::set<std::uint32_t> Palette = {0xFF0000, 0xFFC896, 0xFFFFFF, 0x00FF00, 0x0000FF};
