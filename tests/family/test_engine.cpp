// SPDX-License-Identifier: MIT
// The engine against the definition: every method, instruction set and thread count must give
// the definition's grid, picture and census, byte for byte.
#include "family/census.h"
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "family_fixture.h"
#include "toolkit/core/cpu_dispatch.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

namespace family {
namespace {

using testing::FirstDifference;
using testing::Grown;
using testing::Noise;

struct Variant {
    Method Choice;
    Instructions Isa;
    int Threads;
};

std::string Describe(const Variant& V)
{
    return std::string(V.Choice == Method::Direct   ? "direct"
                       : V.Choice == Method::Summed ? "summed"
                                                    : "histogram") +
           (V.Isa == Instructions::Best     ? "/best"
            : V.Isa == Instructions::Avx512 ? "/avx512"
            : V.Isa == Instructions::Avx2   ? "/avx2"
                                            : "/baseline") +
           "/" + std::to_string(V.Threads) + " threads";
}

bool ProcessorHasAvx512bw()
{
    return CpuProcessorLevel() >= cpuAvx512bw;
}

bool ProcessorHasAvx512Vbmi()
{
    return CpuProcessorLevel() >= cpuAvx512vbmi;
}

// Every instruction set the engine may take here: AVX-512 without VBMI only where VBMI would
// otherwise be taken.
std::vector<Variant> Variants(const std::vector<int>& Threads)
{
    std::vector<Instructions> Sets = {Instructions::Best, Instructions::Avx2, Instructions::Baseline};
    if (ProcessorHasAvx512Vbmi()) Sets.push_back(Instructions::Avx512);
    std::vector<Variant> All;
    for (const Method M : {Method::Direct, Method::Summed, Method::Histogram})
        for (const Instructions I : Sets)
            for (const int T : Threads) All.push_back({M, I, T});
    return All;
}

// The named rules, the window's two and rules that reach each inner loop's limits: two-byte
// counts (Moore from range 8), 256 states, the largest ranges. The running sums take a Moore
// square's columns one by one below range 3 and by threes above, in one byte held at 255 for
// thresholds below 255 and as two halves above (9/300: a threshold between, and the threshold
// K run by every rule); many states run the von Neumann edges and the Moore columns through
// more planes than one vector of state numbers.
std::vector<Rule> RulesUnderTest()
{
    std::vector<Rule> Rules;
    for (const NamedRule& Named : NamedRules()) Rules.push_back(Named.Definition);
    for (const char* Text : {"1/1/5/NM/exact", "2/3/5/NM/exact", "7/20/3/NM", "8/30/3/NM", "10/60/4/NM", "10/25/3/NN", "9/20/16/NN",
                             "1/1/256/NM", "3/2/256/NN", "4/3/2/NM", "1/1/2/NN", "5/30/12/NM", "9/300/5/NM", "6/40/40/NM", "5/20/33/NN"})
        Rules.push_back(ParseRule(Text));
    // Greenberg-Hastings on the same inner loops: each method's fixed and listed
    // neighbourhoods, two-byte counts and halves, 2, 16 and 256 states.
    for (const char* Text :
         {"1/1/3/NM/gh", "1/2/5/NN/exact/gh", "2/3/8/NM/gh", "3/4/8/NM/gh", "1/1/2/NM/gh", "2/2/2/NN/gh", "4/5/16/NM/gh", "1/1/256/NM/gh",
          "3/2/256/NN/exact/gh", "5/20/12/NM/gh", "8/30/3/NM/gh", "10/25/3/NN/gh", "9/300/5/NM/gh", "6/40/40/NM/exact/gh"})
        Rules.push_back(ParseRule(Text));
    return Rules;
}

std::string RuleName(const ::testing::TestParamInfo<Rule>& Info)
{
    std::string Name = FormatRule(Info.param) + "_" + std::to_string(Info.index);
    for (char& Ch : Name)
        if (!std::isalnum(static_cast<unsigned char>(Ch))) Ch = '_';
    return Name;
}

// One step of every variant from Src, against the definition's, with picture and census: from
// grid to grid, and as the first generation of a run kept in the engine.
void ExpectStepsMatch(const Rule& R, const Grid& Src, const std::vector<Variant>& All)
{
    Grid Expected(Src.Width(), Src.Height());
    DefinitionStep(R, Src, Expected);
    std::vector<std::uint8_t> ExpectedRgb(3 * Src.CellCount());
    PaintRgb(Expected, PaletteFor(R), ExpectedRgb.data());
    const Census ExpectedCensus = CountCensus(Expected, &Src, R.States);
    for (const Variant& V : All) {
        Engine E(R, {V.Threads, V.Choice, V.Isa});
        Grid Dst(Src.Width(), Src.Height());
        std::vector<std::uint8_t> Rgb(3 * Src.CellCount(), 7);
        Census Count;
        E.Step(Src, Dst, {Rgb.data(), &Count});
        ASSERT_EQ(Dst, Expected) << FormatRule(R) << " on " << Src.Width() << " x " << Src.Height() << ", " << Describe(V)
                                 << ", first difference " << FirstDifference(Dst, Expected);
        ASSERT_EQ(Rgb, ExpectedRgb) << FormatRule(R) << " on " << Src.Width() << " x " << Src.Height() << ", " << Describe(V);
        ASSERT_EQ(Count, ExpectedCensus) << FormatRule(R) << " on " << Src.Width() << " x " << Src.Height() << ", " << Describe(V);

        std::vector<std::uint8_t> RunRgb(3 * Src.CellCount(), 7);
        Census RunCount;
        E.Load(Src);
        E.Advance({RunRgb.data(), &RunCount});
        const Grid& Ran = E.Current();
        ASSERT_EQ(Ran, Expected) << FormatRule(R) << " on " << Src.Width() << " x " << Src.Height() << ", " << Describe(V)
                                 << ", a run, first difference " << FirstDifference(Ran, Expected);
        ASSERT_EQ(RunRgb, ExpectedRgb) << FormatRule(R) << " on " << Src.Width() << " x " << Src.Height() << ", " << Describe(V)
                                       << ", a run";
        ASSERT_EQ(RunCount, ExpectedCensus) << FormatRule(R) << " on " << Src.Width() << " x " << Src.Height() << ", " << Describe(V)
                                            << ", a run";
    }
}

Grid FromRows(std::initializer_list<std::initializer_list<int>> Rows)
{
    Grid G(static_cast<int>(Rows.begin()->size()), static_cast<int>(Rows.size()));
    int Row = 0;
    for (const auto& Cells : Rows) {
        int Column = 0;
        for (const int Cell : Cells) G.Set(Row, Column++, static_cast<std::uint8_t>(Cell));
        ++Row;
    }
    return G;
}

// Greenberg-Hastings on a grid small enough to follow by hand, 4 states, Moore range 1, at
// least 2: the cell in state 2 with no neighbour but in state 0 goes on to 3, the cells in
// state 1 to 2, the one in state 3 to 0; of the cells in state 0 the two with two neighbours
// in state 1 take 1, those with one stay. The cyclic rule of the same numbers keeps the cells
// in states 1 and 2 (no neighbour holds their successors), and moves the rest alike.
TEST(Engine, GreenbergHastingsAdvancesEveryStateButRestUnconditionally)
{
    const Grid Src = FromRows({
        {0, 0, 0, 0, 0, 0, 3},
        {0, 2, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0},
        {0, 0, 0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
    });
    const Grid Gh = FromRows({
        {0, 0, 0, 0, 0, 0, 0},
        {0, 3, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 2, 1, 0, 0},
        {0, 0, 0, 1, 2, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
    });
    const Grid Cyclic = FromRows({
        {0, 0, 0, 0, 0, 0, 0},
        {0, 2, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 1, 1, 0, 0},
        {0, 0, 0, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
    });
    const Rule R = ParseRule("1/2/4/NM/gh");
    Grid Defined(Src.Width(), Src.Height());
    DefinitionStep(R, Src, Defined);
    EXPECT_EQ(Defined, Gh) << "first difference " << FirstDifference(Defined, Gh);
    Rule Plain = R;
    Plain.Kind = Model::Cyclic;
    DefinitionStep(Plain, Src, Defined);
    EXPECT_EQ(Defined, Cyclic) << "first difference " << FirstDifference(Defined, Cyclic);
    ExpectStepsMatch(R, Src, Variants({1, 2}));
    ExpectStepsMatch(Plain, Src, Variants({1}));
}

class EngineRule : public ::testing::TestWithParam<Rule> {};

TEST_P(EngineRule, OneStepMatchesTheDefinitionForEveryThresholdCountingAndSize)
{
    const Rule Base = GetParam();
    const int K = NeighbourCount(Base);
    struct Size {
        int Width, Height;
    };
    for (const Size S : {Size{1, 1}, Size{1, 9}, Size{7, 5}, Size{70, 3}, Size{31, 17}, Size{257, 193}}) {
        const bool Large = S.Width > 100;
        const std::vector<Variant> All = Variants(Large ? std::vector<int>{1, 3} : std::vector<int>{1, 2, 3, 7});
        const Grid Src = Noise(S.Width, S.Height, Base.States, 11 + static_cast<std::uint64_t>(S.Width));
        for (const Counting Count : {Counting::AtLeast, Counting::Exact})
            for (const std::int32_t T : {-1, 0, 1, Base.Threshold, K, K + 1}) {
                if (Large && (T == -1 || T == K + 1)) continue; // the uniform rules are covered on the small grids
                Rule R = Base;
                R.Count = Count;
                R.Threshold = T;
                ExpectStepsMatch(R, Src, All);
            }
    }
}

TEST_P(EngineRule, RunsOfGenerationsMatchTheDefinition)
{
    const Rule R = GetParam();
    struct Run {
        int Width, Height, Generations;
    };
    for (const Run Size : {Run{31, 17, 40}, Run{257, 193, 12}}) {
        // The definition's generations once, for every variant to be held against.
        std::vector<Grid> Expected{Noise(Size.Width, Size.Height, R.States, 5)};
        for (int Gen = 1; Gen <= Size.Generations; ++Gen) {
            Grid Next(Size.Width, Size.Height);
            DefinitionStep(R, Expected.back(), Next);
            Expected.push_back(std::move(Next));
        }
        for (const Variant& V : Variants({1, 7})) {
            Engine E(R, {V.Threads, V.Choice, V.Isa});
            Grid Mine = Expected.front();
            Grid MineNext(Size.Width, Size.Height);
            for (int Gen = 1; Gen <= Size.Generations; ++Gen) {
                E.Step(Mine, MineNext);
                std::swap(Mine, MineNext);
                const Grid& Want = Expected[static_cast<std::size_t>(Gen)];
                ASSERT_EQ(Mine, Want) << FormatRule(R) << ", " << Describe(V) << ", generation " << Gen << ", first difference "
                                      << FirstDifference(Mine, Want);
            }
            // The same kept in the engine, its cells asked for only now and then, as outputs do.
            E.Load(Expected.front());
            for (int Gen = 1; Gen <= Size.Generations; ++Gen) {
                E.Advance();
                if (Gen % 5 != 0 && Gen != Size.Generations) continue;
                const Grid& Ran = E.Current();
                const Grid& Want = Expected[static_cast<std::size_t>(Gen)];
                ASSERT_EQ(Ran, Want) << FormatRule(R) << ", " << Describe(V) << ", a run, generation " << Gen << ", first difference "
                                     << FirstDifference(Ran, Want);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Family, EngineRule, ::testing::ValuesIn(RulesUnderTest()), RuleName);

// A run its caller says is short keeps one thread: a few milliseconds of one thread's work give a
// trial nothing to win. Told nothing, or told of a long run, the engine tries larger teams.
TEST(Engine, TheDefaultTeamOfAShortRunIsOneThread)
{
    if (DefaultThreads() < 2) GTEST_SKIP() << "one processor: every team is one thread";
    const Rule R = RuleNamed("Cyclic Spirals");
    struct Case {
        const char* What;
        std::int64_t Generations;
        bool Tries;
    };
    for (const Case& C : {Case{"a short run", 30, false}, Case{"a run of unknown length", 0, true}, Case{"a long run", 1'000'000, true}}) {
        EngineOptions Options;
        Options.Threads = 0;
        Options.Generations = C.Generations;
        Engine Default(R, Options);
        Engine One(R, {1});
        Default.Load(Noise(300, 300, R.States, 4));
        One.Load(Default.Current());
        int Largest = 0;
        for (int Gen = 0; Gen < 30; ++Gen) {
            Largest = std::max(Largest, Default.Team());
            Default.Advance();
            One.Advance();
        }
        EXPECT_EQ(Default.Current(), One.Current()) << C.What;
        EXPECT_EQ(Largest > 1, C.Tries) << C.What << ": the largest team was " << Largest;
    }
}

// An engine left to pick its team times its first generations on teams of several sizes: the
// cells, picture and census must stay those of one thread through that trial and after it, on
// a grid too and in a run, and again when a new size starts a new trial.
TEST(Engine, TheDefaultTeamGivesOneThreadsCellsThroughItsTrial)
{
    for (const Method M : {Method::Direct, Method::Summed, Method::Histogram}) {
        const Rule R = RuleNamed(M == Method::Direct ? "CCA" : M == Method::Summed ? "Bootstrap" : "Cyclic Spirals");
        for (const int Side : {300, 97}) {
            Engine One(R, {1, M});
            Engine Default(R, {0, M});
            EXPECT_EQ(Default.Threads(), DefaultThreads());
            const std::size_t Rgb = 3 * static_cast<std::size_t>(Side) * static_cast<std::size_t>(Side);
            std::vector<std::uint8_t> WantRgb(Rgb), MineRgb(Rgb);
            Census WantCount, MineCount;
            Grid Want = Noise(Side, Side, R.States, 11);
            Grid Mine = Want;
            Grid WantNext(Side, Side), MineNext(Side, Side);
            const std::string What = FormatRule(R) + " on " + std::to_string(Side) + " x " + std::to_string(Side);
            for (int Gen = 1; Gen <= 40; ++Gen) {
                One.Step(Want, WantNext, {WantRgb.data(), &WantCount});
                Default.Step(Mine, MineNext, {MineRgb.data(), &MineCount});
                std::swap(Want, WantNext);
                std::swap(Mine, MineNext);
                ASSERT_EQ(Mine, Want) << What << ", generation " << Gen << ", first difference " << FirstDifference(Mine, Want);
                ASSERT_EQ(MineRgb, WantRgb) << What << ", generation " << Gen;
                ASSERT_EQ(MineCount.States, WantCount.States) << What << ", generation " << Gen;
                ASSERT_EQ(MineCount.Changed, WantCount.Changed) << What << ", generation " << Gen;
                EXPECT_GE(Default.Team(), 1);
                EXPECT_LE(Default.Team(), Default.Threads());
            }
            // A run kept in the engine, the trial already done for this size.
            One.Load(Want);
            Default.Load(Mine);
            for (int Gen = 1; Gen <= 12; ++Gen) {
                One.Advance({WantRgb.data(), &WantCount});
                Default.Advance({MineRgb.data(), &MineCount});
                ASSERT_EQ(Default.Current(), One.Current()) << What << ", a run, generation " << Gen;
                ASSERT_EQ(MineRgb, WantRgb) << What << ", a run, generation " << Gen;
                ASSERT_EQ(MineCount.States, WantCount.States) << What << ", a run, generation " << Gen;
            }
        }
        // A run from a fresh engine: its trial is made on Advance, and tried again later.
        Engine One(R, {1, M});
        Engine Default(R, {0, M});
        const Grid Start = Noise(61, 40, R.States, 12);
        One.Load(Start);
        Default.Load(Start);
        for (int Gen = 1; Gen <= 1600; ++Gen) {
            One.Advance();
            Default.Advance();
            if (Gen % 50 == 0 || Gen < 30) {
                ASSERT_EQ(Default.Current(), One.Current()) << FormatRule(R) << ", a fresh run, generation " << Gen;
            }
        }
    }
}

TEST(Engine, TakesAvx512OnlyWhereTheProcessorHasItAndWhenAllowed)
{
    const Rule R = WindowRule(1, false);
    EXPECT_EQ(Engine(R).UsesAvx512(), ProcessorHasAvx512bw());
    EXPECT_EQ(Engine(R, {1, Method::Direct, Instructions::Avx512}).UsesAvx512(), ProcessorHasAvx512bw());
    EXPECT_FALSE(Engine(R, {1, Method::Direct, Instructions::Avx2}).UsesAvx512());
    EXPECT_FALSE(Engine(R, {1, Method::Direct, Instructions::Baseline}).UsesAvx512());
    EXPECT_FALSE(Engine(R, {1, Method::Direct, Instructions::Baseline}).UsesAvx2());
    // Counting the 64-cell blocks in halves is a choice for one processor's widest path only.
    if (!ProcessorHasAvx512bw()) {
        EXPECT_FALSE(Engine(R).CountsInHalves());
    }
    for (const Instructions Held : {Instructions::Avx512, Instructions::Avx2, Instructions::Baseline})
        EXPECT_FALSE(Engine(R, {1, Method::Direct, Held}).CountsInHalves());
}

TEST(Engine, Avx512BlocksMatchTheDefinitionAroundEveryRowEnd)
{
    if (!ProcessorHasAvx512bw()) GTEST_SKIP() << "this processor has no AVX-512BW";
    // The 64-cell blocks take the fixed neighbourhoods of at most 16 states on rows of 64 cells
    // or more: one block, whole blocks, a last 64-cell block overlapping the one before, and a
    // last 32-cell block where the cells left fit one (overlapping or ending the row exactly);
    // painted from one table and from three, with one to eight census counters; counted by
    // masks (Avx512) and, on processors that halve 512-bit operations, in halves (Best); and
    // Greenberg-Hastings rules, which take AVX2's blocks there.
    for (const char* Text : {"1/1/5/NM/exact", "2/3/5/NM/exact", "1/2/9/NM", "2/4/16/NM", "1/1/2/NN", "2/2/3/NN/exact", "2/5/6/NM",
                             "1/3/16/NN", "1/2/5/NM/gh", "2/3/9/NN/exact/gh"})
        for (const int Width : {64, 65, 96, 100, 127, 128, 150, 200, 256}) {
            const Rule Base = ParseRule(Text);
            const Grid Src = Noise(Width, 23, Base.States, 3 + static_cast<std::uint64_t>(Width));
            for (const std::int32_t T : {0, 1, Base.Threshold, NeighbourCount(Base)}) {
                Rule R = Base;
                R.Threshold = T;
                ExpectStepsMatch(R, Src,
                                 {{Method::Direct, Instructions::Best, 1},
                                  {Method::Direct, Instructions::Best, 3},
                                  {Method::Direct, Instructions::Avx512, 1}});
            }
        }
}

TEST(Engine, HistogramsMatchTheDefinitionAtTheirLimits)
{
    // What only the histograms can get wrong: all 16 lanes in use (all 8 of each half where a
    // row slides as two halves, up to 8 states, on widths that fill the halves exactly or leave
    // one to three cells over), squares of up to 441 cells
    // (counts past one byte, whole columns of one state entering and leaving at once), diamonds
    // of up to 221 (near the top of their biased bytes), bands that start on many rows and
    // build their columns and diagonal runs there, tori shorter and narrower than the
    // neighbourhood (rows and columns entering more than once), and every threshold an exact
    // count can take at the ends, 0 among them.
    const auto Pattern = [](int Width, int Height, int States, int Kind) {
        Grid G(Width, Height);
        for (int Row = 0; Row < Height; ++Row)
            for (int Column = 0; Column < Width; ++Column) {
                const int Stripes = Column % 2 == 0 ? States - 1 : 0;                // a state and its successor, a column each
                const int Mostly = Row % 7 == 3 && Column % 5 == 1 ? 0 : States - 1; // nearly one state everywhere
                G.Set(Row, Column, static_cast<std::uint8_t>(Kind == 0 ? Stripes : Kind == 1 ? Mostly : (Row * 7 + Column * 3) % States));
            }
        return G;
    };
    struct Size {
        int Width, Height;
    };
    for (const char* Text : {"10/1/16/NM", "9/1/16/NM", "1/1/16/NM", "10/1/8/NM", "10/1/2/NM", "10/1/16/NN", "1/1/16/NN", "6/1/5/NN",
                             "10/1/16/NM/gh", "2/1/8/NM/gh"})
        for (const Size S : {Size{40, 45}, Size{3, 2}, Size{1, 7}, Size{22, 21}})
            for (int Kind = 0; Kind < 3; ++Kind) {
                const Rule Base = ParseRule(Text);
                const int K = NeighbourCount(Base);
                const Grid Src = Pattern(S.Width, S.Height, Base.States, Kind);
                for (const Counting Count : {Counting::AtLeast, Counting::Exact})
                    for (const std::int32_t T : {0, 1, K / 2, 255, 256, K - 1, K}) {
                        Rule R = Base;
                        R.Count = Count;
                        R.Threshold = T;
                        ExpectStepsMatch(R, Src,
                                         {{Method::Histogram, Instructions::Best, 1},
                                          {Method::Histogram, Instructions::Best, 13},
                                          {Method::Histogram, Instructions::Baseline, 5}});
                    }
            }
}

TEST(Engine, HistogramsAskedForARuleTheyCannotTakeUseAnotherMethod)
{
    for (const char* Text : {"2/3/17/NM", "3/4/256/NM"}) {
        const Rule R = ParseRule(Text);
        const Method Used = Engine(R, {1, Method::Histogram}).Chosen();
        EXPECT_NE(Used, Method::Histogram) << Text;
        EXPECT_NE(Used, Method::Automatic) << Text;
    }
    EXPECT_EQ(Engine(ParseRule("2/3/16/NM"), {1, Method::Histogram}).Chosen(), Method::Histogram);
}

TEST(Engine, StructuredGridsAfterManyGenerationsStillMatch)
{
    // Domains and spirals, as long runs leave them, then one step of every variant.
    for (const char* Name : {"Cyclic Spirals", "CCA", "Perfect Spirals", "Maps", "Cyclic Spirals/gh", "Maps/exact/gh"}) {
        const Rule R = RuleFromText(Name);
        const Grid Src = Grown(R, Noise(64, 48, R.States, 3), 150);
        ExpectStepsMatch(R, Src, Variants({1, 3}));
    }
}

TEST(Engine, RefusesMismatchedGridsAndStatesOutOfRange)
{
    Engine E(ParseRule("1/1/3/NM"), {2});
    Grid A(8, 8), B(8, 9), C(8, 8);
    EXPECT_THROW(E.Step(A, B), FamilyError);
    EXPECT_THROW(E.Step(A, A), FamilyError);
    A.Set(5, 6, 3);
    C.Set(0, 0, 2);
    try {
        E.Step(A, C);
        FAIL() << "a state of 3 under three states was taken";
    } catch (const FamilyError& Error) {
        EXPECT_STREQ(Error.what(), "state 3 at row 5, column 6 is not 0 to 2");
    }
    EXPECT_EQ(C.At(0, 0), 2) << "the destination was touched";
    A.Set(5, 6, 2);
    EXPECT_NO_THROW(E.Step(A, C));
}

TEST(Engine, ARunNeedsALoadedGridAndEndsWithAStep)
{
    for (const Method M : {Method::Direct, Method::Summed}) {
        Engine E(ParseRule("1/1/3/NM"), {2, M});
        EXPECT_THROW(E.Advance(), FamilyError);
        EXPECT_THROW(E.Current(), FamilyError);
        Grid Bad(8, 8);
        Bad.Set(2, 3, 3);
        try {
            E.Load(Bad);
            FAIL() << "a state of 3 under three states was loaded";
        } catch (const FamilyError& Error) {
            EXPECT_STREQ(Error.what(), "state 3 at row 2, column 3 is not 0 to 2");
        }
        EXPECT_THROW(E.Advance(), FamilyError) << "a refused grid left a run";

        const Grid Start = Noise(40, 9, 3, 8);
        Grid One(40, 9), Two(40, 9), Three(40, 9);
        DefinitionStep(E.GetRule(), Start, One);
        DefinitionStep(E.GetRule(), One, Two);
        DefinitionStep(E.GetRule(), Two, Three);
        E.Load(Start);
        E.Advance();
        EXPECT_EQ(E.Current(), One);
        E.Advance();
        // The run's own grid as a step's source: the step ends the run, and reads it whole.
        Grid Next(40, 9);
        E.Step(E.Current(), Next);
        EXPECT_EQ(Next, Three);
        EXPECT_THROW(E.Advance(), FamilyError);
        // A run of another size after it.
        const Grid Small = Noise(5, 3, 3, 9);
        Grid SmallNext(5, 3);
        DefinitionStep(E.GetRule(), Small, SmallNext);
        E.Load(Small);
        E.Advance();
        EXPECT_EQ(E.Current(), SmallNext);
        EXPECT_EQ(E.Current().StatesBelow(), 3);
    }
}

TEST(Engine, PicksAMethodThatTakesTheRule)
{
    for (const Rule& R : RulesUnderTest()) {
        const Method M = Engine::Pick(R);
        EXPECT_NE(M, Method::Automatic) << FormatRule(R);
        if (M == Method::Histogram) {
            EXPECT_EQ(R.Hood, Neighbourhood::Moore) << FormatRule(R);
            EXPECT_LE(R.States, 16) << FormatRule(R);
        }
        EXPECT_EQ(Engine(R, {1}).Chosen(), M) << FormatRule(R);
        // Histograms asked for a diamond, which they do not slide, leave it to another method.
        if (R.Hood == Neighbourhood::VonNeumann) {
            EXPECT_NE(Engine(R, {1, Method::Histogram}).Chosen(), Method::Histogram) << FormatRule(R);
        }
    }
}

// Each instruction set in turn, held there by the CPU level's limit, on rules that reach each
// method's vector paths (64-cell blocks among them); the run says which sets it could take.
TEST(Engine, EveryInstructionSetThisProcessorHasMatchesTheDefinition)
{
    std::string Ran, Skipped;
    for (const TCpuLevel Level : {cpuBaseline, cpuAvx2, cpuAvx512bw, cpuAvx512vbmi}) {
        std::string& List = CpuProcessorLevel() >= Level ? Ran : Skipped;
        List += std::string(List.empty() ? "" : ", ") + CpuLevelName(Level);
        if (CpuProcessorLevel() < Level) continue;
        const TCpuLevelLimit Limit(Level);
        for (const char* Text : {"1/3/3/NM", "2/5/6/NN", "3/10/12/NM", "1/1/2/NN/exact", "1/3/3/NM/gh", "3/10/12/NM/exact/gh"}) {
            const Rule R = ParseRule(Text);
            const Engine Held(R, {1, Method::Direct});
            EXPECT_EQ(Held.UsesAvx2(), Level >= cpuAvx2) << Text;
            EXPECT_EQ(Held.UsesAvx512(), Level >= cpuAvx512bw) << Text;
            ExpectStepsMatch(R, Noise(150, 21, R.States, 17),
                             {{Method::Direct, Instructions::Best, 1},
                              {Method::Summed, Instructions::Best, 2},
                              {Method::Histogram, Instructions::Best, 1}});
        }
    }
    const std::string Line = "ran: " + Ran + (Skipped.empty() ? "" : "; skipped: " + Skipped + " (not on this processor)");
    RecordProperty("instruction_sets", Line);
    std::cout << "[ instruction sets ] " << Line << "\n";
}

} // namespace
} // namespace family
