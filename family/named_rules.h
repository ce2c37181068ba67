// SPDX-License-Identifier: MIT
#pragma once
// The well-known rules of the family by name, all counting at least the threshold.

#include "family/rule.h"

#include <span>
#include <string_view>

namespace family {

struct NamedRule {
    std::string_view Name;
    Rule Definition;
};

// Every named rule, in alphabetical order.
std::span<const NamedRule> NamedRules();

// The rule of a name, ignoring case and blanks ("cyclic spirals", "CyclicSpirals"); an unknown
// name throws FamilyError listing the known ones.
Rule RuleNamed(std::string_view Name);

// A rule string or a name: text holding a '/' is read as notation, anything else as a name. A
// name may be followed by the parts notation takes after the neighbourhood, "Maps/exact/gh".
Rule RuleFromText(std::string_view Text);

} // namespace family
