// SPDX-License-Identifier: MIT
#include "report_watcher.h"
#include "toolkit/qt/formreader.h"
#include "toolkit/qt/forms.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Exercises the form toolkit from layout text to working window. The form tests have ReadForm
// build a layout string into a form that published its fields and handlers by name in its
// constructor, then send clicks and keys or read accessible names. Handlers leave their traces in
// plain counters on the form. The remaining tests run static helpers of TApplication through
// tables of cases and need no form.
class TTestForm : public TForm {
public:
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;

    int Clicks = 0;
    int Closes = 0;
    TCloseAction CloseWith = caHide;

    TTestForm() : TForm("TTestForm", "")
    {
        // Publishing ties a name in the layout to a member: reading the Label1 object sets this
        // pointer to the new control. The class has to match too, so a TButton called Label1 is
        // refused.
        PublishField("Label1", Label1);
        PublishField("Button1", Button1);
        PublishMethod("Button1Click", TNotifyEvent([this](TObject*) { ++Clicks; }));
        // Takes the place of Button1Click in the dispatch test, to show what becomes of an
        // exception that leaves a handler.
        PublishMethod("Boom", TNotifyEvent([](TObject*) { throw EConvertError("'abc' is not a valid integer value"); }));
        // The event type counts as well as the name: OnClose takes this handler but refuses
        // Button1Click, which is published as a TNotifyEvent.
        PublishMethod("FormClose", TCloseEvent([this](TObject*, TCloseAction& Action) {
                          ++Closes;
                          Action = CloseWith;
                      }));
    }
};

const std::string GoodLayout = R"(object TestForm: TTestForm
  Caption = 'Test'
  ClientWidth = 200
  ClientHeight = 100
  BorderStyle = bsSingle
  OnClose = FormClose
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = 'Label'
  end
  object Button1: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Caption = 'Go'
    OnClick = Button1Click
  end
end
)";

TEST(FormReader, BuildsControlsInOrderAndBindsFieldsAndHandlers)
{
    TTestForm Form;
    ReadForm(Form, "Test.dfm", GoodLayout);
    EXPECT_EQ(Form.Name, "TestForm");
    EXPECT_EQ(Form.Caption(), "Test");
    EXPECT_EQ(Form.ClientWidth(), 200);
    ASSERT_EQ(Form.Controls().size(), 2u);
    // The form's list follows the order of the layout text, and the published members point at the
    // same objects the list holds.
    EXPECT_EQ(Form.Controls()[0].get(), Form.Label1);
    EXPECT_EQ(Form.Controls()[1].get(), Form.Button1);
    EXPECT_EQ(Form.Button1->Caption(), "Go");
    EXPECT_EQ(Form.Button1->Width(), 75);
    Form.Show();
    QTest::mouseClick(Form.Button1->Widget(), Qt::LeftButton);
    EXPECT_EQ(Form.Clicks, 1);
}

