// SPDX-License-Identifier: MIT
// The atlas: its rules around the current one at the parameters' bounds, its thumbnails against
// separate engine runs of their rules from the same seed, its restarts; and its dock in the lab
// window on Qt's offscreen platform.

#include "family/engine.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "family/seed.h"
#include "lab/model/atlas.h"
#include "lab/model/lab_model.h"
#include "lab/window/atlas_view.h"
#include "lab/window/lab_window.h"
#include "lab/window/rule_panel.h"
#include "lab_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using family::ParseRule;
using lab::AtlasAxis;
using lab::LayOutAtlas;
using ::testing::ElementsAreArray;

// Tests the atlas from the inside out: the layout as plain values, then the model that steps its
// thumbnails, then the dock in a live window. EngineRun is the yardstick for the last two: it runs
// one rule alone from a seed, and a thumbnail must match it at the same generation. The dock tests
// share a fixture that starts a window with a known rule and seed. They wait on the view's
// generation or its busy state, since stepping goes on while events are processed.
constexpr int Moore = 0;
constexpr int VonNeumann = 1;

struct LayoutCase {
    const char* Name;
    const char* Current;
    AtlasAxis X;
    AtlasAxis Y;
    // Columns, then rows. Left as {}, it is the default, which gives five by five in the cases
    // where both parameters have enough values.
    lab::AtlasSpan Span;
    std::vector<int> XValues;
    std::vector<int> YValues;
    // Counted row by row: in SpiralsInTheCentre threshold 5 is column 2 and 8 states are row 2, so
    // 2 * 5 + 2 = 12. Empty when the atlas does not hold the rule.
    std::optional<int> Current_; // the current rule's index
};

void PrintTo(const LayoutCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

class AtlasLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AtlasLayoutTest, HoldsTheRulesAroundTheCurrentOne)
{
    const LayoutCase& C = GetParam();
    const family::Rule Current = ParseRule(C.Current);
    const lab::AtlasLayout L = LayOutAtlas(Current, C.X, C.Y, C.Span);
    EXPECT_THAT(L.XValues, ElementsAreArray(C.XValues));
    EXPECT_THAT(L.YValues, ElementsAreArray(C.YValues));
    EXPECT_EQ(L.Current, C.Current_);
    // Fatal, as the loops below take the rules by row and column and need the full count.
    ASSERT_EQ(L.Rules.size(), C.XValues.size() * C.YValues.size());
    for (int Row = 0; Row < L.Rows(); ++Row) {
        for (int Column = 0; Column < L.Columns(); ++Column) {
            const family::Rule& R = L.Rules.at(static_cast<std::size_t>(Row) * C.XValues.size() + static_cast<std::size_t>(Column));
            EXPECT_EQ(lab::AxisValue(R, C.X), C.XValues[static_cast<std::size_t>(Column)]);
            EXPECT_EQ(lab::AxisValue(R, C.Y), C.YValues[static_cast<std::size_t>(Row)]);
            // The parameters on neither axis are the current rule's.
            for (AtlasAxis Other : lab::AtlasAxes()) {
                if (Other != C.X && Other != C.Y) {
                    EXPECT_EQ(lab::AxisValue(R, Other), lab::AxisValue(Current, Other));
                }
            }
            // Counting is compared directly, beside the parameters that AxisValue reads.
            EXPECT_EQ(R.Count, Current.Count);
            EXPECT_NO_THROW(family::CheckRule(R));
        }
    }
    if (L.Current) {
        EXPECT_EQ(L.Rules[static_cast<std::size_t>(*L.Current)], Current);
    }
}

