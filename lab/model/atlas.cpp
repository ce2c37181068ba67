// SPDX-License-Identifier: MIT
#include "lab/model/atlas.h"

#include "family/seed.h"
#include "lab/model/lab_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace lab {

namespace {

// Lays out a table of rules around a current one along two axes and runs a small simulation of
// each rule side by side. LayOutAtlas picks the axis values and lists the rules row by row; Atlas
// builds one thumbnail per rule, in the same order, so one index serves both. Building and
// stepping go through Team, which shares the thumbnails out among threads and returns only when
// all are done. Between those calls no worker touches a thumbnail, so the accessors take no lock.
constexpr std::array AllAxes{AtlasAxis::Threshold, AtlasAxis::Range, AtlasAxis::States, AtlasAxis::Neighbourhood};

// Works on its own copy of the rule, so the caller's stays as it was. The neighbourhood travels as
// a number, 0 for Moore and 1 for von Neumann, the coding AxisValue gives back.
family::Rule With(family::Rule R, AtlasAxis Axis, int Value)
{
    switch (Axis) {
    case AtlasAxis::Threshold:
        R.Threshold = Value;
        break;
    case AtlasAxis::Range:
        R.Range = Value;
        break;
    case AtlasAxis::States:
        R.States = Value;
        break;
    case AtlasAxis::Neighbourhood:
        R.Hood = Value == 0 ? family::Neighbourhood::Moore : family::Neighbourhood::VonNeumann;
        break;
    }
    return R;
}

// Count values from Lo to Hi, as near Centre in the middle as the bounds let them be.
std::vector<int> ValuesAround(int Centre, int Lo, int Hi, int Count)
{
    // Capping Count first keeps the upper bound below from falling under Lo, which std::clamp
    // requires.
    Count = std::min(Count, Hi - Lo + 1);
    // For bounds 1 to 10 and four values, centre 5 starts at 5 - 2 = 3 and gives 3 to 6; centre 10
    // would start at 8, is pulled back to 7 and gives 7 to 10. A centre outside the bounds counts
    // as the nearest bound.
    const int First = std::clamp(std::clamp(Centre, Lo, Hi) - Count / 2, Lo, Hi - Count + 1);
    std::vector<int> Values(static_cast<std::size_t>(Count));
    for (int I = 0; I < Count; ++I) Values[static_cast<std::size_t>(I)] = First + I;
    return Values;
}

// The values of an axis other than the threshold, whose bounds are the family's.
std::vector<int> FixedBoundValues(const family::Rule& Current, AtlasAxis Axis, int Count)
{
    const int Centre = AxisValue(Current, Axis);
    switch (Axis) {
    case AtlasAxis::Range:
        return ValuesAround(Centre, family::MinRange, family::MaxRange, Count);
    case AtlasAxis::States:
        return ValuesAround(Centre, family::MinStates, family::MaxStates, Count);
    case AtlasAxis::Neighbourhood:
        return ValuesAround(Centre, 0, 1, Count);
    case AtlasAxis::Threshold:
        break;
    }
    // LayOutAtlas hands over only the axis beside the threshold, so getting here is a caller's
    // mistake.
    throw std::logic_error("the threshold's bounds depend on the other axis");
}

std::optional<int> IndexOf(const std::vector<int>& Values, int Value)
{
    const auto At = std::find(Values.begin(), Values.end(), Value);
    if (At == Values.end()) return std::nullopt;
    return static_cast<int>(At - Values.begin());
}

} // namespace

std::span<const AtlasAxis> AtlasAxes()
{
    return AllAxes;
}

std::string AxisName(AtlasAxis Axis)
{
    switch (Axis) {
    case AtlasAxis::Threshold:
        return "threshold";
    case AtlasAxis::Range:
        return "range";
    case AtlasAxis::States:
        return "states";
    case AtlasAxis::Neighbourhood:
        return "neighbourhood";
    }
    return {};
}

std::string AxisValueText(AtlasAxis Axis, int Value)
{
    if (Axis == AtlasAxis::Neighbourhood) return Value == 0 ? "NM" : "NN";
    return std::to_string(Value);
}

int AxisValue(const family::Rule& R, AtlasAxis Axis)
{
    switch (Axis) {
    case AtlasAxis::Threshold:
        return R.Threshold;
    case AtlasAxis::Range:
        return R.Range;
    case AtlasAxis::States:
        return R.States;
    case AtlasAxis::Neighbourhood:
        return R.Hood == family::Neighbourhood::Moore ? 0 : 1;
    }
    return 0;
}