struct TBadLayout {
    // Becomes part of the test's name through the generator at the end of the list, so it must be
    // unique there and hold only letters, digits and underscores.
    const char* Name;
    const char* Replace; // a line of the good layout
    const char* With;
    const char* Message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TBadLayout. Without it a failure would print the struct as raw bytes.
void PrintTo(const TBadLayout& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FormReaderRefuses : public ::testing::TestWithParam<TBadLayout> {};

TEST_P(FormReaderRefuses, NamingTheFileAndLine)
{
    std::string Text = GoodLayout;
    // Only the first match is replaced, so the fragment has to be long enough to hit the intended
    // line first. The indentation helps: four spaces before Caption skip the form's own caption.
    const std::size_t At = Text.find(GetParam().Replace);
    // Stops a case whose fragment is no longer in the layout; otherwise replace would throw on
    // npos.
    ASSERT_NE(At, std::string::npos);
    Text.replace(At, std::string(GetParam().Replace).size(), GetParam().With);
    TTestForm Form;
    try {
        ReadForm(Form, "Test.dfm", Text);
        FAIL() << "accepted";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormReaderRefuses,
    ::testing::Values(
        TBadLayout{"UnknownClass", "Button1: TButton", "Button1: TSpinButton", "Test.dfm(12): Class 'TSpinButton' not found"},
        TBadLayout{"UnknownProperty", "    Caption = 'Label'", "    Colour = 'Label'", "Test.dfm(10): Unknown property 'Colour'"},
        TBadLayout{"UnknownFormProperty", "  Caption = 'Test'", "  Menu = MainMenu1", "Test.dfm(2): Unknown property 'Menu'"},
        TBadLayout{"WrongValueKind", "    Width = 75", "    Width = '75'", "Test.dfm(15): Invalid value for property 'Width'"},
        TBadLayout{"UnknownSetMember", "  Caption = 'Test'", "  BorderIcons = [biSystemMenu, biHelp]",
                   "Test.dfm(2): Invalid value for property 'BorderIcons'"},
        TBadLayout{"UnknownValue", "  BorderStyle = bsSingle", "  BorderStyle = bsToolWindow",
                   "Test.dfm(5): Invalid value for property 'BorderStyle'"},
        TBadLayout{"UnknownHandler", "OnClick = Button1Click", "OnClick = Button2Click",
                   "Test.dfm(18): Method 'Button2Click' not found in TTestForm"},
        TBadLayout{"HandlerOfTheWrongKind", "OnClose = FormClose", "OnClose = Button1Click",
                   "Test.dfm(6): Close method 'Button1Click' not found in TTestForm"},
        TBadLayout{"UnpublishedComponent", "Label1: TLabel", "Label2: TLabel",
                   "Test.dfm(7): Field 'Label2' of class TLabel not found in TTestForm"},
        TBadLayout{"FieldOfAnotherClass", "Label1: TLabel", "Label1: TButton",
                   "Test.dfm(7): Field 'Label1' of class TButton not found in TTestForm"},
        TBadLayout{"DuplicateName", "Button1: TButton", "Label1: TLabel", "Test.dfm(12): A component named 'Label1' already exists"},
        TBadLayout{"WrongRootClass", "TestForm: TTestForm", "TestForm: TForm2",
                   "Test.dfm(1): Class 'TForm2' is not the form's class 'TTestForm'"},
        TBadLayout{"NestedControl", "    Caption = 'Label'\n", "    object Inner: TLabel\n    end\n",
                   "Test.dfm(10): A TLabel cannot hold other controls"},
        TBadLayout{"SyntaxError", "    Top = 8", "    Top 8", "Test.dfm(9): '=' expected"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FormReader, AFieldWithoutAComponentIsRefused)
{
    std::string Text = GoodLayout;
    const std::size_t From = Text.find("  object Label1");
    // Cuts the whole Label1 block, from its object line up to the one of Button1. The length is
    // worked out before anything is erased.
    Text.erase(From, Text.find("  object Button1") - From);
    TTestForm Form;
    try {
        ReadForm(Form, "Test.dfm", Text);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Test.dfm(1): Field 'Label1' has no component in the layout");
    }
}

TEST(Report, CompletesTheMessageWithAFullStop)
{
    struct TCase {
        const char* Message;
        const char* Text;
    };
    // The last character decides: after a letter, a question mark or a slash a full stop is added,
    // while a full stop, hyphen, closing bracket or space leaves the text alone. An empty message
    // stays empty. The Cyrillic case checks that a letter of more than one byte also counts as a
    // letter.
    for (const TCase& Case :
         {TCase{"'' is not a valid integer value", "'' is not a valid integer value."}, TCase{"Range check error", "Range check error."},
          TCase{"", ""}, TCase{"Done.", "Done."}, TCase{"Why?", "Why?."}, TCase{"Huh-", "Huh-"}, TCase{"(x)", "(x)"}, TCase{"a b ", "a b "},
          TCase{"Ошибка", "Ошибка."}, TCase{"100/", "100/."}})
        EXPECT_EQ(TApplication::ReportText(Case.Message), Case.Text) << Case.Message;
}

TEST(Report, TitleIsTheProgramFileName)
{
    // The directory is dropped and the name ends at its first dot, so My.Prog.exe gives My and the
    // dot in /a.b does not matter. A name in capitals keeps only the first one: ZORVELLA becomes
    // Zorvella.
    for (const auto& [File, Title] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/usr/bin/zorvella", "zorvella"}, {"/opt/x/ZORVELLA.EXE", "Zorvella"}, {"/a.b/My.Prog.exe", "My"}, {"prog", "prog"}})
        EXPECT_EQ(TApplication::TitleOf(File), Title);
    EXPECT_EQ(Application->Title(), "test_forms");
}

TEST(Dispatch, AnExceptionInAHandlerIsReportedAndTheLoopCarriesOn)
{
    std::string Text = GoodLayout;
    // 22 is the length of the text searched for, so exactly the old assignment is replaced.
    Text.replace(Text.find("OnClick = Button1Click"), 22, "OnClick = Boom");
    TTestForm Form;
    ReadForm(Form, "Test.dfm", Text);
    Form.Show();
    // Has to be in place before the click: the message box is modal, and the click does not return
    // until something has answered it.
    TReportWatcher Watcher;
    QTest::mouseClick(Form.Button1->Widget(), Qt::LeftButton);
    ASSERT_EQ(Watcher.Reports.size(), 1u);
    // Valid only until the second click appends another report, which may move the vector's
    // storage. The checks through this reference therefore come before that click.
    const TReport& Report = Watcher.Reports[0];
    EXPECT_EQ(Report.Title, "test_forms");
    EXPECT_EQ(Report.Text, "'abc' is not a valid integer value.");
    EXPECT_EQ(Report.Icon, QMessageBox::Critical);
    EXPECT_EQ(Report.Buttons, QMessageBox::Ok);
    EXPECT_TRUE(Report.ApplicationModal);
    EXPECT_FALSE(Report.StaysOnTop);
    // The window takes input again once the box is closed.
    QTest::mouseClick(Form.Button1->Widget(), Qt::LeftButton);
    EXPECT_EQ(Watcher.Reports.size(), 2u);
}

struct TKeyPress {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool AutoRepeat;
    int Clicks; // what the press gives
};

void PrintTo(const TKeyPress& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FocusedButton : public ::testing::TestWithParam<TKeyPress> {};

TEST_P(FocusedButton, TakesTheKeyAsAClickOrNot)
{
    TTestForm Form;
    ReadForm(Form, "Test.dfm", GoodLayout);
    Form.Show();
    QWidget* Button = Form.Button1->Widget();
    Button->setFocus(Qt::TabFocusReason);
    const TKeyPress& Case = GetParam();
    QTest::sendKeyEvent(QTest::KeyAction::Press, Button, Case.Key, QString(), Case.Modifiers);
    // Imitates a key held down: a second press marked as auto-repeat arrives before the release,
    // and the click count has to stay at 1.
    if (Case.AutoRepeat) {
        QKeyEvent Repeat(QEvent::KeyPress, Case.Key, Case.Modifiers, QString(), true);
        QApplication::sendEvent(Button, &Repeat);
    }
    QTest::sendKeyEvent(QTest::KeyAction::Release, Button, Case.Key, QString(), Case.Modifiers);
    EXPECT_EQ(Form.Clicks, Case.Clicks);
}

// Keypad Enter carries KeypadModifier and must still click, whereas Control with Return must not.
// A handler therefore cannot simply demand that no modifier is set.
INSTANTIATE_TEST_SUITE_P(Keys, FocusedButton,
                         ::testing::Values(TKeyPress{"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
                                           TKeyPress{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
                                           TKeyPress{"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
                                           TKeyPress{"ReturnHeldDownPressesOnce", Qt::Key_Return, Qt::NoModifier, true, 1},
                                           TKeyPress{"ControlReturnIsNoPress", Qt::Key_Return, Qt::ControlModifier, false, 0},
                                           TKeyPress{"OtherKeysAreNoPress", Qt::Key_A, Qt::NoModifier, false, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Publishes a field for every component in the labelled layout, since a component without a field,
// or a field without a component, makes ReadForm fail.
class TLabelledForm : public TForm {
public:
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;

    TLabelledForm() : TForm("TLabelledForm", "")
    {
        PublishField("Label1", Label1);
        PublishField("Label2", Label2);
        PublishField("Label3", Label3);
        PublishField("Edit1", Edit1);
        PublishField("Edit2", Edit2);
    }
};

// Two edit boxes, one with a label on its row and one whose label lies on another row; a third
// label, further left on the first row, is not the one that describes the box.
const std::string LabelledLayout = R"(object LabelledForm: TLabelledForm
  Caption = 'Labelled'
  ClientWidth = 300
  ClientHeight = 200
  object Label3: TLabel
    Left = 2
    Top = 12
    Caption = 'X'
  end
  object Label1: TLabel
    Left = 20
    Top = 12
    Caption = 'Threshold'
  end
  object Edit1: TEdit
    Left = 120
    Top = 8
    Width = 40
    Height = 21
  end
  object Label2: TLabel
    Left = 20
    Top = 100
    Caption = 'Elsewhere'
  end
  object Edit2: TEdit
    Left = 120
    Top = 40
    Width = 40
    Height = 21
  end
end
)";

QString AccessibleName(QObject* Object)
{
    QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Object);
    // The marker keeps a missing interface apart from an interface whose name is empty, which is
    // what the second edit box is expected to have.
    return Interface == nullptr ? QString("(none)") : Interface->text(QAccessible::Name);
}

TEST(Accessibility, AnEditBoxIsNamedByTheLabelOnItsRow)
{
    TLabelledForm Form;
    ReadForm(Form, "Labelled.dfm", LabelledLayout);
    // Called once the whole layout is read, when all labels and boxes exist whatever their order
    // in the text.
    Form.Loaded();
    // Edit1 covers heights 8 to 29, and both Label1 and Label3 start at 12. Label1, at 20 from the
    // left, is nearer to the box than Label3 at 2 and wins. Edit2 covers 40 to 61, so Label2 at
    // 100 is not on its row.
    EXPECT_EQ(AccessibleName(Form.Edit1->Widget()), "Threshold");
    EXPECT_EQ(AccessibleName(Form.Edit2->Widget()), "") << "no label on its row";
    EXPECT_EQ(Form.Label1->FocusControl(), Form.Edit1);
    EXPECT_EQ(Form.Label3->FocusControl(), nullptr);
    // The label is also the box's label for assistive technology, and keeps naming it.
    QAccessibleInterface* Box = QAccessible::queryAccessibleInterface(Form.Edit1->Widget());
    ASSERT_NE(Box, nullptr);
    const auto Labels = Box->relations(QAccessible::Label);
    ASSERT_EQ(Labels.size(), 1);
    EXPECT_EQ(Labels[0].first->object(), Form.Label1->Widget());
    // A name copied once from the label would still read Threshold after this.
    Form.Label1->SetCaption("Catalysis");
    EXPECT_EQ(AccessibleName(Form.Edit1->Widget()), "Catalysis");
    EXPECT_EQ(Form.Edit1->Left(), 120) << "the layout stays as it is";
}

TEST(Accessibility, TheFormIsAWindowNamedByItsCaption)
{
    TLabelledForm Form;
    ReadForm(Form, "Labelled.dfm", LabelledLayout);
    Form.Show();
    QAccessibleInterface* Window = QAccessible::queryAccessibleInterface(Form.Widget());
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->role(), QAccessible::Window);
    EXPECT_EQ(Window->text(QAccessible::Name), "Labelled");
}

TEST(Platform, AWaylandSessionRunsOnX11UnlessTheUserChoseOtherwise)
{
    struct TCase {
        const char* QtPlatform;
        const char* SessionType;
        const char* WaylandDisplay;
        const char* Chosen;
    };
    // An empty QT_QPA_PLATFORM counts as not set, but a filled one leaves the choice to the user
    // and gives an empty result. Otherwise either a session type of wayland or a non-empty
    // WAYLAND_DISPLAY is enough. In the resulting list Qt tries xcb first and wayland if that
    // fails.
    for (const TCase& Case : {TCase{nullptr, "wayland", "wayland-0", "xcb;wayland"}, TCase{nullptr, "wayland", nullptr, "xcb;wayland"},
                              TCase{nullptr, nullptr, "wayland-0", "xcb;wayland"}, TCase{"", "wayland", nullptr, "xcb;wayland"},
                              TCase{nullptr, "x11", "", ""}, TCase{nullptr, "tty", nullptr, ""}, TCase{nullptr, nullptr, nullptr, ""},
                              TCase{"wayland", "wayland", "wayland-0", ""}, TCase{"offscreen", nullptr, "wayland-0", ""}}) {
        // Stands in for the environment in the manner of getenv, with null for a variable that is
        // not set, so the cases neither depend on the real session nor change it.
        const auto Lookup = [&](const char* Name) -> const char* {
            const std::string Variable = Name;
            if (Variable == "QT_QPA_PLATFORM") return Case.QtPlatform;
            if (Variable == "XDG_SESSION_TYPE") return Case.SessionType;
            if (Variable == "WAYLAND_DISPLAY") return Case.WaylandDisplay;
            return nullptr;
        };
        // The failure text shows a dash for null, because a null character pointer must not be
        // streamed.
        EXPECT_EQ(TApplication::PlatformFor(Lookup), Case.Chosen)
            << (Case.QtPlatform ? Case.QtPlatform : "-") << " " << (Case.SessionType ? Case.SessionType : "-") << " "
            << (Case.WaylandDisplay ? Case.WaylandDisplay : "-");
    }
}

TEST(Close, CaNoneKeepsTheFormOpen)
{
    TTestForm Form;
    ReadForm(Form, "Test.dfm", GoodLayout);
    Form.Show();
    // FormClose copies this into its Action argument, which is how the handler turns the close
    // down.
    Form.CloseWith = caNone;
    Form.Close();
    // Shows that the handler was asked, so the form stayed open because of its answer and not
    // because Close did nothing.
    EXPECT_EQ(Form.Closes, 1);
    EXPECT_FALSE(Form.Closed());
    EXPECT_TRUE(Form.Widget()->isVisible());
}

} // namespace