// Near a bound the run of values shifts instead of shrinking, so the current rule leaves the
// centre: threshold 1 gives 1 to 5 with the rule in column 0, and 256 states give 252 to 256 with
// it in row 4, index 4 * 5 + 1 = 21. It shrinks only where there are too few values: twelve ranges
// asked for give the ten there are.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasLayoutTest,
    ::testing::Values(
        LayoutCase{"SpiralsInTheCentre", "3/5/8/NM", AtlasAxis::Threshold, AtlasAxis::States, {}, {3, 4, 5, 6, 7}, {6, 7, 8, 9, 10}, 12},
        LayoutCase{
            "ThresholdOneAtTheLeftEdge", "1/1/5/NM", AtlasAxis::Threshold, AtlasAxis::States, {}, {1, 2, 3, 4, 5}, {3, 4, 5, 6, 7}, 10},
        LayoutCase{"ThresholdTwoNearTheEdge", "1/2/5/NM", AtlasAxis::Threshold, AtlasAxis::Range, {}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 1},
        LayoutCase{
            "RangeTenAtTheBottomEdge", "10/5/3/NM", AtlasAxis::Threshold, AtlasAxis::Range, {}, {3, 4, 5, 6, 7}, {6, 7, 8, 9, 10}, 22},
        LayoutCase{"StatesTwoAtTheTopEdge", "1/3/2/NN", AtlasAxis::Range, AtlasAxis::States, {}, {1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}, 0},
        LayoutCase{"States256AtTheBottomEdge",
                   "2/4/256/NM",
                   AtlasAxis::Range,
                   AtlasAxis::States,
                   {},
                   {1, 2, 3, 4, 5},
                   {252, 253, 254, 255, 256},
                   21},
        // A threshold's bound is its neighbourhood's size: 8 for range 1, Moore.
        LayoutCase{"ThresholdAtTheNeighbourhoodsSize",
                   "1/8/3/NM",
                   AtlasAxis::Threshold,
                   AtlasAxis::States,
                   {},
                   {4, 5, 6, 7, 8},
                   {2, 3, 4, 5, 6},
                   9},
        // With the range on the other axis, the largest neighbourhood bounds it (range 5: 120).
        LayoutCase{"ThresholdBoundByTheLargestRange",
                   "1/120/3/NM",
                   AtlasAxis::Range,
                   AtlasAxis::Threshold,
                   {},
                   {1, 2, 3, 4, 5},
                   {116, 117, 118, 119, 120},
                   20},
        // Two neighbourhoods only; the Moore one's 24 bounds the thresholds of both.
        LayoutCase{"ThresholdByNeighbourhood",
                   "2/24/3/NN",
                   AtlasAxis::Threshold,
                   AtlasAxis::Neighbourhood,
                   {},
                   {20, 21, 22, 23, 24},
                   {Moore, VonNeumann},
                   9},
        LayoutCase{"NeighbourhoodByStates",
                   "2/3/4/NM/exact",
                   AtlasAxis::Neighbourhood,
                   AtlasAxis::States,
                   {3, 3},
                   {Moore, VonNeumann},
                   {3, 4, 5},
                   2},
        // Outside the bounds the atlas keeps to: the nearest thresholds, no current rule shown.
        LayoutCase{"ThresholdAboveTheNeighbourhood",
                   "1/12/5/NM",
                   AtlasAxis::Threshold,
                   AtlasAxis::States,
                   {},
                   {4, 5, 6, 7, 8},
                   {3, 4, 5, 6, 7},
                   std::nullopt},
        LayoutCase{"ThresholdZero", "1/0/5/NM", AtlasAxis::States, AtlasAxis::Threshold, {3, 2}, {4, 5, 6}, {1, 2}, std::nullopt},
        LayoutCase{"OneByOne", "3/5/8/NM", AtlasAxis::Range, AtlasAxis::Threshold, {1, 1}, {3}, {5}, 0},
        LayoutCase{"WideSpanOfRanges", "4/2/3/NM", AtlasAxis::Range, AtlasAxis::States, {12, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3}, 3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(AtlasLayout, RefusesTheSameAxisTwiceAnEmptySpanAndARuleOutOfBounds)
{
    const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");
    EXPECT_THROW(LayOutAtlas(Spirals, AtlasAxis::Range, AtlasAxis::Range), lab::LabError);
    // No columns, though the five rows would be fine.
    EXPECT_THROW(LayOutAtlas(Spirals, AtlasAxis::Range, AtlasAxis::States, {0, 5}), lab::LabError);
    family::Rule Wide = Spirals;
    Wide.Range = 11;
    // The range is on neither axis, so each rule would inherit the 11; the layout must check the
    // current rule's other parameters too.
    EXPECT_THROW(LayOutAtlas(Wide, AtlasAxis::Threshold, AtlasAxis::States), lab::LabError);
}

// Rule R on a Width x Height grid from Seed, Generations on, by an engine of the default team.
family::Grid EngineRun(const family::Rule& R, int Width, int Height, std::uint64_t Seed, int Generations, family::Census* Last = nullptr)
{
    family::Grid G(Width, Height);
    family::SeedNoise(G, R.States, Seed);
    // The step reads one grid and writes the other, and after the swap G holds the newest
    // generation.
    family::Grid Other(Width, Height);
    family::Engine E(R);
    for (int I = 0; I < Generations; ++I) {
        E.Step(G, Other);
        std::swap(G, Other);
    }
    // A census without an earlier grid cannot tell which cells changed, so that count is taken
    // apart from the rest.
    if (Last != nullptr) {
        *Last = family::CountCensus(G, nullptr, R.States);
        // Generation 0 has no predecessor. The inner call passes no Last and so goes no deeper:
        // for 9 generations it adds one run of 8.
        if (Generations > 0) {
            // The generation before, for the cells changed.
            const family::Grid Before = EngineRun(R, Width, Height, Seed, Generations - 1);
            Last->Changed = family::CountCensus(G, &Before, R.States).Changed;
        }
    }
    return G;
}

struct RunCase {
    const char* Name;
    const char* Current;
    AtlasAxis X;
    AtlasAxis Y;
    int Threads;
    int Generations;
};

void PrintTo(const RunCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

class AtlasRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(AtlasRunTest, EveryThumbnailIsItsRulesEngineRun)
{
    const RunCase& C = GetParam();
    constexpr std::uint64_t Seed = 20240;
    lab::AtlasOptions Options;
    Options.Width = 48;
    Options.Height = 36;
    Options.Threads = C.Threads;
    lab::Atlas A(LayOutAtlas(ParseRule(C.Current), C.X, C.Y), Seed, Options);
    // Split in two to show that the cells and the generation carry over between calls: 9 is taken
    // as 4 and then 5, and 0 as two empty steps.
    A.Step(C.Generations / 2);
    A.Step(C.Generations - C.Generations / 2);
    EXPECT_EQ(A.Generation(), C.Generations);
    for (int I = 0; I < A.Count(); ++I) {
        const family::Rule& R = A.Layout().Rules[static_cast<std::size_t>(I)];
        family::Census Expected;
        // The run starts from the atlas's own seed and size, so the cells must agree exactly,
        // whatever the atlas's thread count.
        const family::Grid Run = EngineRun(R, Options.Width, Options.Height, Seed, C.Generations, &Expected);
        EXPECT_TRUE(A.Cells(I) == Run) << family::FormatRule(R);
        EXPECT_EQ(A.Census(I), Expected) << family::FormatRule(R);
        // The cast comes first, so the division by 48 * 36 = 1728 cells is not a whole-number one.
        EXPECT_DOUBLE_EQ(A.ChangedFraction(I), static_cast<double>(Expected.Changed) / (Options.Width * Options.Height));
    }
}

// The thread counts run from one to more than there is work for: 30 threads meet 25 thumbnails.
// The case with 254 states has 256 in its last column, the most a byte a cell can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasRunTest,
    ::testing::Values(RunCase{"SpiralsThresholdByStatesOnFour", "3/5/8/NM", AtlasAxis::Threshold, AtlasAxis::States, 4, 9},
                      RunCase{"CcaRangeByThresholdOnOne", "1/1/14/NN", AtlasAxis::Range, AtlasAxis::Threshold, 1, 6},
                      RunCase{"WindowRuleByNeighbourhoodOnThree", "1/1/5/NM/exact", AtlasAxis::Threshold, AtlasAxis::Neighbourhood, 3, 7},
                      RunCase{"ManyStatesOnMoreThreadsThanThumbnails", "2/3/254/NM", AtlasAxis::States, AtlasAxis::Range, 30, 5},
                      RunCase{"GenerationZero", "3/5/8/NM", AtlasAxis::Threshold, AtlasAxis::Range, 2, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Atlas, RestartsFromGenerationZeroWithTheNewRulesAndSeed)
{
    lab::AtlasOptions Options;
    Options.Width = 40;
    Options.Height = 30;
    lab::Atlas A(LayOutAtlas(ParseRule("3/5/8/NM"), AtlasAxis::Threshold, AtlasAxis::States), 7, Options);
    // Gives the restart four generations to discard.
    A.Step(4);
    // The rule a click chose, from the same seed.
    const family::Rule Chosen = ParseRule("3/6/9/NM");
    A.Restart(LayOutAtlas(Chosen, AtlasAxis::Threshold, AtlasAxis::States), 7);
    EXPECT_EQ(A.Generation(), 0);
    ASSERT_TRUE(A.Layout().Current);
    EXPECT_EQ(A.Layout().Rules[static_cast<std::size_t>(*A.Layout().Current)], Chosen);
    // At generation 0 the thumbnail must be the seeded noise itself, for the new rule's nine
    // states.
    EXPECT_TRUE(A.Cells(*A.Layout().Current) == EngineRun(Chosen, 40, 30, 7, 0));
    A.Step(3);
    // Three generations from the restart, not seven: steps taken before it must leave no trace.
    for (int I = 0; I < A.Count(); ++I) EXPECT_TRUE(A.Cells(I) == EngineRun(A.Layout().Rules[static_cast<std::size_t>(I)], 40, 30, 7, 3));
    // Another seed, other cells.
    A.Restart(A.Layout(), 8);
    EXPECT_TRUE(A.Cells(0) == EngineRun(A.Layout().Rules[0], 40, 30, 8, 0));
    // Shows that the two seeds really differ here; otherwise the check above could pass with the
    // old one.
    EXPECT_FALSE(A.Cells(0) == EngineRun(A.Layout().Rules[0], 40, 30, 7, 0));
}

TEST(Atlas, FrozenAndTurningRulesTellApart)
{
    // Larger than in the restart test, so a share of changed cells says more.
    lab::AtlasOptions Options;
    Options.Width = 64;
    Options.Height = 48;
    // Range 1 Moore: a threshold of 8 freezes at once on noise, 1 keeps turning.
    lab::Atlas A(LayOutAtlas(ParseRule("1/1/3/NM"), AtlasAxis::Threshold, AtlasAxis::States, {8, 1}), 3, Options);
    A.Step(20);
    // The span is eight columns and one row, so the thresholds are 1 to 8 and the last thumbnail
    // is the strictest.
    ASSERT_EQ(A.Layout().XValues.back(), 8);
    // Compares generation 20 with 19, so zero means the picture stands still now, whatever moved
    // earlier.
    EXPECT_EQ(A.Census(A.Count() - 1).Changed, 0U);
    // More than a tenth of 64 * 48 = 3072 cells, so at least 308 of them, must have changed in the
    // last step.
    EXPECT_GT(A.ChangedFraction(0), 0.1);
}

TEST(Atlas, RefusesAnEmptyThumbnailAndNoThreads)
{
    const lab::AtlasLayout L = LayOutAtlas(family::RuleNamed("Cyclic Spirals"), AtlasAxis::Threshold, AtlasAxis::States);
    // The options are width, height and threads, and each line spoils one of them. 16385 is one
    // past the longest side the pattern reader accepts.
    EXPECT_THROW(lab::Atlas(L, 1, {0, 120, 4}), lab::LabError);
    EXPECT_THROW(lab::Atlas(L, 1, {160, 16385, 4}), lab::LabError);
    EXPECT_THROW(lab::Atlas(L, 1, {160, 120, 0}), lab::LabError);
}

// The window with its atlas dock, as a user has it.
class AtlasDockTest : public ::testing::Test {
protected:
    // Done here and not in a constructor because the ASSERT macros return from the function, which
    // a constructor does not allow.
    void SetUp() override
    {
        // A settings file in the scratch directory keeps the test away from the user's own
        // settings, and starts it from none.
        Settings = std::make_unique<QSettings>(QString::fromStdString(Dir / "lab.ini"), QSettings::IniFormat);
        lab::ModelOptions Options;
        Options.Threads = 2;
        Window = std::make_unique<lab::LabWindow>(*Settings, Options);
        Window->resize(1200, 800);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        lab::StartRequest Request;
        Request.Rule = Spirals;
        // Smaller than the thumbnails, which have a size of their own, 160 by 120.
        Request.Size = lab::GridSize{60, 40};
        Request.Seed = Seed;
        Window->Start(Request);
        Dock = Window->findChild<QDockWidget*>(QStringLiteral("atlasDock"));
        ASSERT_NE(Dock, nullptr);
        Atlas = Window->Atlas();
        ASSERT_NE(Atlas, nullptr);
    }

    // The window goes here, while its settings and the scratch directory still exist; Dock and
    // Atlas point into it and must not be used afterwards.
    void TearDown() override
    {
        Window->SetRunning(false);
        Window.reset();
    }

    // An ASSERT that fails in here ends this helper, not the test that called it, so a test goes
    // on after it.
    void ShowDock()
    {
        QAction* Toggle = Window->findChild<QAction*>(QStringLiteral("atlasAction"));
        ASSERT_NE(Toggle, nullptr);
        Toggle->trigger();
        ASSERT_TRUE(Dock->isVisible());
    }

    // Waits for a frame of the current layout at Generation or later.
    bool ShowsGeneration(std::int64_t Generation) const
    {
        // Runs the event loop while waiting and gives false after ten seconds, so callers assert
        // on it. At least, not exactly, since several generations may pass between two looks.
        return QTest::qWaitFor([&] { return Atlas->Generation() >= Generation; }, 10000);
    }

    void Choose(QComboBox* Box, AtlasAxis Axis)
    {
        const int Index = Box->findData(static_cast<int>(Axis));
        ASSERT_GE(Index, 0);
        Box->setCurrentIndex(Index);
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so it is sent by hand.
        emit Box->activated(Index);
    }

    static constexpr std::uint64_t Seed = 11;
    const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");
    // Declared before the settings and the window, so it is destroyed after them and the settings
    // file can still be written.
    labtest::Scratch Dir;
    std::unique_ptr<QSettings> Settings;
    std::unique_ptr<lab::LabWindow> Window;
    // Both belong to the window; the test only borrows them.
    QDockWidget* Dock = nullptr;
    lab::AtlasView* Atlas = nullptr;
};

TEST_F(AtlasDockTest, IsHiddenAndToggledFromTheViewMenuWithAShortcut)
{
    // A hidden dock must not spend time on stepping, which is checked along with its visibility.
    EXPECT_FALSE(Dock->isVisible());
    EXPECT_FALSE(Atlas->Stepping());
    QAction* Toggle = Window->findChild<QAction*>(QStringLiteral("atlasAction"));
    ASSERT_NE(Toggle, nullptr);
    EXPECT_TRUE(Toggle->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Shift+A"))));
    bool InViewMenu = false;
    // The title may hold an & that marks its mnemonic letter, so that is removed before the
    // comparison.
    for (QMenu* Menu : Window->menuBar()->findChildren<QMenu*>())
        if (Menu->title().remove(QLatin1Char('&')) == QStringLiteral("View")) InViewMenu = Menu->actions().contains(Toggle);
    EXPECT_TRUE(InViewMenu);
    // Sent to the window as a key press, since a shortcut can be listed on an action and still not
    // reach it.
    QTest::keyClick(Window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Dock->isVisible());
    EXPECT_TRUE(Atlas->Stepping());
}

TEST_F(AtlasDockTest, ShowsTheRulesAroundTheCurrentOneLive)
{
    ShowDock();
    ASSERT_TRUE(ShowsGeneration(3));
    const lab::AtlasLayout Expected = LayOutAtlas(Spirals, AtlasAxis::Threshold, AtlasAxis::States);
    // Fatal, because the loop below pairs thumbnails with these rules by index.
    ASSERT_EQ(Atlas->Layout().Rules, Expected.Rules);
    const QList<lab::AtlasThumbnail*> Thumbs = Atlas->Thumbnails();
    ASSERT_EQ(Thumbs.size(), 25);
    for (qsizetype I = 0; I < Thumbs.size(); ++I) {
        EXPECT_EQ(Thumbs[I]->Rule(), Expected.Rules[static_cast<std::size_t>(I)]);
        EXPECT_EQ(Thumbs[I]->IsCurrent(), Thumbs[I]->Rule() == Spirals);
        EXPECT_THAT(Thumbs[I]->toolTip().toStdString(), ::testing::HasSubstr(family::FormatRule(Thumbs[I]->Rule())));
        EXPECT_FALSE(Thumbs[I]->accessibleName().isEmpty());
        EXPECT_FALSE(Thumbs[I]->Note().isEmpty());
    }
    ASSERT_TRUE(Expected.Current);
    // The current rule's thumbnail is its run from the window's seed, in its palette.
    const lab::AtlasThumbnail* Centre = Thumbs[*Expected.Current];
    const std::int64_t Shown = Atlas->Generation();
    // Read right after the generation with no event processed in between; the two must belong to
    // the same frame for the engine run to match.
    const QImage Picture = Centre->Picture();
    // At the thumbnail's size, not the window's 60 by 40: the seed is shared, but the cells are
    // not cut from the window's grid.
    const family::Grid Run = EngineRun(Spirals, 160, 120, Seed, static_cast<int>(Shown));
    const std::vector<family::Rgb> Colours = family::PaletteFor(Spirals);
    ASSERT_EQ(Picture.size(), QSize(160, 120));
    int Wrong = 0;
    // A sample of 18 rows by 32 columns, 576 cells, spread over the whole picture.
    for (int Row = 0; Row < 120; Row += 7)
        for (int Column = 0; Column < 160; Column += 5) {
            const family::Rgb C = Colours[Run.At(Row, Column)];
            // The image takes x before y, so the column comes first here and the row first in the
            // grid.
            Wrong += Picture.pixel(Column, Row) != qRgb(C.Red, C.Green, C.Blue) ? 1 : 0;
        }
    EXPECT_EQ(Wrong, 0);
    for (QComboBox* Box : {Atlas->XAxis(), Atlas->YAxis()}) EXPECT_FALSE(Box->accessibleName().isEmpty());
}

TEST_F(AtlasDockTest, PickedAxesLayTheAtlasOut)
{
    ShowDock();
    Choose(Atlas->XAxis(), AtlasAxis::Range);
    Choose(Atlas->YAxis(), AtlasAxis::Neighbourhood);
    ASSERT_TRUE(ShowsGeneration(1));
    EXPECT_EQ(Atlas->Layout().Rules, LayOutAtlas(Spirals, AtlasAxis::Range, AtlasAxis::Neighbourhood).Rules);
    // Five ranges by the two neighbourhoods there are.
    EXPECT_EQ(Atlas->Thumbnails().size(), 10);
    // The same parameter on both axes swaps them.
    Choose(Atlas->YAxis(), AtlasAxis::Range);
    // The x axis held the range that the y axis now takes, so it gets the neighbourhood that the y
    // axis gave up.
    EXPECT_EQ(Atlas->XAxis()->currentData().toInt(), static_cast<int>(AtlasAxis::Neighbourhood));
    EXPECT_EQ(Atlas->Layout().X, AtlasAxis::Neighbourhood);
    EXPECT_EQ(Atlas->Layout().Y, AtlasAxis::Range);
}

TEST_F(AtlasDockTest, AClickMakesAThumbnailsRuleTheCurrentOne)
{
    ShowDock();
    ASSERT_TRUE(ShowsGeneration(1));
    Window->SetRunning(true);
    // The model must have left generation 0, or a restart caused by the click could not be told
    // from going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() >= 2; }, 10000));
    const std::int64_t Before = Window->Model().Generation();
    lab::AtlasThumbnail* Corner = Atlas->Thumbnails().front();
    const family::Rule Chosen = Corner->Rule();
    // If the corner were the current rule, the click would change nothing and the checks below
    // would prove nothing.
    ASSERT_NE(Chosen, Spirals);
    QTest::mouseClick(Corner, Qt::LeftButton, Qt::NoModifier, Corner->rect().center());
    // As the rule panel changes it: from the next generation, without restarting.
    EXPECT_EQ(Window->Model().Rule(), Chosen);
    EXPECT_GE(Window->Model().Generation(), Before);
    EXPECT_EQ(Window->Rules()->ShownRule(), Chosen);
    // The atlas moves to the rules around the chosen one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Current is tested before it is dereferenced, since a layout may have none. Asking
            // for generation 1 too makes sure that the new atlas is stepping, not just laid out.
            return Atlas->Layout().Current && Atlas->Generation() >= 1 &&
                   Atlas->Layout().Rules[static_cast<std::size_t>(*Atlas->Layout().Current)] == Chosen;
        },
        10000));
    // Enter on a focused thumbnail chooses it too.
    lab::AtlasThumbnail* Last = Atlas->Thumbnails().back();
    // Copied before the key press, because the thumbnail takes another rule once the atlas moves.
    const family::Rule Other = Last->Rule();
    Last->setFocus();
    QTest::keyClick(Last, Qt::Key_Return);
    EXPECT_EQ(Window->Model().Rule(), Other);
}

// A rule changed many times before the worker answers: the atlas ends on the last one.
TEST_F(AtlasDockTest, FollowsTheLatestOfQuickRuleChanges)
{
    ShowDock();
    ASSERT_TRUE(ShowsGeneration(1));
    // Seven changes in one go with no event loop between them, so the atlas gets no chance to
    // settle on one before the next.
    for (int Threshold = 6; Threshold <= 12; ++Threshold) Window->Rules()->Threshold()->setValue(Threshold);
    family::Rule Last = Spirals;
    Last.Threshold = 12;
    ASSERT_EQ(Window->Model().Rule(), Last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Atlas->Generation() >= 2; }, 10000));
    ASSERT_TRUE(Atlas->Layout().Current);
    EXPECT_EQ(Atlas->Layout().Rules[static_cast<std::size_t>(*Atlas->Layout().Current)], Last);
    // Centred on 12, the last value; had an earlier change won, the run would start lower.
    EXPECT_EQ(Atlas->Layout().XValues, (std::vector<int>{10, 11, 12, 13, 14}));
    const lab::AtlasThumbnail* Centre = Atlas->Thumbnails()[*Atlas->Layout().Current];
    const family::Grid Run = EngineRun(Last, 160, 120, Seed, static_cast<int>(Atlas->Generation()));
    // Row 60, column 80 of the grid is pixel (80, 60) of the picture. One cell is enough to catch
    // a picture left over from another rule, if the two differ there.
    const family::Rgb C = family::PaletteFor(Last)[Run.At(60, 80)];
    EXPECT_EQ(Centre->Picture().pixel(80, 60), qRgb(C.Red, C.Green, C.Blue));
}

