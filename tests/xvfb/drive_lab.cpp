// SPDX-License-Identifier: MIT
// zorvella-lab, the built program, in a real X window framed by a window manager, driven from
// outside as a user drives it: keys to run, pause and step, the wheel to zoom, a drag to pan, a
// click to pick a state and another to draw with it, Ctrl+S and Qt's own file dialog to save, Ctrl+Q
// to quit. The saved pictures say what the program did: their generation, their cells. Then the
// program again, opening the last picture, saves it again byte for byte. In English and in
// Russian, chosen by LANG: the real program's own choice of its language.
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "formats/start_file.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const Title = "Zorvella Lab";
const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");
// A wide grid: the view, fitted to its width, leaves room above and below for zooming in.
constexpr int GridWidth = 96;
constexpr int GridHeight = 32;

std::string Bytes(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

struct Saved {
    std::int64_t Generation = -1;
    family::Grid Cells;
};

Saved Read(const fs::path& Path)
{
    TStartFile File(Path);
    Saved S{File.Generation().value_or(-1), File.Cells(File.Rule().value_or(Spirals))};
    return S;
}

family::Grid Stepped(const family::Grid& G)
{
    family::Grid Next(G.Width(), G.Height());
    family::Engine(Spirals, {1}).Step(G, Next);
    return Next;
}

// The language the program is started in, from LANG as a user sets it, and the title its Save PNG
// dialog has then: the keys and the files are the same in each.
struct Language {
    const char* Name;
    const char* Lang;
    const char* SaveTitle;
};

void PrintTo(const Language& L, std::ostream* Out)
{
    *Out << L.Name;
}

class LabProgram : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override
    {
        std::string Template = (fs::temp_directory_path() / "drive-lab-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Dir = Template;
        const std::vector<family::Rgb> Colours = family::PaletteFor(Spirals);
        for (std::size_t I = 0; I < Colours.size(); ++I)
            States[(Colours[I].Red << 16) | (Colours[I].Green << 8) | Colours[I].Blue] = static_cast<int>(I);
    }
    void TearDown() override
    {
        std::error_code Ignored;
        fs::remove_all(Dir, Ignored);
    }

    // The program in the language asked for, whatever this machine's, with settings of its own, no
    // platform theme (Qt's own file dialog) and no window from an earlier run. The settings'
    // folder begins with a letter no saved file does, so that the file dialog's completion of a
    // typed name offers nothing at its end.
    std::unique_ptr<TChildProgram> Start(const std::vector<std::string>& Arguments)
    {
        EXPECT_FALSE(X.WaitForWindow(Title, 0).has_value()) << "a window of an earlier run is still up";
        auto Program = std::make_unique<TChildProgram>(
            ZORVELLA_LAB_PROGRAM,
            TChildProgram::TEnvironment{{"QT_QPA_PLATFORM", "xcb"}, {"LANG", GetParam().Lang}, {"XDG_CONFIG_HOME", (Dir / "xdg").string()}},
            std::vector<std::string>{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE"}, Arguments);
        EXPECT_TRUE(Program->Started());
        return Program;
    }

    // Waits for the window, framed by the window manager and given the keyboard.
    ::testing::AssertionResult Arrives()
    {
        const auto Found = X.WaitForWindow(Title, 30000);
        if (!Found) return ::testing::AssertionFailure() << "the window did not appear";
        Window = *Found;
        if (!WaitUntil([&] { return X.FrameExtents(Window).Top > 0; }, 10000))
            return ::testing::AssertionFailure() << "the window manager put no frame round the window";
        if (!WaitUntil([&] { return X.HasFocus(Window); }, 10000)) return ::testing::AssertionFailure() << "the window has no focus";
        // The first paint shows the whole grid, fitted to the view.
        if (!WaitUntil(
                [&] {
                    const auto G = FindGrid();
                    return G && std::abs(G->Width * GridHeight - G->Height * GridWidth) <= 2 * GridWidth;
                },
                20000))
            return ::testing::AssertionFailure() << "the grid was not shown";
        return ::testing::AssertionSuccess();
    }

    TRect Client() { return X.Geometry(Window); }
    std::optional<int> StateOf(std::uint32_t Pixel) const
    {
        const auto It = States.find(Pixel);
        return It == States.end() ? std::nullopt : std::optional<int>(It->second);
    }

    // The grid on the screen: the largest area of touching pixels in the states' colours. The
    // palette's swatches and the census plot's lines are much smaller.
    std::optional<TRect> FindGrid()
    {
        const TRect C = Client();
        const TScreenshot Shot = X.Grab(C);
        std::vector<char> Seen(Shot.Pixels.size(), 0);
        std::optional<TRect> Best;
        long BestCount = 0;
        for (int Y = 0; Y < Shot.Height; ++Y)
            for (int X0 = 0; X0 < Shot.Width; ++X0) {
                const std::size_t I = static_cast<std::size_t>(Y) * Shot.Width + X0;
                if (Seen[I] || !StateOf(Shot.Pixels[I])) continue;
                std::queue<std::pair<int, int>> Todo;
                Todo.emplace(X0, Y);
                Seen[I] = 1;
                long Count = 0;
                int L = X0, R = X0, T = Y, B = Y;
                while (!Todo.empty()) {
                    const auto [PX, PY] = Todo.front();
                    Todo.pop();
                    ++Count;
                    L = std::min(L, PX), R = std::max(R, PX), T = std::min(T, PY), B = std::max(B, PY);
                    for (const auto& [DX, DY] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                        const int NX = PX + DX, NY = PY + DY;
                        if (NX < 0 || NY < 0 || NX >= Shot.Width || NY >= Shot.Height) continue;
                        const std::size_t J = static_cast<std::size_t>(NY) * Shot.Width + NX;
                        if (Seen[J] || !StateOf(Shot.Pixels[J])) continue;
                        Seen[J] = 1;
                        Todo.emplace(NX, NY);
                    }
                }
                if (Count > BestCount) {
                    BestCount = Count;
                    Best = TRect{C.Left + L, C.Top + T, R - L + 1, B - T + 1};
                }
            }
        return Best;
    }

    // Whether the whole grid on the screen, fitted to the view, shows these cells.
    ::testing::AssertionResult Shows(const family::Grid& Cells)
    {
        const auto G = FindGrid();
        if (!G) return ::testing::AssertionFailure() << "no grid on the screen";
        const TScreenshot Shot = X.Grab(*G);
        for (int Row = 0; Row < Cells.Height(); ++Row)
            for (int Column = 0; Column < Cells.Width(); ++Column) {
                const int PX = static_cast<int>((Column + 0.5) * G->Width / Cells.Width());
                const int PY = static_cast<int>((Row + 0.5) * G->Height / Cells.Height());
                if (StateOf(Shot.At(PX, PY)) != static_cast<int>(Cells.At(Row, Column)))
                    return ::testing::AssertionFailure() << "cell " << Row << "," << Column << " is not shown in its state";
            }
        return ::testing::AssertionSuccess();
    }

    // A point well inside a block of one colour in Area: one cell, whatever the zoom.
    std::optional<std::pair<int, int>> InsideABlock(const TRect& Area, const std::function<bool(std::uint32_t)>& Wanted)
    {
        const TScreenshot Shot = X.Grab(Area);
        constexpr int Margin = 3;
        for (int Y = Margin; Y < Shot.Height - Margin; Y += 2)
            for (int X0 = Margin; X0 < Shot.Width - Margin; X0 += 2) {
                const std::uint32_t P = Shot.At(X0, Y);
                if (!StateOf(P) || !Wanted(P)) continue;
                bool Solid = true;
                for (int DY = -Margin; DY <= Margin && Solid; ++DY)
                    for (int DX = -Margin; DX <= Margin && Solid; ++DX) Solid = Shot.At(X0 + DX, Y + DY) == P;
                if (Solid) return std::pair{Area.Left + X0, Area.Top + Y};
            }
        return std::nullopt;
    }

    // The window but for the grid and the status bar, whose figures change every second: the
    // tool bar shows the tool chosen, the palette the state.
    TScreenshot Surroundings(const TRect& Grid)
    {
        const TRect C = Client();
        TScreenshot Shot = X.Grab({C.Left, C.Top, C.Width, C.Height - 40});
        for (int Y = std::max(0, Grid.Top - C.Top); Y < std::min(Shot.Height, Grid.Top - C.Top + Grid.Height); ++Y)
            for (int X0 = std::max(0, Grid.Left - C.Left); X0 < std::min(Shot.Width, Grid.Left - C.Left + Grid.Width); ++X0)
                Shot.Pixels[static_cast<std::size_t>(Y) * Shot.Width + X0] = 0;
        return Shot;
    }
    // Does Act and waits until the window shows it outside the grid: a key and a click are then
    // taken one after the other, as a person would wait to see the first.
    bool ShownAround(const TRect& Grid, const std::function<void()>& Act)
    {
        const TScreenshot Before = Surroundings(Grid);
        Act();
        return WaitUntil([&] { return Surroundings(Grid) != Before; }, 10000);
    }

    // Ctrl+S, the path typed into Qt's file dialog, Enter; the file once it is in place.
    ::testing::AssertionResult SaveAs(const fs::path& Path)
    {
        X.PressKeys({"Control_L", "s"});
        const auto Dialog = X.WaitForWindow(GetParam().SaveTitle, 20000);
        if (!Dialog) return ::testing::AssertionFailure() << "no dialog " << GetParam().SaveTitle;
        if (!WaitUntil([&] { return X.HasFocus(*Dialog); }, 10000)) return ::testing::AssertionFailure() << "the dialog has no focus";
        // The name field has the focus, with a name proposed: replaced by the whole path.
        X.PressKeys({"Control_L", "a"});
        X.TypeText(Path.string());
        X.PressKey("Return");
        if (!WaitUntil([&] { return fs::exists(Path); }, 20000)) return ::testing::AssertionFailure() << Path << " was not saved";
        if (!WaitUntil([&] { return !X.WaitForWindow(GetParam().SaveTitle, 0) && X.HasFocus(Window); }, 10000))
            return ::testing::AssertionFailure() << "the dialog did not go, or the window did not get the focus back";
        return ::testing::AssertionSuccess();
    }

    TX11Session X;
    fs::path Dir;
    std::map<std::uint32_t, int> States;
    TWindowId Window = 0;
};

TEST_P(LabProgram, RunsStepsZoomsPansDrawsSavesAndReopensWhatItSaved)
{
    auto Program =
        Start({"--rule", "Cyclic Spirals", "--size", std::to_string(GridWidth) + "x" + std::to_string(GridHeight), "--seed", "11"});
    ASSERT_TRUE(Arrives());
    const TRect GridAtStart = *FindGrid();

    // Space runs, Space pauses: the grid changes, then keeps still.
    const TScreenshot Before = X.Grab(GridAtStart);
    X.PressKey("space");
    ASSERT_TRUE(WaitUntil([&] { return X.Grab(GridAtStart) != Before; }, 20000)) << "the run did not show";
    X.PressKey("space");
    ASSERT_TRUE(X.GrabWhenStill(GridAtStart, 500, 20000).has_value()) << "the run went on after the pause";
    ASSERT_TRUE(SaveAs(Dir / "a.png"));
    const Saved A = Read(Dir / "a.png");
    ASSERT_GE(A.Generation, 1) << "the run ran no generation";
    EXPECT_TRUE(Shows(A.Cells));

    // N and Right step one generation each, shown before it is saved.
    const auto Steps = [&](const std::string& Key) {
        const TScreenshot Now = X.Grab(GridAtStart);
        X.PressKey(Key);
        return WaitUntil([&] { return X.Grab(GridAtStart) != Now; }, 10000);
    };
    ASSERT_TRUE(Steps("n")) << "N did not step";
    ASSERT_TRUE(SaveAs(Dir / "b.png"));
    const Saved B = Read(Dir / "b.png");
    EXPECT_EQ(B.Generation, A.Generation + 1);
    EXPECT_TRUE(B.Cells == Stepped(A.Cells));
    ASSERT_TRUE(Steps("Right")) << "Right did not step";
    ASSERT_TRUE(SaveAs(Dir / "c.png"));
    const Saved C = Read(Dir / "c.png");
    EXPECT_EQ(C.Generation, B.Generation + 1);
    EXPECT_TRUE(C.Cells == Stepped(B.Cells));
    EXPECT_TRUE(Shows(C.Cells));

    // The wheel zooms in about the pointer: the grid grows into the room above and below it, and
    // the colour under the pointer stays.
    const auto Centre = InsideABlock({GridAtStart.Left + GridAtStart.Width / 2 - 40, GridAtStart.Top + GridAtStart.Height / 2 - 30, 80, 60},
                                     [](std::uint32_t) { return true; });
    ASSERT_TRUE(Centre.has_value());
    const auto [CentreX, CentreY] = *Centre;
    const std::uint32_t UnderPointer = X.Grab({CentreX, CentreY, 1, 1}).At(0, 0);
    X.Wheel(CentreX, CentreY, 1);
    ASSERT_TRUE(WaitUntil([&] { return FindGrid() && FindGrid()->Height > GridAtStart.Height + 2; }, 10000)) << "the wheel did not zoom";
    EXPECT_EQ(X.Grab({CentreX, CentreY, 1, 1}).At(0, 0), UnderPointer);

    // A drag with the right button pans: what was at a point is then that far away.
    constexpr int PanX = -50, PanY = 20;
    const TRect Patch{CentreX - 20, CentreY - 10, 40, 20};
    const TScreenshot Unpanned = X.Grab(Patch);
    X.Drag(3, CentreX, CentreY, CentreX + PanX, CentreY + PanY);
    const TRect Moved{Patch.Left + PanX, Patch.Top + PanY, Patch.Width, Patch.Height};
    EXPECT_TRUE(WaitUntil([&] { return X.Grab(Moved) == Unpanned; }, 10000)) << "the view did not follow the drag";

    // A state picked from one cell (the Pick tool, K) and drawn into another of another state
    // (the Draw tool, D).
    const auto Grid = FindGrid();
    ASSERT_TRUE(Grid.has_value());
    // The Draw tool starts with state 1: another one, so that picking it shows.
    const auto From = InsideABlock(*Grid, [&](std::uint32_t P) { return StateOf(P) != 1; });
    ASSERT_TRUE(From.has_value());
    const std::uint32_t Chosen = X.Grab({From->first, From->second, 1, 1}).At(0, 0);
    const auto To = InsideABlock(*Grid, [&](std::uint32_t P) { return P != Chosen; });
    ASSERT_TRUE(To.has_value());
    const int Was = *StateOf(X.Grab({To->first, To->second, 1, 1}).At(0, 0));
    ASSERT_TRUE(ShownAround(*Grid, [&] { X.PressKey("k"); })) << "K chose no tool";
    ASSERT_TRUE(ShownAround(*Grid, [&] { X.Click(From->first, From->second); })) << "the click picked no state";
    ASSERT_TRUE(ShownAround(*Grid, [&] { X.PressKey("d"); })) << "D chose no tool";
    X.Click(To->first, To->second);
    ASSERT_TRUE(WaitUntil([&] { return X.Grab({To->first, To->second, 1, 1}).At(0, 0) == Chosen; }, 10000)) << "the click drew nothing";
    ASSERT_TRUE(SaveAs(Dir / "d.png"));
    const Saved D = Read(Dir / "d.png");
    EXPECT_EQ(D.Generation, C.Generation);
    int Changed = 0;
    for (int Row = 0; Row < GridHeight; ++Row)
        for (int Column = 0; Column < GridWidth; ++Column)
            if (D.Cells.At(Row, Column) != C.Cells.At(Row, Column)) {
                ++Changed;
                EXPECT_EQ(D.Cells.At(Row, Column), *StateOf(Chosen));
                EXPECT_EQ(C.Cells.At(Row, Column), Was);
            }
    EXPECT_EQ(Changed, 1) << "one click, one cell";

    X.PressKeys({"Control_L", "q"});
    EXPECT_EQ(Program->WaitForExit(20000), 0);
    ASSERT_TRUE(WaitUntil([&] { return !X.WaitForWindow(Title, 0); }, 10000));

    // Again, from the saved picture: the same picture shown and saved, byte for byte.
    Program = Start({(Dir / "d.png").string()});
    ASSERT_TRUE(Arrives());
    EXPECT_TRUE(Shows(D.Cells));
    ASSERT_TRUE(SaveAs(Dir / "e.png"));
    EXPECT_EQ(Bytes(Dir / "e.png"), Bytes(Dir / "d.png"));
    X.PressKeys({"Control_L", "q"});
    EXPECT_EQ(Program->WaitForExit(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, LabProgram,
                         ::testing::Values(Language{"English", "C.UTF-8", "Save PNG"}, Language{"Russian", "ru_RU.UTF-8", "Сохранить PNG"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
