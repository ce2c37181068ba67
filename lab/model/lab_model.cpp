// SPDX-License-Identifier: MIT
#include "lab/model/lab_model.h"

#include "family/memory.h"
#include "family/seed.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace lab {

namespace {

// The text of a POSIX shell word: as it is when it holds nothing the shell would read, else in
// single quotes.
std::string ShellWord(const std::string& Word)
{
    // An empty word needs quotes too, or it would vanish from the command.
    const bool Plain =
        !Word.empty() &&
        Word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,@%") == std::string::npos;
    if (Plain) return Word;
    std::string Out = "'";
    for (const char Ch : Word) {
        // Nothing can be escaped inside single quotes, so they are closed, an escaped quote added
        // and new ones opened: it's becomes 'it'\''s'.
        if (Ch == '\'')
            Out += "'\\''";
        else
            Out += Ch;
    }
    return Out + "'";
}

} // namespace

std::optional<std::uint64_t> AvailableMemory()
{
    return family::AvailableBytes();
}

std::string Mebibytes(std::uint64_t Bytes)
{
    // 1572864 bytes give "1.5 MiB". The largest 64-bit count gives 20 characters, so the buffer is
    // long enough.
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f MiB", static_cast<double>(Bytes) / (1024.0 * 1024.0));
    return Text;
}

std::string SizeText(int Width, int Height)
{
    return std::to_string(Width) + " x " + std::to_string(Height);
}