AtlasLayout LayOutAtlas(const family::Rule& Current, AtlasAxis X, AtlasAxis Y, AtlasSpan Span)
{
    if (X == Y) throw LabError("the atlas needs two different axes, not " + AxisName(X) + " twice");
    if (Span.Columns < 1 || Span.Rows < 1)
        throw LabError("an atlas of " + std::to_string(Span.Columns) + " x " + std::to_string(Span.Rows) + " rules is empty");
    try {
        family::CheckRule(Current);
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
    AtlasLayout Layout;
    Layout.X = X;
    Layout.Y = Y;
    // A threshold's bound is the largest neighbourhood the other axis reaches: every column (or
    // row) then has the same thresholds, and those past a smaller neighbourhood show it frozen.
    const bool ThresholdOnX = X == AtlasAxis::Threshold;
    const bool ThresholdOnY = Y == AtlasAxis::Threshold;
    if (ThresholdOnX || ThresholdOnY) {
        const AtlasAxis Other = ThresholdOnX ? Y : X;
        std::vector<int> OtherValues = FixedBoundValues(Current, Other, ThresholdOnX ? Span.Rows : Span.Columns);
        int Largest = 1;
        // If the other axis reaches rules with 8, 24 and 48 neighbours, the thresholds are picked
        // from 1 to 48 throughout.
        for (int V : OtherValues) Largest = std::max(Largest, family::NeighbourCount(With(Current, Other, V)));
        std::vector<int> Thresholds = ValuesAround(Current.Threshold, 1, Largest, ThresholdOnX ? Span.Columns : Span.Rows);
        if (ThresholdOnX) {
            Layout.XValues = std::move(Thresholds);
            Layout.YValues = std::move(OtherValues);
        } else {
            Layout.XValues = std::move(OtherValues);
            Layout.YValues = std::move(Thresholds);
        }
    } else {
        Layout.XValues = FixedBoundValues(Current, X, Span.Columns);
        Layout.YValues = FixedBoundValues(Current, Y, Span.Rows);
    }
    // Row by row, so the rule at a row and column has index row * columns + column. X and Y
    // differ, so neither With undoes the other.
    for (int Row : Layout.YValues)
        for (int Column : Layout.XValues) Layout.Rules.push_back(With(With(Current, Y, Row), X, Column));
    const std::optional<int> Column = IndexOf(Layout.XValues, AxisValue(Current, X));
    const std::optional<int> Row = IndexOf(Layout.YValues, AxisValue(Current, Y));
    // The current threshold can lie above the largest bound and so be missing from the values;
    // Current then stays unset. In a table of 5 columns, row 2 and column 2 give 12.
    if (Column && Row) Layout.Current = *Row * Layout.Columns() + *Column;
    return Layout;
}

// An engine with the census of the generation it stands at; Build and Step keep the two together.
struct Atlas::Thumbnail {
    std::unique_ptr<family::Engine> Engine;
    family::Census Count;
};

// Threads - 1 workers that wait between rounds; a round's tasks are taken one at a time by the
// workers and by the thread that runs the round, until none is left.
class Atlas::Team {
public:
    explicit Team(int Threads)
    {
        // Started in the body, when the mutex, conditions and counters the workers use have been
        // constructed. With one thread there are no workers, and Run does every task itself.
        for (int I = 1; I < Threads; ++I) Workers_.emplace_back([this] { Work(); });
    }
    ~Team()
    {
        {
            // Set under the mutex, so that a worker between testing its condition and going to
            // sleep cannot miss the wake-up.
            const std::lock_guard Lock(Mutex_);
            Stop_ = true;
        }
        Wake_.notify_all();
        for (std::thread& W : Workers_) W.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // Task is kept by pointer only, which holds because Run does not return before every worker
    // has finished the round. One round at a time: a second Run during the first would overwrite
    // its state.
    void Run(int Tasks, const std::function<void(int)>& Task)
    {
        {
            const std::lock_guard Lock(Mutex_);
            Task_ = &Task;
            Tasks_ = Tasks;
            Next_ = 0;
            // Counts every worker, also one that wakes too late to find a task. Waiting for it as
            // well keeps a straggler from reaching into the next round's tasks.
            Busy_ = static_cast<int>(Workers_.size());
            Error_ = nullptr;
            ++Round_;
        }
        Wake_.notify_all();
        Drain();
        std::unique_lock Lock(Mutex_);
        Done_.wait(Lock, [this] { return Busy_ == 0; });
        Task_ = nullptr;
        // The first exception of a round surfaces on the calling thread, after the remaining tasks
        // have run; the exchange leaves none behind.
        if (Error_) std::rethrow_exception(std::exchange(Error_, nullptr));
    }

private:
    void Drain()
    {
        for (;;) {
            // The atomic step gives each index to one thread. Each thread overshoots once before
            // it stops: 3 tasks on 4 threads leave Next_ at 7, and the next round resets it.
            const int I = Next_.fetch_add(1);
            if (I >= Tasks_) return;
            try {
                (*Task_)(I);
            } catch (...) {
                // An exception leaving a worker's thread function would end the program, so it is
                // stored for Run.
                const std::lock_guard Lock(Mutex_);
                if (!Error_) Error_ = std::current_exception();
            }
        }
    }

    void Work()
    {
        // Round_ starts at 0 too, so a worker that first gets to run after round 1 was announced
        // still joins it.
        std::uint64_t Seen = 0;
        for (;;) {
            {
                std::unique_lock Lock(Mutex_);
                Wake_.wait(Lock, [&] { return Stop_ || Round_ != Seen; });
                if (Stop_) return;
                Seen = Round_;
            }
            Drain();
            const std::lock_guard Lock(Mutex_);
            if (--Busy_ == 0) Done_.notify_one();
        }
    }

    std::vector<std::thread> Workers_;
    std::mutex Mutex_;
    std::condition_variable Wake_;
    std::condition_variable Done_;
    const std::function<void(int)>* Task_ = nullptr;
    int Tasks_ = 0;
    std::atomic<int> Next_{0};
    int Busy_ = 0;
    std::uint64_t Round_ = 0;
    bool Stop_ = false;
    std::exception_ptr Error_;
};

Atlas::Atlas(AtlasLayout Layout, std::uint64_t Seed, AtlasOptions Options) : Layout_(std::move(Layout)), Seed_(Seed), Options_(Options)
{
    if (Options_.Width < family::MinSide || Options_.Width > family::MaxSide || Options_.Height < family::MinSide ||
        Options_.Height > family::MaxSide)
        throw LabError("an atlas thumbnail of " + SizeText(Options_.Width, Options_.Height) + " cells is out of bounds");
    if (Options_.Threads < 1) throw LabError("an atlas needs at least one thread, not " + std::to_string(Options_.Threads));
    // Build runs on the team and reads Options_, so it comes last, after the checks.
    Team_ = std::make_unique<Team>(Options_.Threads);
    Thumbnails_ = Build(Layout_, Seed_);
}

// Defined where Thumbnail and Team are complete types, which unique_ptr needs to delete them.
Atlas::~Atlas() = default;

void Atlas::Restart(AtlasLayout Layout, std::uint64_t Seed)
{
    // Built before anything is replaced: if it throws, the atlas keeps its old layout, seed and
    // thumbnails.
    Thumbnails_ = Build(Layout, Seed);
    Layout_ = std::move(Layout);
    Seed_ = Seed;
    Generation_ = 0;
}

std::vector<std::unique_ptr<Atlas::Thumbnail>> Atlas::Build(const AtlasLayout& Layout, std::uint64_t Seed)
{
    // Sized in advance, so each task fills only its own slot and needs no lock.
    std::vector<std::unique_ptr<Thumbnail>> Made(Layout.Rules.size());
    const std::function<void(int)> Make = [&](int I) {
        const family::Rule& R = Layout.Rules[static_cast<std::size_t>(I)];
        auto T = std::make_unique<Thumbnail>();
        family::EngineOptions One;
        // The team already spreads the thumbnails over the threads; more threads inside each
        // engine would compete with it.
        One.Threads = 1;
        T->Engine = std::make_unique<family::Engine>(R, One);
        family::Grid Start(Options_.Width, Options_.Height);
        family::SeedNoise(Start, R.States, Seed);
        // Counted before Load, since the grid is moved into the engine there.
        T->Count = family::CountCensus(Start, nullptr, R.States);
        T->Engine->Load(std::move(Start));
        Made[static_cast<std::size_t>(I)] = std::move(T);
    };
    try {
        Team_->Run(static_cast<int>(Made.size()), Make);
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
    return Made;
}

// One task takes a thumbnail through all the generations, so the threads meet once per call: 9
// rules and 5 generations make 9 tasks of 5 advances. Count is left with the last generation's
// census.
void Atlas::Step(int Generations)
{
    const std::function<void(int)> Advance = [&](int I) {
        Thumbnail& T = *Thumbnails_[static_cast<std::size_t>(I)];
        for (int G = 0; G < Generations; ++G) T.Engine->Advance({nullptr, &T.Count});
    };
    if (Generations < 1) return;
    Team_->Run(Count(), Advance);
    Generation_ += Generations;
}

const family::Grid& Atlas::Cells(int Index)
{
    // A negative index becomes a huge one in the cast, so at refuses it like one past the end.
    return Thumbnails_.at(static_cast<std::size_t>(Index))->Engine->Current();
}

const family::Census& Atlas::Census(int Index) const
{
    return Thumbnails_.at(static_cast<std::size_t>(Index))->Count;
}

double Atlas::ChangedFraction(int Index) const
{
    // Multiplied as doubles, so large sides cannot overflow an int. On 64 x 64 cells, 1024 changed
    // ones give 0.25.
    const auto Cells = static_cast<double>(Options_.Width) * static_cast<double>(Options_.Height);
    return static_cast<double>(Census(Index).Changed) / Cells;
}

} // namespace lab
