// SPDX-License-Identifier: MIT
#include "lab/model/lab_options.h"

#include "family/grid.h"
#include "family/named_rules.h"
#include "formats/errors.h"
#include "lab/model/lab_model.h"

#include <algorithm>
#include <limits>

namespace lab {

// Turns the text of the rule, size and seed options into values, or throws LabError with a message
// that quotes the refused text. The parsers share no state: rules and sizes go to the family's own
// readers, while the seed is read here digit by digit.
std::string QuotedText(const std::string& Text)
{
    return Quoted(Text);
}

family::Rule ParseRuleOption(const std::string& Value)
{
    // The family's messages show the text as it came; one with a line break would not be one line.
    const bool Control =
        std::any_of(Value.begin(), Value.end(), [](char Ch) { return static_cast<unsigned char>(Ch) < 0x20 || Ch == 0x7F; });
    if (Value.empty() || Control) throw LabError("--rule needs R/T/C/NM, R/T/C/NN or a rule's name, not " + Quoted(Value));
    try {
        return family::RuleFromText(Value);
    } catch (const family::FamilyError& Error) {
        throw LabError(std::string("--rule: ") + Error.what());
    }
}

GridSize ParseSizeOption(const std::string& Value)
{
    // The reader reports a refusal as an empty optional, without a cause, so the message states
    // the whole form and both bounds.
    const std::optional<family::Dimensions> Size = family::ReadSize(Value);
    if (!Size)
        throw LabError("--size needs WIDTHxHEIGHT, each from " + std::to_string(family::MinSide) + " to " +
                       std::to_string(family::MaxSide) + " (200x200), not " + Quoted(Value));
    return {Size->Width, Size->Height};
}

std::uint64_t ParseSeedOption(const std::string& Value)
{
    const std::uint64_t High = std::numeric_limits<std::uint64_t>::max();
    const auto Bad = [&]() -> std::uint64_t {
        throw LabError("--seed needs a whole number from 0 to " + std::to_string(High) + ", not " + Quoted(Value));
    };
    if (Value.empty()) Bad();
    std::uint64_t Result = 0;
    for (const char Ch : Value) {
        if (Ch < '0' || Ch > '9') Bad();
        // Both steps report overflow instead of wrapping: 18446744073709551615 passes, while a
        // last digit of 6 fails in the addition. Leading zeros do no harm.
        if (__builtin_mul_overflow(Result, 10u, &Result) || __builtin_add_overflow(Result, static_cast<unsigned>(Ch - '0'), &Result)) Bad();
    }
    return Result;
}

} // namespace lab
