// SPDX-License-Identifier: MIT
#include "formats/rle.h"

#include <cctype>
#include <cstdint>

namespace formats {

using family::CheckStates;
using family::FamilyError;
using family::FormatRule;
using family::Grid;
using family::MaxSide;
using family::MaxStates;
using family::MinSide;
using family::ParseRule;
using family::Rule;

namespace {

// The longest a line of cell tokens may get, its line break not counted; the header line is not
// held to it.
constexpr std::size_t LineLimit = 70;

// One character for states 0 to 24, then a prefix letter for each further block of 24 and a letter
// A to X within it: 24 is "X", 25 is "pA", 48 is "pX", 49 is "qA". State 255 has Rest 230, so 230
// / 24 = 9 gives 'y' and 230 % 24 = 14 gives 'O'.
std::string CellToken(int State)
{
    if (State == 0) return ".";
    if (State <= 24) return std::string(1, static_cast<char>('A' + State - 1));
    const int Rest = State - 25;
    return std::string{static_cast<char>('p' + Rest / 24), static_cast<char>('A' + Rest % 24)};
}

// Gathers tokens in Line_ and moves them to Text_ a line at a time. Header goes straight to Text_,
// so it has to be called before the first Add.
class Writer {
public:
    void Add(std::uint64_t Count, const std::string& Item)
    {
        // A count of 1 is left out, as ReadRle takes a missing count for 1.
        const std::string Token = (Count > 1 ? std::to_string(Count) : std::string()) + Item;
        // Count and item are measured and placed as one piece, so a line break never falls inside
        // a two-letter state, which ReadRle would refuse.
        if (Line_.size() + Token.size() > LineLimit) Flush();
        Line_ += Token;
    }
    std::string Finish()
    {
        Flush();
        // The text is moved out, so the writer is spent after this.
        return std::move(Text_);
    }
    void Header(const std::string& Line) { Text_ += Line + "\n"; }

private:
    void Flush()
    {
        if (!Line_.empty()) Text_ += Line_ + "\n";
        Line_.clear();
    }
    std::string Text_;
    std::string Line_;
};

// A cursor over the text that knows its line, for messages.
class Reader {
public:
    explicit Reader(std::string_view Text) : Text_(Text) {}

