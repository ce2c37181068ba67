// SPDX-License-Identifier: MIT
#pragma once
// The lab's state and everything that changes it: the rule, the grid, the generation, where the
// run started, the edits and steps that can be undone, and the files it reads and writes. No Qt:
// the window shows this and forwards the user's input to it.
//
// Every operation either succeeds or throws LabError and leaves the model as it was.

#include "family/engine.h"
#include "family/grid.h"
#include "family/rule.h"
#include "lab/model/census_series.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lab {

// What cannot be done and why, one line for the user.
class LabError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Cell {
    int Row;
    int Column;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// How the current run began, for saving its records and for the command line that repeats it.
struct RunOrigin {
    enum class Kind : std::uint8_t {
        Seed,  // random states from Seed
        File,  // a start file, continued from its generation when it records one
        Blank, // cleared by hand
    };
    Kind From = Kind::Blank;
    std::optional<std::uint64_t> Seed; // the seed the cells were drawn from, or the file's record
    std::string Path;                  // the start file, absolute
    std::int64_t Generation = 0;       // the generation the run started at
    family::Rule Rule;                 // the rule it started with
    bool Continued = false;            // a PNG recording its generation: the companion continues it
    // Since the start: cells edited by hand, the rule changed.
    bool Edited = false;
    bool RuleChanged = false;
};

// The command that repeats the run, or why there is none.
struct CommandLine {
    std::vector<std::string> Arguments; // after the program's name; empty when Reason is set
    std::string Text;                   // the whole command, quoted for a POSIX shell
    std::string Reason;
};

// The memory a new allocation can have; nothing when it cannot be told.
using MemoryProbe = std::function<std::optional<std::uint64_t>()>;
// The machine's free memory, and no more than an address-space limit leaves.
std::optional<std::uint64_t> AvailableMemory();

struct ModelOptions {
    int Threads = 0; // for the engine; 0: one a core
    MemoryProbe Available = AvailableMemory;
    // Undo keeps earlier grids up to this many bytes (and always the latest one). Beyond that it
    // forgets states between generation steps, more of them further back, so that undo still
    // reaches the last edit, in coarser steps; only then the oldest changes.
    std::size_t HistoryBytes = std::size_t{48} << 20;
};

// "1000 x 1000"
std::string SizeText(int Width, int Height);

// "12.5 MiB"
std::string Mebibytes(std::uint64_t Bytes);

class LabModel {
public:
    // A 200 x 200 grid of Rule from seed 0.
    explicit LabModel(const family::Rule& Rule, ModelOptions Options = {});
    ~LabModel();
    LabModel(const LabModel&) = delete;
    LabModel& operator=(const LabModel&) = delete;

    const family::Rule& Rule() const noexcept { return State_.Rule; }
    const family::Grid& Cells() const noexcept { return State_.Cells; }
    int Width() const noexcept { return State_.Cells.Width(); }
    int Height() const noexcept { return State_.Cells.Height(); }
    std::int64_t Generation() const noexcept { return State_.Generation; }
    const RunOrigin& Origin() const noexcept { return State_.Origin; }
    // The census of every generation since the run started, an edit's recounting its generation
    // (the cells changed stay those the generation changed).
    const CensusSeries& Census() const noexcept { return State_.Census; }
    // The seed a saved picture records: the run's, while its cells are still what that seed and
    // the generations made of them.
    std::optional<std::uint64_t> RecordedSeed() const;
    // Changes with every change of the cells, the rule or the generation: a result computed
    // elsewhere from an older revision is stale.
    std::uint64_t Revision() const noexcept { return Revision_; }

    // New cells: random states from Seed, all state 0. Throws when the size is out of bounds or
    // the run would not fit in memory, saying how much it needs; nothing is allocated first.
    void NewRandom(int Width, int Height, std::uint64_t Seed);
    void Clear();
    // Throws when a run of Rule on Width x Height would not fit (the check NewRandom makes).
    void CheckFits(int Width, int Height, const family::Rule& Rule) const;

    // The rule from the next generation on, without restarting. Cells in a state the new rule
    // lacks wrap round to State mod States. Throws FamilyError's message for a rule out of bounds.
    void SetRule(const family::Rule& Rule);

    // Cells set to State. Without Continue a stroke of the mouse begins (even with no cells);
    // with it they join the stroke's edit, undone at once, when nothing else happened in between.
    // Cells outside the grid are ignored; throws for a state the rule lacks.
    void SetCells(std::span<const Cell> Cells, int State, bool Continue = false);
    // Every cell of the rectangle between two corners (in either order), clipped to the grid.
    void FillRectangle(Cell A, Cell B, int State);

    // Generations computed here, one undo step for all of them.
    void Step(int Generations = 1);
    // Generations computed elsewhere from this model's grid at revision From: Cells becomes the
    // grid, Generations later, Counts the census of each of them. Returns false, changing nothing,
    // when the model has changed since (or Counts is not one census a generation).
    bool Advance(std::uint64_t From, family::Grid Cells, std::vector<family::Census> Counts);

    bool CanUndo() const noexcept { return !Undo_.empty(); }
    bool CanRedo() const noexcept { return !Redo_.empty(); }
    // What Undo or Redo would undo or redo: "Edit", "Step", "Rule", ...
    std::string UndoName() const;
    std::string RedoName() const;
    void Undo();
    void Redo();

    // Reads a PNG or RLE start file as zorvella-render --from does: its rule when it records one
    // (else the current rule), its size, its generation and seed. Throws naming the file and the
    // fault; the model is unchanged then.
    void Open(const std::string& Path);
    // Writes the grid as zorvella-render --png and --rle do, beside the target and put in place
    // when whole; a failure leaves an existing file as it was.
    void SavePng(const std::string& Path) const;
    void SaveRle(const std::string& Path) const;
    // The census as zorvella-render --stats writes it: a header, then a row a generation. After a
    // change to a rule of more states, the rows before it have 0 cells in those.
    void SaveCsv(const std::string& Path) const;

    // The zorvella-render command that repeats the run from its start to this generation and
    // writes its picture to PngPath, or the reason there is none (edits, rule changes).
    CommandLine CommandFor(const std::string& PngPath = "zorvella.png") const;

private:
    struct State {
        family::Rule Rule;
        family::Grid Cells;
        std::int64_t Generation = 0;
        RunOrigin Origin;
        CensusSeries Census;
    };
    // The census series of a run starting at S.
    static CensusSeries StartCensus(const State& S);
    enum class Change : std::uint8_t { Edit, Step, Rule, Grid, Open, Clear };
    struct Entry {
        Change What;
        State Before; // swapped with the current state by Undo and Redo
        std::uint64_t Revision;
    };

    // Makes Next the current state, the old one undoable as What.
    void Commit(Change What, State Next);
    void TrimHistory();
    // The entry whose state TrimHistory forgets first, when one may go without losing an edit.
    std::optional<std::size_t> StepToForget() const;
    family::Engine& EngineFor(const family::Rule& Rule);
    static std::string NameOf(Change What);

    ModelOptions Options_;
    State State_;
    std::uint64_t Revision_ = 1;
    std::uint64_t NextRevision_ = 2;
    std::deque<Entry> Undo_;
    std::vector<Entry> Redo_;
    bool StrokeOpen_ = false; // the last change is an edit that SetCells may continue
    std::unique_ptr<family::Engine> Engine_;
};

} // namespace lab
