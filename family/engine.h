// SPDX-License-Identifier: MIT
#pragma once
// The step of the whole family: every cell of a grid at once, from one grid into another,
// with the picture and the census of the new generation made on the way. The result is the
// same byte for byte whatever the thread count and whichever inner loop is chosen.

#include "family/census.h"
#include "family/grid.h"
#include "family/palette.h"
#include "family/rule.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace family {

namespace detail {
struct KernelRule;
struct PaintTables;
} // namespace detail

enum class Method : std::uint8_t {
    Automatic, // the cheapest for the rule, by a cost model
    Direct,    // every offset compared: cost grows with the neighbourhood
    Summed,    // running sums a state: cost grows with the number of states
    Histogram, // every state's count at once, for at most 16 states: cost hardly grows with either
               // (asked for a rule it cannot take, the engine uses the cheaper of the other two)
};

// A cap on the instructions the engine takes, below the processor's own level and any limit
// set through TCpuLevelLimit (toolkit/core/cpu_dispatch.h).
enum class Instructions : std::uint8_t {
    Best,     // the widest the processor has: AVX-512 with VBMI, AVX-512BW, AVX2 or the baseline
    Baseline, // the plain paths only
    Avx2,     // AVX2 where the processor has it, never wider
    Avx512,   // AVX-512BW where the processor has it, never VBMI (as processors before Ice Lake)
};

struct EngineOptions {
    // 0: the engine picks its team by timing its first generations of each grid size on one
    // thread and on larger teams up to DefaultThreads(), and keeps the fastest.
    int Threads = 0;
    Method Choice = Method::Automatic;
    Instructions Isa = Instructions::Best;
    // The picture's colour of each state, written in the order of its three channels (so a
    // caller whose picture is blue, green, red gives its colours that way); empty: PaletteFor.
    std::vector<Rgb> Palette = {};
    // With Threads 0, the generations the run will make, when known (0: not known): a run that
    // would be short on one thread keeps one.
    std::int64_t Generations = 0;
};

struct StepOutputs {
    std::uint8_t* Rgb = nullptr; // 3 x Width x Height bytes: red, green, blue a cell
    Census* Count = nullptr;     // the new generation's census, Changed against the source
};

