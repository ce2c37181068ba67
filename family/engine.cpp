// SPDX-License-Identifier: MIT
#include "family/engine.h"

#include "family/kernels.h"
#include "family/palette.h"
#include "toolkit/core/cpu_dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include <omp.h>
#include <sched.h>

namespace family {

using detail::Band;
using detail::KernelRule;

namespace {

// The level a step runs at: the processor's (within any limit set on it), held to the option.
TCpuLevel LevelFor(Instructions Isa)
{
    const TCpuLevel Cap = Isa == Instructions::Baseline ? cpuBaseline
                          : Isa == Instructions::Avx2   ? cpuAvx2
                          : Isa == Instructions::Avx512 ? cpuAvx512bw
                                                        : cpuAvx512vbmi;
    const TCpuLevel Level = CpuLevel();
    return Level < Cap ? Level : Cap;
}

// No count reaches the threshold, or every count does.
enum class Uniform : std::uint8_t { No, Never, Always };

Uniform UniformOf(const Rule& R)
{
    const int K = NeighbourCount(R);
    if (R.Count == Counting::Exact) return R.Threshold < 0 || R.Threshold > K ? Uniform::Never : Uniform::No;
    if (R.Threshold <= 0) return Uniform::Always;
    return R.Threshold > K ? Uniform::Never : Uniform::No;
}

// Rough work a cell in the units of direct counting (a compare and a count per offset, fewer
// operations in its unrolled kernels for ranges 1 and 2), fitted to timings of every method
// (docs/performance.md): the running sums cost a few passes over the row a state, Moore's
// growing slowly with the range (the square's window of columns) and more where thresholds
// above 254 keep its halves apart, von Neumann's growing a little with the range (its edges'
// rings).
double DirectCost(const Rule& R)
{
    const int K = NeighbourCount(R);
    return (R.Range <= 2 ? 2.0 : 3.0) * K + (K > 255 ? 4.0 * (2 * R.Range + 1) : 0.0) + 8.0;
}

double SummedCost(const Rule& R)
{
    if (R.Hood == Neighbourhood::VonNeumann) return 21.0 + R.States * (14.0 + 1.4 * R.Range);
    const double Halves = R.Threshold > 254 ? 1.2 : 1.0;
    return 33.0 + R.States * (10.3 + 1.0 * R.Range) * Halves;
}

// Histograms hold 16 states in the lanes of one vector, and slide a Moore square.
bool HistogramTakes(const Rule& R)
{
    return R.States <= 16 && R.Hood == Neighbourhood::Moore;
}

// In the same units: a few vector operations a cell whatever the range, a little more for the
// three tables of painting from six states, and less up to 8 states, whose rows slide two
// cells a vector.
double HistogramCost(const Rule& R)
{
    return (175.0 + 1.5 * R.States) * (R.States <= 8 ? 0.8 : 1.0);
}

// The method a step uses when Choice is asked for.
Method Resolve(const Rule& R, Method Choice)
{
    if (Choice == Method::Automatic) return Engine::Pick(R);
    if (Choice == Method::Histogram && !HistogramTakes(R)) return SummedCost(R) < DirectCost(R) ? Method::Summed : Method::Direct;
    return Choice;
}

// Direct counting reads padded copies of its source, unless the rule is uniform.
bool ReadsPaddedFor(const Rule& R, Method M)
{
    return UniformOf(R) == Uniform::No && M == Method::Direct;
}

KernelRule KernelRuleOf(const Rule& R, int Width, int Height)
{
    KernelRule K;
    K.Range = R.Range;
    K.States = R.States;
    K.Width = Width;
    K.Height = Height;
    K.Moore = R.Hood == Neighbourhood::Moore;
    K.Exact = R.Count == Counting::Exact;
    K.Gh = R.Kind == Model::GreenbergHastings;
    K.Neighbours = NeighbourCount(R);
    K.Target = std::clamp(R.Threshold, 0, K.Neighbours);
    K.Offsets = NeighbourOffsets(R);
    return K;
}

// Bands of whole rows, none empty: where each starts, and the end. With several threads a band
// is a quarter of a thread's share where the rows allow it, and the bands are handed out as
// threads come free: on processors of unequal speed (efficiency cores, a busy neighbour, a
// shared virtual machine) an equal split waits for the slowest. The running sums and histograms
// start each band by taking in the rows above it, so their bands stay at least eight times that;
// direct counting's, at least 16 rows.
std::vector<int> BandStartsFor(const KernelRule& K, Method M, int Threads)
{
    const int Height = K.Height;
    const int Warmup = M == Method::Direct ? 2 : 2 * K.Range + 2;
    const int PerThread = Threads > 1 ? std::clamp(Height / (Threads * 8 * Warmup), 1, 4) : 1;
    const int Bands = static_cast<int>(std::max<long long>(1, std::min<long long>(static_cast<long long>(Threads) * PerThread, Height)));
    std::vector<int> Starts;
    for (int I = 0; I <= Bands; ++I) Starts.push_back(static_cast<int>(static_cast<long long>(Height) * I / Bands));
    return Starts;
}

// The threads that share the bands.
int TeamFor(int Threads, const std::vector<int>& BandStarts)
{
    return std::min(Threads, static_cast<int>(BandStarts.size()) - 1);
}

// Unique across engines, so that no engine takes another's grid for its own.
std::uint64_t NextStamp()
{
    static std::atomic<std::uint64_t> Last{0};
    return ++Last;
}

// The teams a default engine tries: one thread, the powers of two below the limit, the limit.
std::vector<int> TeamsUpTo(int Limit)
{
    std::vector<int> Teams;
    for (int T = 1; T < Limit; T *= 2) Teams.push_back(T);
    Teams.push_back(Limit);
    return Teams;
}

// A trial times its teams a generation each in turns, this many rounds, and keeps the team of
// the least median: a generation the machine's load delayed moves no median, and a change of
// load during the trial reaches every team alike. A first trial starts with a round that times
// one thread's second generation (its first fills the caches) and gives the largest team one
// generation to start its threads, untimed; the rounds then go from the largest team down, so
// that each makes new threads once at most (OpenMP ends a pool's surplus threads when a smaller
// team starts, and new threads can take milliseconds to get going on a shared machine). After
// the first two timed rounds, a team whose faster turn took several times as long as the least
// is dropped: a busy machine keeps some thread of a large team waiting. One round is not enough
// to tell: a team's first turns after its threads were made or had slept can take milliseconds
// where a machine's idle processors wake slowly (a virtual machine's).
constexpr int TrialRounds = 3;
constexpr int DropAfterRound = 2;
constexpr double DroppedAbove = 3.0;
// A run known to take less than this on one thread keeps one: starting a team's threads and
// timing it could cost more than the team would save.
constexpr double LeastRunForATrial = 0.3;
// Waking a sleeping thread can take longer than a small grid's generation on a busy machine:
// a team is tried only where one thread's generation gives each of its threads this much.
constexpr double LeastPerThread = 1e-6;
// Outside the first round a turn is as many generations back to back as make this much on one
// thread, up to the most, so that short generations find a team's threads as awake as a run does
// and a turn is long enough to time.
constexpr double TurnSeconds = 250e-6;
constexpr int MostTurn = 8;
// A smaller team within this much of the least median is kept: it leaves processors free.
constexpr double SmallerWithin = 1.04;
// After a trial the engine tries the team kept and the next smaller and larger ones again,
// first after this many turns and then after twice as many each time, up to the most.
constexpr int FirstInterval = 512;
constexpr int MostInterval = 8192;

double MedianOf(std::vector<double> Times)
{
    const auto Middle = Times.begin() + static_cast<std::ptrdiff_t>(Times.size() / 2);
    std::nth_element(Times.begin(), Middle, Times.end());
    return *Middle;
}

std::size_t BandScratch(const KernelRule& K, Method M)
{
    switch (M) {
    case Method::Summed:
        return 64 + detail::SummedScratchBytes(K);
    case Method::Histogram:
        return 64 + detail::HistogramScratchBytes(K);
    default:
        return 64 + detail::DirectScratchBytes(K);
    }
}

} // namespace

int DefaultThreads()
{
    // The processors this process may run on (taskset, a container's cpuset), not all the
    // machine has: a team larger than that only takes turns.
    cpu_set_t Allowed;
    CPU_ZERO(&Allowed);
    if (sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 && CPU_COUNT(&Allowed) > 0) return CPU_COUNT(&Allowed);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void ReleaseIdleTeam()
{
#if defined(_OPENMP) && defined(__GNUC__) && !defined(__clang__)
    // libgomp ends only the caller's pool; LLVM's runtime would pause every thread's.
    if (omp_in_parallel() == 0) omp_pause_resource(omp_pause_soft, omp_get_initial_device());
#endif
}

Method Engine::Pick(const Rule& R)
{
    // Direct counting of a Moore square of at most 16 states from range 3 costs less than the
    // model above (its successor in one shuffle), which decides it against histograms at range
    // 3 and against the running sums of eight and more states there.
    const bool Small = R.Hood == Neighbourhood::Moore && R.States <= 16 && R.Range >= 3;
    const double Direct = DirectCost(R) * (Small ? 0.9 : 1.0);
    const double Summed = SummedCost(R);
    if (HistogramTakes(R)) {
        const double Histogram = HistogramCost(R);
        if (Histogram < Direct && Histogram < Summed) return Method::Histogram;
    }
    return Summed < Direct ? Method::Summed : Method::Direct;
}

Engine::Engine(const Rule& R, const EngineOptions& Options)
    : Rule_(R), Threads_(Options.Threads > 0 ? Options.Threads : DefaultThreads()), Avx2_(LevelFor(Options.Isa) >= cpuAvx2),
      Avx512_(LevelFor(Options.Isa) >= cpuAvx512bw), Vbmi_(LevelFor(Options.Isa) >= cpuAvx512vbmi),
      Halves_(Vbmi_ && CpuHalvesWideOperations()), Method_(Resolve(R, Options.Choice))
{
    Measures_ = Options.Threads <= 0;
    Generations_ = std::max<std::int64_t>(Options.Generations, 0);
    CheckRule(R);
    if (!Options.Palette.empty() && std::ssize(Options.Palette) != R.States)
        throw FamilyError("a palette must hold a colour for each of the rule's " + std::to_string(R.States) + " states, not " +
                          std::to_string(Options.Palette.size()));
    for (const Rgb& Colour : Options.Palette.empty() ? PaletteFor(R.States) : Options.Palette)
        Palette_.insert(Palette_.end(), {Colour.Red, Colour.Green, Colour.Blue});
    Paint_ = std::make_unique<detail::PaintTables>(detail::MakePaintTables(Palette_.data(), R.States));
}

Engine::~Engine() = default;

std::size_t Engine::ScratchBytes(const Rule& R, int Width, int Height, int Threads, Method Choice)
{
    CheckRule(R);
    const KernelRule K = KernelRuleOf(R, Width, Height);
    const Method M = Resolve(R, Choice);
    const int Team = Threads > 0 ? Threads : DefaultThreads();
    const auto Scratches = static_cast<std::size_t>(TeamFor(Team, BandStartsFor(K, M, Team)));
    return Scratches * BandScratch(K, M) + (M == Method::Direct ? 2 * detail::PaddedBytesFor(K) : 0);
}

void Engine::Prepare(int Width, int Height)
{
    if (Kernel_ && Kernel_->Width == Width && Kernel_->Height == Height) return;
    Kernel_ = std::make_unique<KernelRule>(KernelRuleOf(Rule_, Width, Height));
    Kernel_->WideAligned = Avx512_ && !Halves_;
    BandStarts_ = BandStartsFor(*Kernel_, Method_, Threads_);
    if (Measures_) {
        // A team the bands would cut down to a smaller one is not tried twice.
        Teams_.clear();
        TeamStarts_.clear();
        for (const int T : TeamsUpTo(Threads_)) {
            std::vector<int> Starts = BandStartsFor(*Kernel_, Method_, T);
            const int Team = TeamFor(T, Starts);
            if (!Teams_.empty() && Team <= Teams_.back()) continue;
            Teams_.push_back(Team);
            TeamStarts_.push_back(std::move(Starts));
        }
        Chosen_ = 0;
        Trying_.clear();
        for (int I = 0; Teams_.size() > 1 && I < std::ssize(Teams_); ++I) Trying_.push_back(I);
        Took_.assign(Trying_.size(), {});
        Round_ = Slot_ = Since_ = Interval_ = 0;
        OneThread_ = TurnTook_ = 0;
        Turn_ = 1;
        InTurn_ = 0;
        Started_ = 0;
        LastTeam_ = 1;
        Primed_ = false;
        Made_ = 0;
    }
    const std::size_t Bytes = BandScratch(*Kernel_, Method_);
    Scratch_.assign(static_cast<std::size_t>(TeamFor(Threads_, BandStarts_)), std::vector<std::uint8_t>(Bytes, 0));
    for (std::vector<std::uint8_t>& Padded : Padded_) Padded.assign(Method_ == Method::Direct ? detail::PaddedBytesFor(*Kernel_) : 0, 0);
    PaddedStamp_[0] = PaddedStamp_[1] = 0;
}

int Engine::NextTeam() const
{
    return Trying_.empty() ? Chosen_ : Trying_[static_cast<std::size_t>(Slot_)];
}

void Engine::SetOneThread(double Seconds)
{
    OneThread_ = Seconds;
    Turn_ = Seconds > 0 ? static_cast<int>(std::clamp(TurnSeconds / Seconds, 1.0, static_cast<double>(MostTurn))) : MostTurn;
}

void Engine::Timed(double Seconds)
{
    const int Last = static_cast<int>(Teams_.size()) - 1;
    ++Made_;
    if (Last < 1) return;
    if (Trying_.empty()) {
        if (++Since_ < Interval_ * Turn_ || ShortLeft()) return;
        // The kept team and its neighbours again, as the machine's load may have changed; their
        // threads are started, so without the first round.
        for (int I = std::min(Chosen_ + 1, Last); I >= std::max(0, Chosen_ - 1); --I)
            if (I <= Chosen_ || OneThread_ >= LeastPerThread * Teams_[static_cast<std::size_t>(I)]) Trying_.push_back(I);
        Took_.assign(Trying_.size(), {});
        Round_ = 1;
        Slot_ = InTurn_ = 0;
        TurnTook_ = 0;
        return;
    }
    // OpenMP ends a pool's surplus threads when a smaller team starts and makes them anew for a
    // larger one: a turn that grows the team starts with an untimed generation.
    const int Grown = Teams_[static_cast<std::size_t>(Trying_[static_cast<std::size_t>(Slot_)])];
    const bool Grows = Grown > LastTeam_;
    LastTeam_ = Grown;
    if (Round_ > 0 && InTurn_ == 0 && Grows && !Primed_) {
        Primed_ = true;
        return;
    }
    Primed_ = false;
    if (Round_ > 0 && Turn_ > 1) {
        TurnTook_ += Seconds;
        if (++InTurn_ < Turn_) return;
        Seconds = TurnTook_ / Turn_;
        TurnTook_ = 0;
        InTurn_ = 0;
    }
    const auto Slot = static_cast<std::size_t>(Slot_);
    Took_[Slot].push_back(Seconds);
    if (Round_ == 0) {
        // One thread's second generation is timed, to decide which teams to try; the others'
        // one generation only starts their threads.
        Took_[Slot].clear();
        if (Trying_[Slot] == 0) {
            if (++Started_ < 2) return;
            SetOneThread(Seconds);
            std::erase_if(Trying_, [&](int I) {
                return I > 0 && (ShortLeft() || OneThread_ < LeastPerThread * Teams_[static_cast<std::size_t>(I)]);
            });
            Took_.resize(Trying_.size());
            // Only the largest team starts its threads: the smaller ones take some of them.
            Slot_ = std::max(0, static_cast<int>(Trying_.size()) - 2);
        }
    }
    if (++Slot_ < std::ssize(Trying_)) return;
    Slot_ = 0;
    if (Round_ == 0) {
        // Largest first: a round grows the team once.
        std::ranges::reverse(Trying_);
        Took_.assign(Trying_.size(), {});
        Round_ = 1;
        if (Trying_.size() > 1) return;
    } else if (Round_ == DropAfterRound && Trying_.size() > 1) {
        const auto Fastest = [](const std::vector<double>& Times) { return *std::ranges::min_element(Times); };
        double Least = Fastest(Took_.front());
        for (const std::vector<double>& Times : Took_) Least = std::min(Least, Fastest(Times));
        std::vector<int> Kept;
        std::vector<std::vector<double>> KeptTook;
        for (std::size_t I = 0; I < Trying_.size(); ++I) {
            if (Fastest(Took_[I]) <= DroppedAbove * Least) {
                Kept.push_back(Trying_[I]);
                KeptTook.push_back(std::move(Took_[I]));
            }
        }
        Trying_ = std::move(Kept);
        Took_ = std::move(KeptTook);
    }
    if (++Round_ <= TrialRounds && Trying_.size() > 1) return;
    std::vector<double> Medians;
    for (const std::vector<double>& Times : Took_) Medians.push_back(Times.empty() ? 0.0 : MedianOf(Times));
    const double Least = *std::min_element(Medians.begin(), Medians.end());
    int Best = Last + 1;
    for (std::size_t I = 0; I < Trying_.size(); ++I) {
        if (Medians[I] <= SmallerWithin * Least) Best = std::min(Best, Trying_[I]);
        if (Trying_[I] == 0 && !Took_[I].empty()) SetOneThread(Medians[I]);
    }
    Chosen_ = Best;
    Trying_.clear();
    Since_ = 0;
    Interval_ = Interval_ == 0 ? FirstInterval : std::min(2 * Interval_, MostInterval);
}

bool Engine::ShortLeft() const
{
    return Generations_ > 0 && OneThread_ > 0 && static_cast<double>(Generations_ - Made_) * OneThread_ < LeastRunForATrial;
}

int Engine::Team() const
{
    if (!Measures_) return Kernel_ ? TeamFor(Threads_, BandStarts_) : Threads_;
    return Kernel_ ? Teams_[static_cast<std::size_t>(NextTeam())] : 1;
}

bool Engine::ReadsPadded() const
{
    return ReadsPaddedFor(Rule_, Method_);
}

void Engine::CheckSource(const Grid& G) const
{
    // A grid an engine wrote holds no state out of range, and is not scanned again.
    if (G.StatesBelow() == 0 || G.StatesBelow() > Rule_.States) CheckStates(G, Rule_.States);
}

void Engine::Step(const Grid& Src, Grid& Dst, const StepOutputs& Out)
{
    if (&Src == &Dst) throw FamilyError("a step needs two grids: the source cannot be the destination");
    if (Src.Width() != Dst.Width() || Src.Height() != Dst.Height())
        throw FamilyError("grids of " + std::to_string(Src.Width()) + " x " + std::to_string(Src.Height()) + " and " +
                          std::to_string(Dst.Width()) + " x " + std::to_string(Dst.Height()) + " cells differ in size");
    CheckSource(Src);
    // The run ends; its grids stay, as Src may be one of them.
    Running_ = false;
    Prepare(Src.Width(), Src.Height());

    const bool Padded = ReadsPadded();
    int From = 0;
    if (Padded) {
        From = Src.Stamp_ != 0 && Src.Stamp_ == PaddedStamp_[1] ? 1 : 0;
        if (Src.Stamp_ == 0 || Src.Stamp_ != PaddedStamp_[From]) {
            detail::PadGrid(*Kernel_, Src.Cells().data(), detail::PaddedOrigin(*Kernel_, Padded_[From].data()));
            PaddedStamp_[From] = Src.Stamp_;
        }
    }
    Generate(Src.Cells().data(), Dst.Cells_.data(), From, Out);
    Dst.StatesBelow_ = Rule_.States;
    Dst.Stamp_ = NextStamp();
    if (Padded) PaddedStamp_[1 - From] = Dst.Stamp_;
}

void Engine::Load(Grid Start)
{
    CheckSource(Start);
    Running_ = false;
    Run_.clear();
    Prepare(Start.Width(), Start.Height());
    Run_.push_back(std::move(Start));
    // The run's grids are the engine's own: no stamp, so that a Step given one pads it afresh.
    Run_[0].Stamp_ = 0;
    Run_[0].StatesBelow_ = Rule_.States;
    RunAt_ = 0;
    if (ReadsPadded()) {
        detail::PadGrid(*Kernel_, Run_[0].Cells().data(), detail::PaddedOrigin(*Kernel_, Padded_[0].data()));
        PaddedStamp_[0] = PaddedStamp_[1] = 0;
        RunFrom_ = 0;
        RunCopied_ = true;
    } else {
        Run_.emplace_back(Run_[0].Width(), Run_[0].Height());
    }
    Running_ = true;
}

void Engine::Advance(const StepOutputs& Out)
{
    if (!Running_) throw FamilyError("no run to advance: a grid must be loaded first");
    if (ReadsPadded()) {
        Generate(nullptr, nullptr, RunFrom_, Out);
        RunFrom_ = 1 - RunFrom_;
        RunCopied_ = false;
    } else {
        Generate(Run_[static_cast<std::size_t>(RunAt_)].Cells().data(), Run_[static_cast<std::size_t>(1 - RunAt_)].Cells_.data(), 0, Out);
        RunAt_ = 1 - RunAt_;
        Run_[static_cast<std::size_t>(RunAt_)].StatesBelow_ = Rule_.States;
    }
}

const Grid& Engine::Current()
{
    if (!Running_) throw FamilyError("no run: a grid must be loaded first");
    if (ReadsPadded() && !RunCopied_) {
        const KernelRule& K = *Kernel_;
        const std::uint8_t* Origin = detail::PaddedOrigin(K, Padded_[RunFrom_].data());
        const std::size_t Stride = detail::PaddedStrideFor(K);
        std::uint8_t* Cells = Run_[0].Cells_.data();
        for (int Row = 0; Row < K.Height; ++Row)
            std::memcpy(Cells + static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width),
                        Origin + static_cast<std::size_t>(Row) * Stride, static_cast<std::size_t>(K.Width));
        RunCopied_ = true;
    }
    return Run_[static_cast<std::size_t>(RunAt_)];
}

std::size_t Engine::RunBytes(const Rule& R, int Width, int Height, int Threads)
{
    const std::size_t Cells = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    // With padded copies one plain grid receives them; otherwise two take turns.
    return ScratchBytes(R, Width, Height, Threads) + (ReadsPaddedFor(R, Resolve(R, Method::Automatic)) ? 1 : 2) * Cells;
}

void Engine::Generate(const std::uint8_t* SrcCells, std::uint8_t* DstCells, int From, const StepOutputs& Out)
{
    const int Trying = Measures_ ? NextTeam() : 0;
    const std::vector<int>& BandStarts = Measures_ ? TeamStarts_[static_cast<std::size_t>(Trying)] : BandStarts_;
    const int Bands = static_cast<int>(BandStarts.size()) - 1;
    const auto States = static_cast<std::size_t>(Rule_.States);
    std::vector<std::uint64_t> Counts(Out.Count != nullptr ? static_cast<std::size_t>(Bands) * (States + 1) : 0, 0);
    const Uniform Kind = UniformOf(Rule_);
    const KernelRule* K = Kernel_.get();
    const bool Padded = ReadsPadded();

    const auto RunBand = [&](int I, int Thread) {
        std::uint8_t* Base = Scratch_[static_cast<std::size_t>(Thread)].data();
        const auto Misalign = reinterpret_cast<std::uintptr_t>(Base) % 64;
        Band B{};
        B.Rule = K;
        B.Src = SrcCells;
        B.Dst = DstCells;
        B.Row0 = BandStarts[static_cast<std::size_t>(I)];
        B.Row1 = BandStarts[static_cast<std::size_t>(I) + 1];
        B.Scratch = Base + (Misalign == 0 ? 0 : 64 - Misalign);
        B.Rgb = Out.Rgb;
        B.Palette = Palette_.data();
        B.Paint = Paint_.get();
        B.PaintWide = Avx512_;
        B.PaintPermuted = Vbmi_;
        B.CountHalves = Halves_;
        if (Padded) {
            B.PaddedSrc = detail::PaddedOrigin(*K, Padded_[From].data());
            B.PaddedDst = detail::PaddedOrigin(*K, Padded_[1 - From].data());
            B.PaddedStride = detail::PaddedStrideFor(*K);
        }
        detail::CensusLanes Lanes{};
        if (Out.Count != nullptr) {
            B.StateCounts = Counts.data() + static_cast<std::size_t>(I) * (States + 1);
            B.Changed = B.StateCounts + States;
            B.Lanes = &Lanes;
        }
        if (Kind != Uniform::No)
            detail::UniformBand(B, Kind == Uniform::Always);
        else if (Method_ == Method::Summed)
            detail::SummedBand(B, Avx2_, Vbmi_);
        else if (Method_ == Method::Histogram)
            detail::HistogramBand(B, Avx2_);
        else
            detail::DirectBand(B, Avx2_, Avx512_);
        detail::FinishCensus(B);
    };
    const int Team = Measures_ ? Teams_[static_cast<std::size_t>(Trying)] : TeamFor(Threads_, BandStarts_);
    const auto Began = std::chrono::steady_clock::now();
    if (Team == 1) {
        for (int I = 0; I < Bands; ++I) RunBand(I, 0);
    } else {
#pragma omp parallel for schedule(dynamic, 1) num_threads(Team)
        for (int I = 0; I < Bands; ++I) RunBand(I, omp_get_thread_num());
    }
    // Only the bands' time depends on the team; the rest of the generation is the same.
    if (Measures_) Timed(std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count());
    if (Padded) detail::PadTopAndBottom(*K, detail::PaddedOrigin(*K, Padded_[1 - From].data()));
    if (Out.Count != nullptr) {
        Out.Count->States.assign(States, 0);
        Out.Count->Changed = 0;
        for (int I = 0; I < Bands; ++I) {
            const std::uint64_t* Part = Counts.data() + static_cast<std::size_t>(I) * (States + 1);
            for (std::size_t S = 0; S < States; ++S) Out.Count->States[S] += Part[S];
            Out.Count->Changed += Part[States];
        }
    }
}

} // namespace family