TEST_F(AtlasDockTest, HidingStopsSteppingAndANewSeedRestarts)
{
    ShowDock();
    ASSERT_TRUE(ShowsGeneration(2));
    Dock->hide();
    EXPECT_FALSE(Atlas->Stepping());
    // Hiding stops further steps, but one already under way may still finish, so the generation is
    // noted after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Atlas->Busy(); }, 5000));
    const std::int64_t Stopped = Atlas->Generation();
    // Events are still processed during this wait, so a step that should not happen would have
    // time to show.
    QTest::qWait(300);
    EXPECT_EQ(Atlas->Generation(), Stopped);
    EXPECT_FALSE(Atlas->Busy());
    // A new random grid from another seed, while hidden: the atlas restarts from it once shown.
    QLineEdit* SeedEdit = nullptr;
    // The field has no pointer in the fixture, so it is found by the name a screen reader gives
    // it.
    for (QLineEdit* Edit : Window->findChildren<QLineEdit*>())
        if (Edit->accessibleName() == QStringLiteral("Seed")) SeedEdit = Edit;
    ASSERT_NE(SeedEdit, nullptr);
    SeedEdit->setText(QStringLiteral("12"));
    Window->NewRandom();
    ASSERT_EQ(Window->Model().Origin().Seed, std::optional<std::uint64_t>(12));
    // While hidden, the atlas keeps its old frame although the window's seed has changed.
    EXPECT_EQ(Atlas->Generation(), Stopped);
    Dock->show();
    // At least two generations were shown before, so a lower number can only come from a restart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Atlas->Generation() == 0 || Atlas->Generation() < Stopped; }, 5000));
    // Waits for a moment between steps before the generation and the picture are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Atlas->Busy(); }, 5000));
    const std::int64_t Now = Atlas->Generation();
    const lab::AtlasThumbnail* First = Atlas->Thumbnails().front();
    // Run from seed 12, so a picture that still came from seed 11 would be compared with other
    // cells.
    const family::Grid Run = EngineRun(First->Rule(), 160, 120, 12, static_cast<int>(Now));
    const family::Rgb C = family::PaletteFor(First->Rule())[Run.At(50, 70)];
    EXPECT_EQ(First->Picture().pixel(70, 50), qRgb(C.Red, C.Green, C.Blue));
}

} // namespace

// Its own main, because widgets need a QApplication that lives through all the tests. GoogleTest
// takes its flags out of the arguments before Qt sees them.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before the QApplication, which picks its platform when constructed. The last
    // argument, 0, keeps a platform already set in the environment, so the tests can also be run
    // on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
