// SPDX-License-Identifier: MIT
// Rule strings and names: what is read, what is refused and with which message.
#include "family/named_rules.h"
#include "family/rule.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace family {
namespace {

// Runs rule text through ParseRule and checks the values read, the exact words of each refusal,
// and the text FormatRule makes of the result. On that ground it then checks the neighbourhood's
// size and offsets, and the named rules, whose expected values are themselves written as rule
// strings. Most tests walk a table of cases and print the case's text on failure, so a new case is
// one more row. A refusal is always expected as a FamilyError.
constexpr auto NM = Neighbourhood::Moore;
constexpr auto NN = Neighbourhood::VonNeumann;
constexpr auto GH = Model::GreenbergHastings;

TEST(Rule, ReadsGoodStrings)
{
    struct Case {
        const char* Text;
        Rule Expected;
    };
    // Rows that give no sixth value take Rule's default model, so they also check that a text
    // without a model yields that default. The lowest threshold is written -2147483647 - 1 because
    // the literal 2147483648 does not fit an int.
    const Case Cases[] = {
        {"1/3/3/NM", {1, 3, 3, NM, Counting::AtLeast}},
        {"10/-5/256/nn", {10, -5, 256, NN, Counting::AtLeast}},
        {" 2 / 0 / 2 / Nm ", {2, 0, 2, NM, Counting::AtLeast}},
        {"1/1/5/NM/exact", {1, 1, 5, NM, Counting::Exact}},
        {"2/24/5/NM/EXACT", {2, 24, 5, NM, Counting::Exact}},
        {"3/5/8/NM/atleast", {3, 5, 8, NM, Counting::AtLeast}},
        {"1/2147483647/2/NN", {1, 2147483647, 2, NN, Counting::AtLeast}},
        {"1/-2147483648/2/NN", {1, -2147483647 - 1, 2, NN, Counting::AtLeast}},
        {"01/+3/03/NM", {1, 3, 3, NM, Counting::AtLeast}},
        {"3/4/8/NM/gh", {3, 4, 8, NM, Counting::AtLeast, GH}},
        {"3/4/8/NM/exact/gh", {3, 4, 8, NM, Counting::Exact, GH}},
        {"3/4/8/NM/atleast/gh", {3, 4, 8, NM, Counting::AtLeast, GH}},
        {"3/4/8/NM/gh/exact", {3, 4, 8, NM, Counting::Exact, GH}},
        {" 1 / 1 / 2 / nn / Exact / GH ", {1, 1, 2, NN, Counting::Exact, GH}},
        {"1/1/256/NN/at-least/Gh", {1, 1, 256, NN, Counting::AtLeast, GH}},
        {"3/4/8/NM/cyclic", {3, 4, 8, NM, Counting::AtLeast, Model::Cyclic}},
        {"3/4/8/NM/CYCLIC/exact", {3, 4, 8, NM, Counting::Exact, Model::Cyclic}},
    };
    // A good string that is refused throws out of this loop: gtest fails the test and the cases
    // after it do not run.
    for (const Case& C : Cases) EXPECT_EQ(ParseRule(C.Text), C.Expected) << C.Text;
}

TEST(Rule, RefusesBadStringsNamingThePart)
{
    struct Case {
        const char* Text;
        const char* Message;
    };
    // A bad part is quoted alone, a bad shape quotes the whole rule. Position decides what a part
    // is taken for: in "1/3/3/gh" the fourth part is read as a neighbourhood, not as a model. A
    // second model has its own message, while a second counting gets the general one about the
    // shape.
    const Case Cases[] = {
        {"11/3/3/NM", "range '11' is not 1 to 10"},
        {"0/3/3/NM", "range '0' is not 1 to 10"},
        {"x/3/3/NM", "range 'x' is not 1 to 10"},
        {"1/3/1/NM", "states '1' is not 2 to 256"},
        {"1/3/257/NM", "states '257' is not 2 to 256"},
        {"1/2147483648/3/NM", "threshold '2147483648' is not a 32-bit whole number"},
        {"1/three/3/NM", "threshold 'three' is not a 32-bit whole number"},
        {"1//3/NM", "threshold '' is not a 32-bit whole number"},
        {"1/3/3/NX", "neighbourhood 'NX' is not NM (Moore) or NN (von Neumann)"},
        {"1/3/3/NM/sometimes", "counting 'sometimes' is not exact or atleast"},
        {"1/3/3", "rule '1/3/3' is not R/T/C/NM or R/T/C/NN (range/threshold/states/neighbourhood)"},
        {"1/3/3/NM/exact/x", "rule '1/3/3/NM/exact/x' is not R/T/C/NM or R/T/C/NN (range/threshold/states/neighbourhood)"},
        {"1/+-3/3/NM", "threshold '+-3' is not a 32-bit whole number"},
        {"1/3 4/3/NM", "threshold '3 4' is not a 32-bit whole number"},
        {"1/3/3/NM/gh/sometimes", "counting 'sometimes' is not exact or atleast"},
        {"1/3/3/NM/g h", "counting 'g h' is not exact or atleast"},
        {"1/3/3/NM/gh/gh", "rule '1/3/3/NM/gh/gh' names its model twice"},
        {"1/3/3/NM/gh/cyclic", "rule '1/3/3/NM/gh/cyclic' names its model twice"},
        {"1/3/3/NM/exact/atleast", "rule '1/3/3/NM/exact/atleast' is not R/T/C/NM or R/T/C/NN (range/threshold/states/neighbourhood)"},
        {"1/3/3/NM/exact/gh/x", "rule '1/3/3/NM/exact/gh/x' is not R/T/C/NM or R/T/C/NN (range/threshold/states/neighbourhood)"},
        {"1/3/3/gh", "neighbourhood 'gh' is not NM (Moore) or NN (von Neumann)"},
        {"1/3/1/NM/gh", "states '1' is not 2 to 256"},
    };
    for (const Case& C : Cases) {
        try {
            ParseRule(C.Text);
            // Reached only when ParseRule returned; without it, a bad string that is accepted
            // would pass unnoticed. The failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << C.Text << " was taken";
        } catch (const FamilyError& Error) {
            // The std::string makes this compare characters; two plain char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(Error.what()), C.Message) << C.Text;
        }
    }
}

TEST(Rule, FormatsWhatItReads)
{
    // These texts come back unchanged because they are already canonical: capital NM or NN, no
    // blanks, and no part that only states a default.
    for (const char* Text :
         {"1/3/3/NM", "10/-5/256/NN", "1/1/5/NM/exact", "2/0/2/NN/exact", "3/4/8/NM/gh", "3/4/8/NM/exact/gh", "1/1/2/NN/gh"})
        EXPECT_EQ(FormatRule(ParseRule(Text)), Text);
    // Canonical: the counting before the model, neither where it is the default.
    EXPECT_EQ(FormatRule(ParseRule("3/4/8/nm/GH/Exact")), "3/4/8/NM/exact/gh");
    EXPECT_EQ(FormatRule(ParseRule("3/4/8/NM/atleast/gh")), "3/4/8/NM/gh");
    EXPECT_EQ(FormatRule(ParseRule("3/4/8/NM/cyclic/atleast")), "3/4/8/NM");
    EXPECT_EQ(ParseRule("3/4/8/NM").Kind, Model::Cyclic);
    EXPECT_EQ(WindowRule(1, false).Kind, Model::Cyclic);
    // In these two calls the first argument comes out as the threshold, and the flag goes with
    // range 2 when true and range 1 when false.
    EXPECT_EQ(FormatRule(WindowRule(3, true)), "2/3/5/NM/exact");
    EXPECT_EQ(FormatRule(WindowRule(1, false)), "1/1/5/NM/exact");
}

TEST(Rule, CountsAndListsTheNeighbourhood)
{
    struct Case {
        const char* Text;
        int Count;
    };
    // The counts follow from the range R. Moore has (2R + 1) squared less the centre, so range 10
    // gives 21 * 21 - 1 = 440. Von Neumann has 2R(R + 1), so range 10 gives 2 * 10 * 11 = 220.
    for (const Case C : {Case{"1/1/5/NM", 8}, Case{"2/1/5/NM", 24}, Case{"10/1/5/NM", 440}, Case{"1/1/5/NN", 4}, Case{"2/1/5/NN", 12},
                         Case{"10/1/5/NN", 220}}) {
        const Rule R = ParseRule(C.Text);
        EXPECT_EQ(NeighbourCount(R), C.Count) << C.Text;
        const std::vector<Offset> Offsets = NeighbourOffsets(R);
        ASSERT_EQ(static_cast<int>(Offsets.size()), C.Count) << C.Text;
        // The set drops repeats, so equal sizes mean that no offset is listed twice. The cell
        // itself, offset 0,0, must not be among its own neighbours.
        std::set<std::pair<int, int>> Distinct;
        for (const Offset O : Offsets) Distinct.insert({O.Row, O.Column});
        EXPECT_EQ(Distinct.size(), Offsets.size());
        EXPECT_FALSE(Distinct.count({0, 0}));
    }
}

TEST(NamedRules, EveryNameWithItsRule)
{
    struct Case {
        const char* Name;
        const char* Notation;
    };
    const Case Cases[] = {
        {"313", "1/3/3/NM"},
        {"Amoeba", "3/10/2/NN"},
        {"Black vs White", "5/23/2/NN"},
        {"Black vs White 2", "2/5/2/NN"},
        {"Boiling", "2/2/6/NN"},
        {"Bootstrap", "2/11/3/NM"},
        {"CCA", "1/1/14/NN"},
        {"Cubism", "2/5/3/NN"},
        {"Cyclic Spirals", "3/5/8/NM"},
        {"Diamond Spirals", "1/1/15/NN"},
        {"Fossil Debris", "2/9/4/NM"},
        {"Fuzz", "4/4/7/NN"},
        {"Lava Lamp", "3/15/3/NM"},
        {"Lava Lamp 2", "2/10/3/NM"},
        {"Maps", "2/3/5/NN"},
        {"Perfect Spirals", "1/3/4/NM"},
        {"Stripes", "3/4/5/NN"},
        {"Turbulent Phase", "2/5/8/NM"},
    };
    // The loop below finds a name that is gone or has changed its rule; only this size check finds
    // one added to the table without a row here.
    EXPECT_EQ(NamedRules().size(), std::size(Cases));
    for (const Case& C : Cases) EXPECT_EQ(FormatRule(RuleNamed(C.Name)), C.Notation) << C.Name;
}

TEST(NamedRules, IgnoresCaseAndBlanks)
{
    EXPECT_EQ(RuleNamed("cyclicspirals"), RuleNamed("Cyclic Spirals"));
    // Blanks go, but the digit still counts: without the 2 this would be "Black vs White", which
    // is 5/23/2/NN.
    EXPECT_EQ(RuleNamed("  BLACK VS  white 2 "), ParseRule("2/5/2/NN"));
    EXPECT_EQ(RuleNamed("lava\tlamp"), ParseRule("3/15/3/NM"));
    // RuleFromText takes either form, a name or the R/T/C notation, where RuleNamed is given names
    // only.
    EXPECT_EQ(RuleFromText("Maps"), ParseRule("2/3/5/NN"));
    EXPECT_EQ(RuleFromText("2/3/5/NN/exact").Count, Counting::Exact);
}

TEST(NamedRules, ANameTakesTheCountingAndTheModelAfterIt)
{
    EXPECT_EQ(FormatRule(RuleFromText("Cyclic Spirals/gh")), "3/5/8/NM/gh");
    // What follows the name may come in either order and in any case; FormatRule puts the counting
    // first again.
    EXPECT_EQ(FormatRule(RuleFromText(" maps / GH / exact")), "2/3/5/NN/exact/gh");
    // A first part made of digits can still be a name: "313/exact" is the rule 313, not a notation
    // with parts left out.
    EXPECT_EQ(FormatRule(RuleFromText("313/exact")), "1/3/3/NM/exact");
    EXPECT_EQ(FormatRule(RuleFromText("313/gh")), "1/3/3/NM/gh");
    struct Case {
        const char* Text;
        const char* Starts;
    };
    // Only the start of each message is given, because the one for an unknown name goes on with
    // the list of known rules. The last row has the shape of a notation, so it is refused for its
    // range and not as an unknown name.
    for (const Case C : {Case{"Cyclc Spirals/gh", "unknown rule 'Cyclc Spirals'; known rules: 313, "},
                         Case{"Maps/sometimes", "counting 'sometimes' is not exact or atleast"},
                         Case{"Maps/gh/gh", "rule 'Maps/gh/gh' names its model twice"},
                         Case{"Maps/exact/gh/x", "rule 'Maps/exact/gh/x' has more parts than a counting and a model after its name"},
                         Case{"31/3/3/NM/gh", "range '31' is not 1 to 10"}}) {
        try {
            RuleFromText(C.Text);
            ADD_FAILURE() << C.Text << " was taken";
        } catch (const FamilyError& Error) {
            // Searching backwards from position 0 can match only at 0, so this is a "starts with"
            // test; any other message gives npos.
            EXPECT_EQ(std::string(Error.what()).rfind(C.Starts, 0), 0U) << C.Text << ": " << Error.what();
        }
    }
}

TEST(NamedRules, AnUnknownNameListsTheKnownOnes)
{
    try {
        RuleNamed("Spiral Galaxy");
        FAIL();
    } catch (const FamilyError& Error) {
        const std::string Message = Error.what();
        // This also fixes the order in which the list begins; the loop below asks only that each
        // name occurs somewhere.
        EXPECT_EQ(Message.rfind("unknown rule 'Spiral Galaxy'; known rules: 313, Amoeba, ", 0), 0U) << Message;
        for (const NamedRule& Named : NamedRules()) EXPECT_NE(Message.find(std::string(Named.Name)), std::string::npos);
    }
}

} // namespace
} // namespace family