    [[noreturn]] void Fail(const std::string& What) const { throw FamilyError("pattern, line " + std::to_string(Line_) + ": " + What); }
    bool AtEnd() const { return At_ >= Text_.size(); }
    // Neither Peek nor Take checks for the end: test AtEnd first.
    char Peek() const { return Text_[At_]; }
    char Take()
    {
        const char Ch = Text_[At_++];
        if (Ch == '\n') ++Line_;
        return Ch;
    }
    // The rest of the current line, without its line break.
    std::string_view TakeLine()
    {
        const std::size_t End = Text_.find('\n', At_);
        const std::string_view Line = Text_.substr(At_, End == std::string_view::npos ? std::string_view::npos : End - At_);
        At_ = End == std::string_view::npos ? Text_.size() : End;
        // The line break goes through Take so that Line_ counts it.
        if (!AtEnd()) Take();
        return Line;
    }
    int LineNumber() const { return Line_; }

private:
    std::string_view Text_;
    std::size_t At_ = 0;
    int Line_ = 1;
};

std::string_view Trim(std::string_view S)
{
    while (!S.empty() && std::isspace(static_cast<unsigned char>(S.front()))) S.remove_prefix(1);
    while (!S.empty() && std::isspace(static_cast<unsigned char>(S.back()))) S.remove_suffix(1);
    return S;
}

int HeaderSide(const Reader& In, std::string_view Value, const char* Name)
{
    Value = Trim(Value);
    // Nine digits at most keep std::stol in range even where long has 32 bits; a sign or an inner
    // space is refused too.
    bool Digits = !Value.empty() && Value.size() <= 9;
    for (const char Ch : Value) Digits = Digits && std::isdigit(static_cast<unsigned char>(Ch));
    if (!Digits) In.Fail(std::string(Name) + " '" + std::string(Value) + "' is not a whole number");
    const long Side = std::stol(std::string(Value));
    if (Side < MinSide || Side > MaxSide)
        In.Fail(std::string(Name) + " '" + std::string(Value) + "' is not " + std::to_string(MinSide) + " to " + std::to_string(MaxSide));
    return static_cast<int>(Side);
}

struct Header {
    int Width = 0;
    int Height = 0;
    std::optional<Rule> HeaderRule;
};

// Splits the line at commas, so no value may hold one. Items may come in any order after the
// first, and a repeated item replaces the earlier one.
Header ReadHeader(const Reader& In, std::string_view Line)
{
    Header H;
    bool HaveX = false;
    bool HaveY = false;
    while (!Line.empty()) {
        const std::size_t Comma = Line.find(',');
        const std::string_view Item = Line.substr(0, Comma);
        Line = Comma == std::string_view::npos ? std::string_view() : Line.substr(Comma + 1);
        const std::size_t Equals = Item.find('=');
        if (Equals == std::string_view::npos) In.Fail("header item '" + std::string(Trim(Item)) + "' is not name = value");
        const std::string_view Key = Trim(Item.substr(0, Equals));
        const std::string_view Value = Item.substr(Equals + 1);
        if (Key == "x") {
            H.Width = HeaderSide(In, Value, "width");
            HaveX = true;
        } else if (Key == "y") {
            H.Height = HeaderSide(In, Value, "height");
            HaveY = true;
        } else if (Key == "rule") {
            try {
                H.HeaderRule = ParseRule(Trim(Value));
            } catch (const FamilyError& Error) {
                In.Fail(Error.what());
            }
        } else {
            In.Fail("unknown header item '" + std::string(Key) + "'");
        }
    }
    if (!HaveX || !HaveY) In.Fail("the header needs both x = width and y = height");
    return H;
}

} // namespace

// Zeros at a row's end and empty rows at the bottom are not written. Three rows "A..", "..." and
// "..A" give "A2$2.A!"; a grid of zeros gives just "!".
std::string WriteRle(const Grid& G, const Rule& R)
{
    Writer Out;
    Out.Header("x = " + std::to_string(G.Width()) + ", y = " + std::to_string(G.Height()) + ", rule = " + FormatRule(R));
    std::uint64_t RowEnds = 0; // rows ended but not yet written
    for (int Row = 0; Row < G.Height(); ++Row) {
        const std::uint8_t* Cells = G.RowData(Row);
        int End = G.Width();
        while (End > 0 && Cells[End - 1] == 0) --End;
        if (End == 0) {
            ++RowEnds;
            continue;
        }
        if (RowEnds > 0) Out.Add(RowEnds, "$");
        for (int C = 0; C < End;) {
            int Run = 1;
            while (C + Run < End && Cells[C + Run] == Cells[C]) ++Run;
            Out.Add(static_cast<std::uint64_t>(Run), CellToken(Cells[C]));
            C += Run;
        }
        // This row's end is held back until a later row has something to write; empty rows in
        // between add to it, making one "$" with a count.
        RowEnds = 1;
    }
    Out.Add(1, "!");
    return Out.Finish();
}

// Reads the header, then the body one character at a time up to '!'; text after that is not looked
// at. The first error throws, so a partly filled pattern is never returned.
Pattern ReadRle(std::string_view Text, std::optional<int> States)
{
    Reader In(Text);
    std::optional<Header> Head;
    while (!In.AtEnd() && !Head) {
        const std::string_view Line = Trim(In.TakeLine());
        if (Line.empty() || Line.front() == '#') continue;
        if (Line.front() != 'x') In.Fail("the header 'x = width, y = height' is missing");
        Head = ReadHeader(In, Line);
    }
    if (!Head) In.Fail("the header 'x = width, y = height' is missing");
    // The caller's bound goes before the header rule's own, and without either the limit is
    // MaxStates.
    const int Bound = States ? *States : Head->HeaderRule ? Head->HeaderRule->States : MaxStates;

    Pattern Result{Grid(Head->Width, Head->Height), Head->HeaderRule};
    Grid& G = Result.Cells;
    int Row = 0;
    int Column = 0;
    std::uint64_t Count = 0;
    // Tells a written count of 0, which is an error, from no count at all, which means 1.
    bool Counted = false;
    bool LineStart = true;
    // The whole run is checked before its first cell is set. Column never passes the width, so the
    // subtraction cannot go below zero.
    const auto Place = [&](int State) {
        if (State >= Bound) In.Fail("state " + std::to_string(State) + " is not 0 to " + std::to_string(Bound - 1));
        if (Row >= G.Height()) In.Fail("more rows than the height " + std::to_string(G.Height()));
        const std::uint64_t Run = Counted ? Count : 1;
        if (Run > static_cast<std::uint64_t>(G.Width() - Column))
            In.Fail("row " + std::to_string(Row + 1) + " is longer than the width " + std::to_string(G.Width()));
        for (std::uint64_t I = 0; I < Run; ++I) G.Set(Row, Column++, static_cast<std::uint8_t>(State));
        Count = 0;
        Counted = false;
    };
    for (;;) {
        if (In.AtEnd()) In.Fail("the pattern ends without its closing '!'");
        const char Ch = In.Peek();
        // '#' opens a comment only as a line's first character; after a space or a token it is an
        // unexpected character.
        if (LineStart && Ch == '#') {
            In.TakeLine();
            continue;
        }
        In.Take();
        LineStart = Ch == '\n';
        // White space leaves a pending count alone, so digits split over two lines still form one
        // number.
        if (std::isspace(static_cast<unsigned char>(Ch))) {
            continue;
        } else if (std::isdigit(static_cast<unsigned char>(Ch))) {
            Count = Count * 10 + static_cast<std::uint64_t>(Ch - '0');
            // Tested at each digit, so that a long string of digits is refused as soon as it
            // passes the limit.
            if (Count > static_cast<std::uint64_t>(MaxSide) * MaxSide) In.Fail("run count too large");
            Counted = true;
        } else if (Ch == '!') {
            if (Counted) In.Fail("a count before '!'");
            break;
        } else if (Ch == '$') {
            const std::uint64_t Ends = Counted ? Count : 1;
            if (Ends == 0) In.Fail("a count of 0");
            // Row may reach the height, so a "$" after the last row is accepted; a cell after it
            // is refused by Place.
            if (Ends > static_cast<std::uint64_t>(G.Height() - Row)) In.Fail("more rows than the height " + std::to_string(G.Height()));
            Row += static_cast<int>(Ends);
            Column = 0;
            Count = 0;
            Counted = false;
        } else {
            if (Counted && Count == 0) In.Fail("a count of 0");
            int State = -1;
            if (Ch == '.' || Ch == 'b')
                State = 0;
            else if (Ch == 'o')
                State = 1;
            else if (Ch >= 'A' && Ch <= 'X')
                State = Ch - 'A' + 1;
            else if (Ch >= 'p' && Ch <= 'y') {
                if (In.AtEnd() || In.Peek() < 'A' || In.Peek() > 'X')
                    In.Fail(std::string("'") + Ch + "' must be followed by a letter A to X");
                // The inverse of CellToken: "yO" is 25 + 9 * 24 + 14 = 255, and "yP" would be 256,
                // which no longer fits a cell's byte.
                State = 25 + (Ch - 'p') * 24 + (In.Take() - 'A');
                if (State > 255) In.Fail("state " + std::to_string(State) + " is beyond 255");
            } else {
                In.Fail(std::string("unexpected character '") + Ch + "'");
            }
            Place(State);
        }
    }
    CheckStates(G, Bound);
    return Result;
}

} // namespace formats
