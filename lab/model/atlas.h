// SPDX-License-Identifier: MIT
#pragma once
// The atlas: the rules around the current one along two of its parameters, each run on a small
// grid of its own from the same seed, all a generation at a time, so that a glance shows where
// the rule sits between freezing, spirals and turbulence. No Qt.

#include "family/census.h"
#include "family/engine.h"
#include "family/grid.h"
#include "family/rule.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lab {

// The parameters an atlas can lay out. Counting has two values that mean different automata
// rather than neighbouring ones, so it is kept from the current rule and offered as no axis.
enum class AtlasAxis : std::uint8_t { Threshold, Range, States, Neighbourhood };

// Every axis, in the order a selector shows them.
std::span<const AtlasAxis> AtlasAxes();
// "threshold", "range", ...
std::string AxisName(AtlasAxis Axis);
// A value along Axis as the rule notation writes it: "3", "NM", "NN".
std::string AxisValueText(AtlasAxis Axis, int Value);
// The value of Axis in R (a neighbourhood as 0 for Moore, 1 for von Neumann).
int AxisValue(const family::Rule& R, AtlasAxis Axis);

// How many values each axis shows at most (fewer where the parameter has fewer).
struct AtlasSpan {
    int Columns = 5;
    int Rows = 5;
};

// The rules of an atlas: X along the columns, Y down the rows, both ascending.
struct AtlasLayout {
    AtlasAxis X = AtlasAxis::Threshold;
    AtlasAxis Y = AtlasAxis::States;
    std::vector<int> XValues;
    std::vector<int> YValues;
    std::vector<family::Rule> Rules; // row by row, YValues.size() x XValues.size()
    // The current rule's place in Rules; none when a parameter of it lies outside the bounds the
    // atlas keeps to (a threshold of 0 or above the neighbourhood's size).
    std::optional<int> Current;

    int Columns() const { return static_cast<int>(XValues.size()); }
    int Rows() const { return static_cast<int>(YValues.size()); }
};

// The rules around Current: Span's values along each axis centred on Current's, moved inward at a
// bound so that as many fit. Bounds: range and states those of the family, thresholds 1 to the
// largest neighbourhood among the atlas's rules. The other parameters are Current's. Throws
// LabError for the same axis twice, a span below 1 or a rule out of the family's bounds.
AtlasLayout LayOutAtlas(const family::Rule& Current, AtlasAxis X, AtlasAxis Y, AtlasSpan Span = {});

struct AtlasOptions {
    int Width = 160;
    int Height = 120;
    // The thumbnails stepped at once, each on one thread: the caller's and Threads - 1 more.
    int Threads = 4;
};

// Every rule of a layout run from the same seed (family::SeedNoise, as zorvella-render --seed),
// each by an engine of its own on one thread, the thumbnails shared out among a team.
class Atlas {
public:
    // Throws LabError for a size or a thread count out of bounds, or a rule the engine refuses.
    Atlas(AtlasLayout Layout, std::uint64_t Seed, AtlasOptions Options = {});
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Another layout or seed from generation 0, keeping the team. Throws as the constructor
    // does, the atlas unchanged then.
    void Restart(AtlasLayout Layout, std::uint64_t Seed);

    const AtlasLayout& Layout() const noexcept { return Layout_; }
    std::uint64_t Seed() const noexcept { return Seed_; }
    int Count() const noexcept { return static_cast<int>(Layout_.Rules.size()); }
    std::int64_t Generation() const noexcept { return Generation_; }
    const AtlasOptions& Options() const noexcept { return Options_; }

    // Every thumbnail Generations on, the team sharing them out; rethrows the first failure.
    void Step(int Generations = 1);

    // Thumbnail Index's cells, valid until the next Step or Restart. Not thread-safe.
    const family::Grid& Cells(int Index);
    // Its census at this generation, Changed against the one before (0 at generation 0).
    const family::Census& Census(int Index) const;
    // The share of its cells the last generation changed, 0 to 1.
    double ChangedFraction(int Index) const;

private:
    struct Thumbnail;
    class Team;
    // The thumbnails of Layout at generation 0; nothing changes when one cannot be made.
    std::vector<std::unique_ptr<Thumbnail>> Build(const AtlasLayout& Layout, std::uint64_t Seed);

    AtlasLayout Layout_;
    std::uint64_t Seed_;
    AtlasOptions Options_;
    std::int64_t Generation_ = 0;
    std::vector<std::unique_ptr<Thumbnail>> Thumbnails_;
    std::unique_ptr<Team> Team_;
};

} // namespace lab