LabModel::LabModel(const family::Rule& Rule, ModelOptions Options)
    : Options_(std::move(Options)), State_{Rule, family::Grid(200, 200), 0, {}, {}}
{
    // The rule is checked before its number of states seeds the grid and sizes the census. The
    // first state is set without Commit, so a new model has nothing to undo.
    try {
        family::CheckRule(Rule);
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
    family::SeedNoise(State_.Cells, Rule.States, 0);
    State_.Origin = {RunOrigin::Kind::Seed, 0, {}, 0, Rule, false, false, false};
    State_.Census = StartCensus(State_);
}

CensusSeries LabModel::StartCensus(const State& S)
{
    return CensusSeries({S.Generation, family::CountCensus(S.Cells, nullptr, S.Rule.States)});
}

LabModel::~LabModel() = default;

// Gives no seed while the origin is marked as edited or under another rule, since a picture
// recording it would then name a seed that does not lead to its cells.
std::optional<std::uint64_t> LabModel::RecordedSeed() const
{
    if (State_.Origin.Edited || State_.Origin.RuleChanged) return std::nullopt;
    return State_.Origin.Seed;
}

// Called before the new state is built, so a refusal throws with the model unchanged.
void LabModel::CheckFits(int Width, int Height, const family::Rule& Rule) const
{
    if (Width < family::MinSide || Width > family::MaxSide || Height < family::MinSide || Height > family::MaxSide)
        throw LabError("a grid of " + SizeText(Width, Height) + " cells is out of bounds: each side is from " +
                       std::to_string(family::MinSide) + " to " + std::to_string(family::MaxSide));
    std::uint64_t Needed = 0;
    try {
        Needed = family::EstimateBytes(Width, Height, Rule, {true, false}, Options_.Threads);
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
    // Beside the engine's run: the grid shown, the copy a worker computes from and one grid undo
    // keeps.
    Needed += 3 * static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
    // With no callback, or no answer from it, the limit is unknown and the size passes.
    if (const std::optional<std::uint64_t> Available = Options_.Available ? Options_.Available() : std::nullopt;
        Available && Needed > *Available)
        throw LabError("a " + SizeText(Width, Height) + " run of " + family::FormatRule(Rule) + " needs " + Mebibytes(Needed) +
                       " of memory, and " + Mebibytes(*Available) + " are available");
}

void LabModel::NewRandom(int Width, int Height, std::uint64_t Seed)
{
    CheckFits(Width, Height, State_.Rule);
    State Next{State_.Rule, family::Grid(Width, Height), 0, {}, {}};
    family::SeedNoise(Next.Cells, Next.Rule.States, Seed);
    Next.Origin = {RunOrigin::Kind::Seed, Seed, {}, 0, Next.Rule, false, false, false};
    Next.Census = StartCensus(Next);
    Commit(Change::Grid, std::move(Next));
}

void LabModel::Clear()
{
    State Next{State_.Rule, family::Grid(Width(), Height()), 0, {}, {}};
    Next.Origin = {RunOrigin::Kind::Blank, std::nullopt, {}, 0, Next.Rule, false, false, false};
    Next.Census = StartCensus(Next);
    Commit(Change::Clear, std::move(Next));
}

void LabModel::SetRule(const family::Rule& Rule)
{
    if (Rule == State_.Rule) return;
    try {
        family::CheckRule(Rule);
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
    CheckFits(Width(), Height(), Rule);
    State Next{Rule, State_.Cells, State_.Generation, State_.Origin, {}};
    // Cells above the new highest state wrap by remainder: from 8 states to 5, a 7 becomes 2 and a
    // 5 becomes 0. That alters cells as painting does, so the run counts as edited.
    if (Rule.States < State_.Rule.States) {
        bool Wrapped = false;
        for (std::uint8_t& S : Next.Cells.MutableCells()) {
            if (S >= Rule.States) {
                S = static_cast<std::uint8_t>(S % Rule.States);
                Wrapped = true;
            }
        }
        if (Wrapped) Next.Origin.Edited = true;
    }
    Next.Origin.RuleChanged = Rule != Next.Origin.Rule;
    CensusRow Recount{Next.Generation, family::CountCensus(Next.Cells, nullptr, Rule.States)};
    // No generation was run, so the changed count is carried over. The recount has the newest
    // row's generation and replaces it when the rows are read.
    Recount.Count.Changed = State_.Census.Back().Count.Changed;
    Next.Census = State_.Census.Appended({std::move(Recount)});
    Commit(Change::Rule, std::move(Next));
}

// Paints part of a stroke: the first call commits an undo step and calls with Continue add to it.
// Cells outside the grid are ignored.
void LabModel::SetCells(std::span<const Cell> Cells, int Paint, bool Continue)
{
    if (!Continue) StrokeOpen_ = false;
    if (Paint < 0 || Paint >= State_.Rule.States)
        throw LabError("state " + std::to_string(Paint) + " is not one of the rule's states 0 to " +
                       std::to_string(State_.Rule.States - 1));
    const auto Inside = [&](const Cell& C) { return C.Row >= 0 && C.Row < Height() && C.Column >= 0 && C.Column < Width(); };
    const auto Value = static_cast<std::uint8_t>(Paint);
    // A call that alters nothing makes no undo step, though without Continue it has already closed
    // the open stroke.
    const bool Changes =
        std::any_of(Cells.begin(), Cells.end(), [&](const Cell& C) { return Inside(C) && State_.Cells.At(C.Row, C.Column) != Value; });
    if (!Changes) return;
    // The census of the generation follows the cells, one cell at a time.
    const auto Apply = [&](family::Grid& G, CensusRow& Row) {
        for (const Cell& C : Cells) {
            if (!Inside(C)) continue;
            const std::uint8_t Old = G.At(C.Row, C.Column);
            // This also covers a cell listed twice, which would otherwise be counted twice.
            // Painting 3 over a 0 moves one from States[0] to States[3], so the sum stays the
            // number of cells.
            if (Old == Value) continue;
            --Row.Count.States[Old];
            ++Row.Count.States[Value];
            G.Set(C.Row, C.Column, Value);
        }
    };
    CensusRow Row = State_.Census.Back();
    // Painted in place without a new entry, so that one undo takes back the whole stroke. The
    // revision still moves on, so Advance refuses a result computed from the cells as they were.
    if (Continue && StrokeOpen_ && !Undo_.empty() && Undo_.back().What == Change::Edit) {
        Apply(State_.Cells, Row);
        // The stroke's recount replaces the one its start made.
        State_.Census = State_.Census.Appended({std::move(Row)});
        Revision_ = NextRevision_++;
        return;
    }
    State Next{State_.Rule, State_.Cells, State_.Generation, State_.Origin, {}};
    Apply(Next.Cells, Row);
    Next.Census = State_.Census.Appended({std::move(Row)});
    Next.Origin.Edited = true;
    Commit(Change::Edit, std::move(Next));
    // Must follow Commit, which closes the stroke.
    StrokeOpen_ = true;
}

// Corners may come in any order and lie outside: on a grid 200 wide, columns 250 and 190 become
// 190 to 199. A rectangle wholly outside gives an empty list, and SetCells still checks Paint.
void LabModel::FillRectangle(Cell A, Cell B, int Paint)
{
    const int Top = std::max(0, std::min(A.Row, B.Row));
    const int Bottom = std::min(Height() - 1, std::max(A.Row, B.Row));
    const int Left = std::max(0, std::min(A.Column, B.Column));
    const int Right = std::min(Width() - 1, std::max(A.Column, B.Column));
    std::vector<Cell> Cells;
    if (Top <= Bottom && Left <= Right) {
        Cells.reserve(static_cast<std::size_t>(Bottom - Top + 1) * static_cast<std::size_t>(Right - Left + 1));
        for (int Row = Top; Row <= Bottom; ++Row)
            for (int Column = Left; Column <= Right; ++Column) Cells.push_back({Row, Column});
    }
    SetCells(Cells, Paint, false);
    // Otherwise a later call with Continue would join the rectangle's undo step.
    StrokeOpen_ = false;
}

// The engine is remade only for another rule; a reference from an earlier call is then no longer
// valid.
family::Engine& LabModel::EngineFor(const family::Rule& Rule)
{
    if (!Engine_ || Engine_->GetRule() != Rule) {
        family::EngineOptions Options;
        Options.Threads = Options_.Threads;
        Engine_ = std::make_unique<family::Engine>(Rule, Options);
    }
    return *Engine_;
}

void LabModel::Step(int Generations)
{
    if (Generations < 1) return;
    // Tested by subtraction, as the sum could overflow.
    if (State_.Generation > std::numeric_limits<std::int64_t>::max() - Generations)
        throw LabError("generation " + std::to_string(State_.Generation) + " is too late to go on");
    family::Engine& Engine = EngineFor(State_.Rule);
    std::vector<CensusRow> Rows(static_cast<std::size_t>(Generations));
    family::Grid Result(Width(), Height());
    Engine.Step(State_.Cells, Result, {nullptr, &Rows[0].Count});
    // The two grids take turns. For three generations, Result holds the first, Other takes the
    // second and is swapped in, and the third overwrites the first. State_ is only read until
    // Commit, so a failure here leaves it as it was.
    if (Generations > 1) {
        family::Grid Other(Width(), Height());
        for (int I = 1; I < Generations; ++I) {
            Engine.Step(Result, Other, {nullptr, &Rows[static_cast<std::size_t>(I)].Count});
            std::swap(Result, Other);
        }
    }
    for (int I = 0; I < Generations; ++I) Rows[static_cast<std::size_t>(I)].Generation = State_.Generation + I + 1;
    Commit(Change::Step,
           {State_.Rule, std::move(Result), State_.Generation + Generations, State_.Origin, State_.Census.Appended(std::move(Rows))});
}

// Takes in generations computed elsewhere, one census for each, as one undo step. From is the
// revision they were computed from; if the model has moved on, or the result does not fit its grid
// or rule, the answer is false and nothing changes.
bool LabModel::Advance(std::uint64_t From, family::Grid Cells, std::vector<family::Census> Counts)
{
    const auto Generations = static_cast<std::int64_t>(Counts.size());
    if (From != Revision_ || Generations < 1 || Cells.Width() != Width() || Cells.Height() != Height()) return false;
    if (State_.Generation > std::numeric_limits<std::int64_t>::max() - Generations) return false;
    // SetCells indexes these counts by cell state, so a shorter list would be read past its end.
    for (const family::Census& C : Counts)
        if (C.States.size() != static_cast<std::size_t>(State_.Rule.States)) return false;
    try {
        family::CheckStates(Cells, State_.Rule.States);
    } catch (const family::FamilyError&) {
        return false;
    }
    std::vector<CensusRow> Rows;
    Rows.reserve(Counts.size());
    for (std::size_t I = 0; I < Counts.size(); ++I)
        Rows.push_back({State_.Generation + static_cast<std::int64_t>(I) + 1, std::move(Counts[I])});
    Commit(Change::Step,
           {State_.Rule, std::move(Cells), State_.Generation + Generations, State_.Origin, State_.Census.Appended(std::move(Rows))});
    return true;
}

// The old state goes to the undo list with its revision before either is overwritten. Redo is
// emptied, as its states followed from the one now replaced. Undo does not turn back the revision
// counter, so a new state never takes the number of an undone one.
void LabModel::Commit(Change What, State Next)
{
    Undo_.push_back({What, std::move(State_), Revision_});
    State_ = std::move(Next);
    Revision_ = NextRevision_++;
    Redo_.clear();
    StrokeOpen_ = false;
    TrimHistory();
}

void LabModel::TrimHistory()
{
    // Only the grids held for undo are counted. With grids of 200 x 200 and a limit of 100000,
    // three entries make 120000, so one goes and 80000 stay. The newest entry stays even if it
    // alone is over the limit.
    std::size_t Bytes = 0;
    for (const Entry& E : Undo_) Bytes += E.Before.Cells.CellCount();
    while (Undo_.size() > 1 && Bytes > Options_.HistoryBytes) {
        // With no state between two steps to give up, the oldest entry goes.
        const std::size_t Drop = StepToForget().value_or(0);
        Bytes -= Undo_[Drop].Before.Cells.CellCount();
        Undo_.erase(Undo_.begin() + static_cast<std::ptrdiff_t>(Drop));
    }
}

std::optional<std::size_t> LabModel::StepToForget() const
{
    // A state between two steps can go: undo then takes both steps back at once, and still
    // reaches the state after the last edit. Of those, the one whose neighbours are the fewest
    // generations apart for its age, so that the steps undone grow coarser further back. The
    // latest stays, so that the first undo takes back one job.
    std::optional<std::size_t> Best;
    double BestCost = 0;
    for (std::size_t I = 1; I + 1 < Undo_.size(); ++I) {
        if (Undo_[I].What != Change::Step || Undo_[I - 1].What != Change::Step) continue;
        // With entries at generations 0, 10, 20 and 30, all steps, and the model at 40, generation
        // 10 costs 20 / 31 = 0.65 and generation 20 costs 20 / 21 = 0.95, so 10 is forgotten.
        const auto Span = static_cast<double>(Undo_[I + 1].Before.Generation - Undo_[I - 1].Before.Generation);
        const auto Age = static_cast<double>(State_.Generation - Undo_[I].Before.Generation) + 1;
        const double Cost = Span / Age;
        if (!Best || Cost < BestCost) {
            Best = I;
            BestCost = Cost;
        }
    }
    return Best;
}

std::string LabModel::NameOf(Change What)
{
    switch (What) {
    case Change::Edit:
        return "Edit";
    case Change::Step:
        return "Generations";
    case Change::Rule:
        return "Rule";
    case Change::Grid:
        return "New Grid";
    case Change::Open:
        return "Open";
    case Change::Clear:
        return "Clear";
    }
    return {};
}

std::string LabModel::UndoName() const
{
    return Undo_.empty() ? std::string() : NameOf(Undo_.back().What);
}

std::string LabModel::RedoName() const
{
    return Redo_.empty() ? std::string() : NameOf(Redo_.back().What);
}

void LabModel::Undo()
{
    if (Undo_.empty()) return;
    Entry E = std::move(Undo_.back());
    Undo_.pop_back();
    // The entry now holds the state being undone, which Redo swaps back. The revision returns with
    // its state, so Advance again accepts a result computed from it.
    std::swap(E.Before, State_);
    std::swap(E.Revision, Revision_);
    Redo_.push_back(std::move(E));
    StrokeOpen_ = false;
}

// The mirror of Undo; going through Commit would empty the redo list.
void LabModel::Redo()
{
    if (Redo_.empty()) return;
    Entry E = std::move(Redo_.back());
    Redo_.pop_back();
    std::swap(E.Before, State_);
    std::swap(E.Revision, Revision_);
    Undo_.push_back(std::move(E));
    StrokeOpen_ = false;
}

// Builds the command from the run's origin, or gives only a Reason: the first test that fails
// decides which.
CommandLine LabModel::CommandFor(const std::string& PngPath) const
{
    CommandLine Result;
    const RunOrigin& O = State_.Origin;
    if (O.From == RunOrigin::Kind::Blank) {
        Result.Reason = "the run starts from a cleared grid, which zorvella-render cannot start from";
        return Result;
    }
    if (O.Edited) {
        Result.Reason = "cells were edited since the run started, which zorvella-render cannot repeat";
        return Result;
    }
    if (O.RuleChanged) {
        Result.Reason = "the rule was changed during the run, and zorvella-render runs one rule";
        return Result;
    }
    // Counted from the origin: a file opened at generation 500 and run to 620 needs 120.
    const std::int64_t Generations = State_.Generation - O.Generation;
    if (Generations < 0 || Generations > std::numeric_limits<std::int32_t>::max()) {
        Result.Reason = "the run is " + std::to_string(Generations) + " generations long, more than zorvella-render runs at once";
        return Result;
    }
    std::vector<std::string>& A = Result.Arguments;
    if (O.From == RunOrigin::Kind::Seed) {
        // The seed is read without a test, as the constructor and NewRandom set one with this
        // kind.
        A = {"--rule", family::FormatRule(State_.Rule), "--size", std::to_string(Width()) + "x" + std::to_string(Height()),
             "--seed", std::to_string(*O.Seed)};
    } else {
        A = {"--from", O.Path};
        // A file that does not continue a run takes the rule from the command line.
        if (!O.Continued) A.insert(A.end(), {"--rule", family::FormatRule(State_.Rule)});
    }
    A.insert(A.end(), {"--generations", std::to_string(Generations), "--png", PngPath});
    Result.Text = "zorvella-render";
    // Only Text is quoted for a shell; Arguments keeps the words as they are.
    for (const std::string& Word : A) Result.Text.append(" ").append(ShellWord(Word));
    return Result;
}

} // namespace lab
