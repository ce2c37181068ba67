// SPDX-License-Identifier: MIT
#pragma once
// A line about each named rule of the family, for the rule panel.

#include <string_view>

namespace lab {

// What the named rule is known to do; empty for a name without one.
std::string_view DescriptionOf(std::string_view Name);

} // namespace lab
