// SPDX-License-Identifier: MIT
#pragma once
// A line about each named rule of the family, for the rule panel, in the window's language. The
// rules' names stay as they are: they are also what --rule and the rule's text field take.

#include <QString>

#include <string_view>

namespace lab {

// What the named rule is known to do; empty for a name without one.
QString DescriptionOf(std::string_view Name);

} // namespace lab