class Engine {
public:
    // Throws FamilyError for a rule out of bounds.
    explicit Engine(const Rule& R, const EngineOptions& Options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Rule& GetRule() const { return Rule_; }
    // The most threads the engine takes (DefaultThreads() when Threads was 0).
    int Threads() const { return Threads_; }
    // The threads its generations run on: with Threads 0, the team being tried until the
    // fastest is known, then that one.
    int Team() const;
    bool UsesAvx2() const { return Avx2_; }
    // The direct method's 64-cell blocks (AVX-512BW), for rules of at most 16 states.
    bool UsesAvx512() const { return Avx512_; }
    // Those blocks counted as two 32-cell halves: with the widest instructions (VBMI among
    // them), on processors that run a 512-bit operation as two 256-bit ones (AMD Zen 4).
    bool CountsInHalves() const { return Halves_; }
    // The method the engine uses for this rule (Automatic resolved).
    Method Chosen() const { return Method_; }

    // Src into Dst, which must be another grid of the same size. Throws FamilyError before
    // touching Dst when they differ in size, are the same grid, or Src holds a state of
    // States or more (a grid an engine wrote is not scanned again).
    void Step(const Grid& Src, Grid& Dst, const StepOutputs& Out = {});

    // A run kept in the engine: Load a start, Advance a generation at a time, and ask for
    // Current() only where an output needs the cells. Direct counting then keeps the grid only as
    // its padded copy between generations, so that each new cell is stored once, and Current()
    // copies the cells out when asked. Load throws as Step does for states out of range; Advance
    // throws FamilyError when no run is loaded. A Step ends the run (it shares the copies).
    void Load(Grid Start); // moved in, so that a run holds no copy of it
    void Advance(const StepOutputs& Out = {});
    // The run's generation, valid until the next Load, Advance or Step.
    const Grid& Current();

    // The memory a run on a Width x Height grid holds: the scratch and the run's grids.
    static std::size_t RunBytes(const Rule& R, int Width, int Height, int Threads);

    // The scratch memory a step on a Width-wide grid takes with Threads threads.
    static std::size_t ScratchBytes(const Rule& R, int Width, int Height, int Threads, Method Choice = Method::Automatic);

    // The method Automatic picks for a rule.
    static Method Pick(const Rule& R);

private:
    void Prepare(int Width, int Height);
    // Direct counting reads padded copies (unless the rule is uniform).
    bool ReadsPadded() const;
    // Throws FamilyError when G holds a state of the rule's States or more.
    void CheckSource(const Grid& G) const;
    // One generation from Src into Dst, or, both null, from padded copy From into the other.
    void Generate(const std::uint8_t* Src, std::uint8_t* Dst, int From, const StepOutputs& Out);
    // Threads 0: the index in Teams_ of the next generation's team, the kept one or the next
    // to try.
    int NextTeam() const;

    Rule Rule_;
    int Threads_;
    bool Avx2_;
    bool Avx512_;
    // AVX-512 VBMI too: the running sums' 64-cell loops and byte permutes. Their 64-cell
    // von Neumann loops need the byte permutes to gain on AVX2's, so they wait for VBMI.
    bool Vbmi_;
    bool Halves_;
    Method Method_;
    std::vector<std::uint8_t> Palette_;
    std::unique_ptr<detail::PaintTables> Paint_;
    std::unique_ptr<detail::KernelRule> Kernel_;
    std::vector<std::vector<std::uint8_t>> Scratch_; // one a thread of the team
    std::vector<int> BandStarts_;                    // Threads_ threads' (a fixed count's, or the largest team)
    // Direct counting: the last two grids as padded copies, and the stamps of the grids they are.
    std::vector<std::uint8_t> Padded_[2];
    std::uint64_t PaddedStamp_[2] = {0, 0};
    // The loaded run: its grids taking turns, Run_[RunAt_] the current one; where padded copies
    // are read, the run is Padded_[RunFrom_] and Run_[0] receives it when Current() asks.
    bool Running_ = false;
    std::vector<Grid> Run_;
    int RunAt_ = 0;
    int RunFrom_ = 0;
    bool RunCopied_ = false;
    // Threads 0: the teams (each its bands, the smallest first) and the one kept; the trial
    // going on (the teams it times, their times, its round and the next to time), and the
    // generations since the last trial and before the next.
    bool Measures_ = false;
    std::vector<int> Teams_;
    std::vector<std::vector<int>> TeamStarts_;
    int Chosen_ = 0;
    std::vector<int> Trying_;
    std::vector<std::vector<double>> Took_;
    int Round_ = 0;
    int Slot_ = 0;
    int Since_ = 0;
    int Interval_ = 0;
    double OneThread_ = 0; // a generation's time on one thread, as the last trial found it
    int Turn_ = 1;         // generations a turn of the trial, from OneThread_
    int InTurn_ = 0;       // of the turn going on, and their time
    double TurnTook_ = 0;
    int Started_ = 0;              // the first round: one thread's generations made so far
    int LastTeam_ = 1;             // the team of the generation before
    bool Primed_ = false;          // a grown team's untimed generation is done
    std::int64_t Generations_ = 0; // the run's, when the caller knows them
    std::int64_t Made_ = 0;        // generations since the grid's size was set
    void SetOneThread(double Seconds);
    // The generations left would take less on one thread than a trial could save.
    bool ShortLeft() const;
    // Threads 0: a generation on NextTeam() took Seconds.
    void Timed(double Seconds);
};

// The number of processors the engine uses by default: those the process may run on.
int DefaultThreads();

// Ends the calling thread's idle OpenMP team, if it has one. With GNU OpenMP a team's threads
// wait for work by spinning only while the process's teams together fit its processors; a
// thread that computes now and then (a window's) gives its team back so that another thread's
// engine keeps spinning between generations. Does nothing inside a parallel region or where the
// runtime cannot end one thread's team alone.
void ReleaseIdleTeam();

} // namespace family
