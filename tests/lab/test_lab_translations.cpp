// SPDX-License-Identifier: MIT
// The lab window's translations: every text of the window's sources translated in the committed
// files (lupdate run on the sources here, as the update does), and the window in Russian on Qt's
// offscreen platform with the same shortcuts as in English; the language chosen from the
// environment as a user sets it.

#include "family/named_rules.h"
#include "lab/window/lab_window.h"
#include "lab/window/rule_panel.h"
#include "lab/window/translations.h"
#include "lab_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::IsEmpty;

// One message of a .ts file.
struct Message {
    // The context is the class whose tr() call holds the text; together with the source and the
    // comment it tells messages apart.
    std::string Context;
    std::string Source;
    std::string Comment;
    bool Numerus = false;
    std::string Type; // the translation's type: unfinished, vanished, obsolete or none
    // One entry for an ordinary message, one for each plural form of a message with a count.
    std::vector<std::string> Forms;
    std::string Name() const { return Context + " \"" + Source + "\"" + (Comment.empty() ? "" : " (" + Comment + ")"); }
};

// Walks the XML once, front to back. A file that cannot be opened gives an empty list, so callers
// check for that first; malformed XML records a failure and still returns the messages read before
// it.
std::vector<Message> ReadTs(const std::string& Path)
{
    QFile File(QString::fromStdString(Path));
    if (!File.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader Xml(&File);
    std::vector<Message> Messages;
    std::string Context;
    while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        // A context's name comes before its messages, so the last name read belongs to each
        // message until the next one.
        if (Xml.name() == QLatin1String("name")) {
            Context = Xml.readElementText().toStdString();
        } else if (Xml.name() == QLatin1String("message")) {
            Message M;
            M.Context = Context;
            M.Numerus = Xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            // Visits the children of the message until its end tag. Each branch must consume its
            // whole element, by reading the text or skipping it; otherwise the loop would take the
            // child's end tag for the message's and stop early.
            while (Xml.readNextStartElement()) {
                if (Xml.name() == QLatin1String("source")) {
                    M.Source = Xml.readElementText().toStdString();
                } else if (Xml.name() == QLatin1String("comment")) {
                    M.Comment = Xml.readElementText().toStdString();
                } else if (Xml.name() == QLatin1String("translation")) {
                    // Empty for a finished translation. Read before the text, because the
                    // attributes belong to the start tag the reader stands on.
                    M.Type = Xml.attributes().value(QLatin1String("type")).toString().toStdString();
                    // A plural translation has no text of its own but a child element for each
                    // form, so the inner loop reads those up to the end of the translation.
                    if (M.Numerus) {
                        while (Xml.readNextStartElement()) M.Forms.push_back(Xml.readElementText().toStdString());
                    } else {
                        M.Forms.push_back(Xml.readElementText().toStdString());
                    }
                } else {
                    Xml.skipCurrentElement();
                }
            }
            Messages.push_back(M);
        }
    }
    if (Xml.hasError()) ADD_FAILURE() << Path << ": " << Xml.errorString().toStdString();
    return Messages;
}

// The placeholders %1 to %99 of a text, each once, and whether it has %n.
std::set<std::string> Placeholders(const std::string& Text)
{
    // A set, because a translation may put its placeholders in another order: "%2 of %1" matches
    // "%1 in %2".
    std::set<std::string> Found;
    const QRegularExpression Marker(QStringLiteral("%(\\d{1,2}|n)"));
    // Takes the whole match with its percent sign, so %1 and %12 stay distinct.
    for (auto It = Marker.globalMatch(QString::fromStdString(Text)); It.hasNext();) Found.insert(It.next().captured(0).toStdString());
    return Found;
}

// Whether the text marks an accelerator key: one & not doubled.
bool HasAccelerator(const std::string& Text)
{
    // Works on the bytes of UTF-8 text, which is sound because & and the space never occur inside
    // a multibyte character.
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '&') continue;
        if (I + 1 < Text.size() && Text[I + 1] == '&') {
            // Steps over the second & of a pair, which would otherwise be taken for a single one
            // on the next turn.
            ++I;
            continue;
        }
        // The first single & decides. At the end of the text or before a space it marks no key:
        // "Cut & Paste" gives false.
        return I + 1 < Text.size() && Text[I + 1] != ' ';
    }
    return false;
}

// One committed translation file and what to expect of it.
struct TsCase {
    const char* Name;
    const char* Path;
    // How many forms each text with a count must have in this language: three in Russian, two in
    // English.
    std::size_t PluralForms;
    // Set for English, whose file holds only the texts with a count; the others are shown as they
    // stand in the sources.
    bool PluralOnly;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of TsCase. It names
// the case in messages instead of dumping its bytes.
void PrintTo(const TsCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class LabTranslationFile : public ::testing::TestWithParam<TsCase> {};

// The committed file holds no entry whose text has left the sources.
TEST_P(LabTranslationFile, HoldsNoVanishedText)
{
    const std::vector<Message> Committed = ReadTs(GetParam().Path);
    // Without this a wrong path would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(Committed.empty()) << GetParam().Path;
    for (const Message& M : Committed)
        EXPECT_TRUE(M.Type != "vanished" && M.Type != "obsolete") << M.Name() << " is " << M.Type << " in " << GetParam().Path;
}

// lupdate over the sources as they are now, into a copy of the committed file: every text of the
// window is there, translated, with its placeholders and its accelerator, and nothing is left over.
TEST_P(LabTranslationFile, TranslatesEveryTextOfTheSources)
{
    // lupdate writes into the file it is given, so it works on a copy and the committed file stays
    // as it is.
    const labtest::Scratch Dir;
    const std::string Copy = Dir / std::filesystem::path(GetParam().Path).filename().string();
    std::filesystem::copy_file(GetParam().Path, Copy);
    QStringList Arguments{QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-I"), QStringLiteral(ZORVELLA_SOURCE_DIR)};
    if (GetParam().PluralOnly) Arguments << QStringLiteral("-pluralonly");
    // The @ makes lupdate read the names of the sources from a list file.
    Arguments << QStringLiteral("@" ZORVELLA_LAB_TRANSLATED_SOURCES) << QStringLiteral("-ts") << QString::fromStdString(Copy);
    QProcess Lupdate;
    Lupdate.start(QStringLiteral(ZORVELLA_LUPDATE), Arguments);
    // False on a timeout and also when lupdate could not be started.
    ASSERT_TRUE(Lupdate.waitForFinished(60000));
    const std::string Output = (Lupdate.readAllStandardOutput() + Lupdate.readAllStandardError()).toStdString();
    ASSERT_EQ(Lupdate.exitCode(), 0) << Output;

    const std::vector<Message> Messages = ReadTs(Copy);
    ASSERT_FALSE(Messages.empty()) << Output;
    // Faults are gathered and reported together, so one run lists all the texts that need work.
    std::vector<std::string> Faults;
    for (const Message& M : Messages) {
        // A finished message has no type. Any type left after the update is a fault: a new text
        // comes out as unfinished, one gone from the sources as vanished. Its forms are not worth
        // checking then.
        if (!M.Type.empty()) {
            Faults.push_back(M.Name() + ": " + M.Type +
                             (M.Type == "unfinished" ? ", run the update_translations target and translate it" : ""));
            continue;
        }
        if (M.Numerus && M.Forms.size() != GetParam().PluralForms)
            Faults.push_back(M.Name() + ": " + std::to_string(M.Forms.size()) + " plural forms, not " +
                             std::to_string(GetParam().PluralForms));
        if (M.Forms.empty()) Faults.push_back(M.Name() + ": no translation");
        for (const std::string& Form : M.Forms) {
            if (Form.empty()) Faults.push_back(M.Name() + ": an empty translation");
            // Each form is compared with the source by itself, so a plural form that leaves out %n
            // is a fault even if the other forms have it.
            if (Placeholders(Form) != Placeholders(M.Source)) Faults.push_back(M.Name() + ": placeholders differ in \"" + Form + "\"");
            if (HasAccelerator(Form) != HasAccelerator(M.Source))
                Faults.push_back(M.Name() + ": accelerator key differs in \"" + Form + "\"");
        }
    }
    EXPECT_THAT(Faults, IsEmpty());
    // The texts with a count are plural forms, in each file.
    EXPECT_TRUE(std::any_of(Messages.begin(), Messages.end(), [](const Message& M) { return M.Numerus; }));
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, LabTranslationFile,
                         ::testing::Values(TsCase{"Russian", ZORVELLA_LAB_TS_RU, 3, false},
                                           TsCase{"EnglishPlurals", ZORVELLA_LAB_TS_EN, 2, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The placeholders and accelerators the checks above look for, on texts of each kind.
TEST(LabTranslationChecks, FindPlaceholdersAndAccelerators)
{
    EXPECT_EQ(Placeholders("Exporting %n generations to %1"), (std::set<std::string>{"%n", "%1"}));
    // The first percent sign is followed by a space and is no placeholder, and %12 is not cut to
    // %1.
    EXPECT_EQ(Placeholders("100% of %12"), (std::set<std::string>{"%12"}));
    EXPECT_TRUE(HasAccelerator("Save R&LE..."));
    EXPECT_TRUE(HasAccelerator("Со&хранить"));
    EXPECT_FALSE(HasAccelerator("Black && White"));
    EXPECT_FALSE(HasAccelerator("Save Census CSV"));
}

// The language chosen from the environment, in a program of its own: the system's locale is read
// once, when a program starts.
struct LocaleCase {
    const char* Name;
    // Only these language variables are set for the probe; one not listed here is absent, not
    // inherited.
    std::vector<std::pair<const char*, const char*>> Environment;
    const char* Language; // the start of what InstallTranslations returns; "" for English
};

void PrintTo(const LocaleCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class LabLanguageFromEnvironment : public ::testing::TestWithParam<LocaleCase> {};

// Makes this test program act as the probe: main answers it by printing the language and leaving
// before any test runs.
const char* const PrintLanguage = "--print-language";

TEST_P(LabLanguageFromEnvironment, IsRussianOnlyWhereAskedFor)
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // The four variables that choose the language are cleared first, so the settings of whoever
    // runs the tests cannot decide the result.
    for (const char* Name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) Environment.remove(QString::fromLatin1(Name));
    for (const auto& [Name, Value] : GetParam().Environment) Environment.insert(QString::fromLatin1(Name), QString::fromLatin1(Value));
    QProcess Probe;
    Probe.setProcessEnvironment(Environment);
    // Starts this same executable again. Its path is known because main creates the application
    // object before running the tests.
    Probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(PrintLanguage)});
    ASSERT_TRUE(Probe.waitForFinished(30000));
    ASSERT_EQ(Probe.exitCode(), 0) << Probe.readAllStandardError().toStdString();
    const std::string Language = Probe.readAllStandardOutput().trimmed().toStdString();
    // English needs a comparison of its own, since each string starts with the empty one and
    // StartsWith would accept Russian too.
    if (*GetParam().Language == '\0')
        EXPECT_EQ(Language, "");
    else
        EXPECT_THAT(Language, ::testing::StartsWith(GetParam().Language));
}

// The cases cover the order of the variables: LC_ALL outranks LANG in both directions, and in the
// list "de:ru" Russian is taken because the lab has no German. German alone, the C locale and an
// empty environment all give English.
INSTANTIATE_TEST_SUITE_P(Cases, LabLanguageFromEnvironment,
                         ::testing::Values(LocaleCase{"Lang", {{"LANG", "ru_RU.UTF-8"}}, "ru"},
                                           LocaleCase{"LcAllOverLang", {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ru"},
                                           LocaleCase{"LanguageList", {{"LANGUAGE", "de:ru"}, {"LANG", "de_DE.UTF-8"}}, "ru"},
                                           LocaleCase{"LcAllEnglish", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, ""},
                                           LocaleCase{"English", {{"LANG", "en_GB.UTF-8"}}, ""},
                                           LocaleCase{"German", {{"LANG", "de_DE.UTF-8"}}, ""}, LocaleCase{"Posix", {{"LANG", "C"}}, ""},
                                           LocaleCase{"Unset", {}, ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The command line stays English, as the companion's does, whatever the language.
TEST(LabTranslations, HelpStaysEnglish)
{
    // Keeps the rest of the environment, which the program may need to start, and asks for Russian
    // in two ways.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    Environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
    QProcess Lab;
    Lab.setProcessEnvironment(Environment);
    Lab.start(QStringLiteral(ZORVELLA_LAB_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(Lab.waitForFinished(30000));
    EXPECT_EQ(Lab.exitCode(), 0);
    const std::string Help = Lab.readAllStandardOutput().toStdString();
    EXPECT_THAT(Help, ::testing::HasSubstr("Usage: zorvella-lab [options] [FILE]"));
    EXPECT_THAT(Help, ::testing::HasSubstr("a PNG picture or an RLE pattern to open"));
}

// Each action's shortcuts by its object name.
std::map<std::string, QList<QKeySequence>> Shortcuts(const QWidget& Window)
{
    std::map<std::string, QList<QKeySequence>> Keys;
    // Searches children at any depth. Actions are keyed by object name because their texts change
    // with the language; those without a name are left out.
    for (const QAction* A : Window.findChildren<QAction*>())
        if (!A->objectName().isEmpty()) Keys[A->objectName().toStdString()] = A->shortcuts();
    return Keys;
}

std::vector<std::string> MenuTitles(const QMainWindow& Window)
{
    std::vector<std::string> Titles;
    // The titles keep their & marks, so comparing them checks the accelerator keys too.
    for (const QAction* A : Window.menuBar()->actions()) Titles.push_back(A->text().toStdString());
    return Titles;
}

// Gives each test its own settings file and a window with known contents, and takes out the
// translators afterwards. A test installs its translations before calling MakeWindow, so the
// window is built in that language.
class LabWindowInRussian : public ::testing::Test {
protected:
    std::unique_ptr<lab::LabWindow> MakeWindow()
    {
        lab::ModelOptions Options;
        Options.Threads = 2;
        auto Window = std::make_unique<lab::LabWindow>(Settings, Options);
        Window->resize(1000, 700);
        Window->show();
        // Keys are sent to the window later, so it must be on screen first. This is EXPECT because
        // ASSERT returns nothing and cannot be used in a method that returns a window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        lab::StartRequest Request;
        // A fixed rule, size and seed, so the window starts from the same cells in each language.
        Request.Rule = family::RuleNamed("Cyclic Spirals");
        Request.Size = lab::GridSize{60, 40};
        Request.Seed = 5;
        Window->Start(Request);
        return Window;
    }
    // Translators back out, so that nothing after them sees Russian.
    static void RemoveTranslators()
    {
        // Finds the translators as children of the application object. The list is a copy, so
        // deleting them while going through it does no harm.
        for (QTranslator* T : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(T);
            delete T;
        }
    }
    // Runs even when an ASSERT has ended the test early, so a failure in Russian does not spread
    // to later tests.
    void TearDown() override { RemoveTranslators(); }
    // Null for an unknown name, and the tests use the result at once, so the names must match
    // those set in the window.
    static QAction* Action(const QWidget& Window, const char* Name) { return Window.findChild<QAction*>(QString::fromLatin1(Name)); }

    // Declared before Settings, which needs its path. Members are destroyed in reverse order, so
    // the settings can still write their file while the directory object exists.
    labtest::Scratch Dir;
    QSettings Settings{QString::fromStdString(Dir / "lab.ini"), QSettings::IniFormat};
};

TEST_F(LabWindowInRussian, ShowsRussianTextsWithTheEnglishShortcuts)
{
    // Collected before any translator is installed. The inner block destroys the English window
    // before the Russian one is made.
    std::map<std::string, QList<QKeySequence>> English;
    {
        const auto Window = MakeWindow();
        ASSERT_EQ(MenuTitles(*Window), (std::vector<std::string>{"&File", "&Edit", "&View", "&Run", "&Help"}));
        English = Shortcuts(*Window);
        Window->close();
    }
    ASSERT_THAT(lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("ru_RU"))).toStdString(),
                ::testing::StartsWith("ru"));
    const auto Window = MakeWindow();
    EXPECT_EQ(MenuTitles(*Window), (std::vector<std::string>{"&Файл", "&Правка", "&Вид", "&Моделирование", "&Справка"}));
    EXPECT_EQ(Action(*Window, "runAction")->text().toStdString(), "&Пуск");
    EXPECT_EQ(Action(*Window, "stepAction")->text().toStdString(), "&Шаг");
    EXPECT_EQ(Action(*Window, "savePngAction")->text().toStdString(), "&Сохранить PNG...");
    EXPECT_EQ(Window->findChild<QDockWidget*>(QStringLiteral("ruleDock"))->windowTitle().toStdString(), "Правило");
    EXPECT_EQ(Window->Rules()->Threshold()->accessibleName().toStdString(), "Порог");
    // Every action keeps its English keys.
    EXPECT_EQ(Shortcuts(*Window), English);

    // And they work: a step, undone with Undo naming it, then a run and a pause.
    QTest::keyClick(Window.get(), Qt::Key_N);
    // The step is finished outside the key press, so the test waits for the new generation and for
    // the window to stop being busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1 && !Window->Busy(); }, 5000));
    EXPECT_EQ(Action(*Window, "undoAction")->text().toStdString(), "&Отменить поколения");
    QTest::keyClick(Window.get(), Qt::Key_Z, Qt::ControlModifier);
    // Undo takes effect within the key press, so no wait is needed here.
    EXPECT_EQ(Window->Model().Generation(), 0);
    EXPECT_EQ(Action(*Window, "redoAction")->text().toStdString(), "&Повторить поколения");
    QTest::keyClick(Window.get(), Qt::Key_Space);
    EXPECT_TRUE(Window->Running());
    EXPECT_EQ(Action(*Window, "runAction")->text().toStdString(), "&Пауза");
    QTest::keyClick(Window.get(), Qt::Key_Space);
    EXPECT_FALSE(Window->Running());
    EXPECT_EQ(Action(*Window, "runAction")->text().toStdString(), "&Пуск");
    // Running turns false at once on a pause, but a computation may still be under way, so the
    // test lets it end before the window goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Busy(); }, 5000));
}

// At the window's first size the tool bar shows every button in either language, none hidden
// behind its extension arrow; the menu still names what Undo undoes.
TEST_F(LabWindowInRussian, TheToolBarFitsTheWindowInEitherLanguage)
{
    // English must come first: the Russian translators stay installed until TearDown.
    for (const bool Russian : {false, true}) {
        if (Russian) lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("ru_RU")));
        const auto Window = MakeWindow();
        Window->resize(1100, 780);
        auto* Bar = Window->findChild<QToolBar*>(QStringLiteral("runToolBar"));
        ASSERT_NE(Bar, nullptr);
        // The resize is carried out through events, so the bar's width means nothing until the
        // window has reached its new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Bar->width() > 0 && Window->width() == 1100; }, 2000));
        QTest::qWait(50);
        // The name Qt itself gives to the extension button. The button may be absent or merely
        // hidden, and in both cases all of the bar fits.
        const auto* More = Bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(More == nullptr || !More->isVisible())
            << (Russian ? "Russian" : "English") << ": the bar needs " << Bar->sizeHint().width() << " pixels of " << Bar->width();
        QTest::keyClick(Window.get(), Qt::Key_N);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1 && !Window->Busy(); }, 5000));
        EXPECT_EQ(Action(*Window, "undoAction")->text().toStdString(), Russian ? "&Отменить поколения" : "&Undo Generations");
        // Tool buttons show the icon text, so the short word here keeps the bar from growing with
        // the name of the edit to undo.
        EXPECT_EQ(Action(*Window, "undoAction")->iconText().toStdString(), Russian ? "Отменить" : "Undo");
        Window->close();
    }
}

TEST_F(LabWindowInRussian, FramesTheEnginesMessagesAndCountsInPluralForms)
{
    lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("ru_RU")));
    const auto Window = MakeWindow();
    // The engine's own message stays English, in a Russian sentence.
    labtest::WriteBytes(Dir / "bad.png", "not a picture");
    EXPECT_FALSE(Window->OpenFile(QString::fromStdString(Dir / "bad.png")));
    // Only the start is the window's own sentence; the engine's message follows it unchanged.
    EXPECT_THAT(Window->LastError().toStdString(), ::testing::StartsWith("Не удалось открыть файл: "));
    EXPECT_THAT(Window->LastError().toStdString(), ::testing::HasSubstr("is not a PNG file or an RLE pattern"));
    // One, few and many.
    EXPECT_EQ(lab::LabWindow::tr("%n generations/s", nullptr, 1).toStdString(), "1 поколение/с");
    // The form for few: the last digit is 2 to 4 and the number does not end in 12 to 14.
    EXPECT_EQ(lab::LabWindow::tr("%n generations/s", nullptr, 3).toStdString(), "3 поколения/с");
    // Ends in 1 but takes the form for many, because numbers ending in 11 are an exception.
    EXPECT_EQ(lab::LabWindow::tr("%n generations/s", nullptr, 11).toStdString(), "11 поколений/с");
    // Back to the form for one: 21 ends in 1 and not in 11. A rule that only asked whether the
    // count is 1 would fail here.
    EXPECT_EQ(lab::LabWindow::tr("%n generations/s", nullptr, 21).toStdString(), "21 поколение/с");
    // The rule panel's description of a named rule; the rule's name itself stays.
    QComboBox* Names = Window->Rules()->Names();
    const int Index = Names->findText(QStringLiteral("Cyclic Spirals"));
    // Rules out both -1, for a name not found, and the first entry of the list.
    ASSERT_GT(Index, 0);
    EXPECT_THAT(Names->itemData(Index, Qt::ToolTipRole).toString().toStdString(), ::testing::StartsWith("Восемь состояний"));
}

// Qt's own translations, as Debian's qt6-translations-l10n installs them (qtbase_ru.qm), here a
// small one made for the test: used for Qt's standard buttons when there, and not needed.
TEST_F(LabWindowInRussian, TakesQtsOwnTranslationsWhenInstalled)
{
    // Stands in for the directory of Qt's own translations, so the result does not depend on what
    // the machine has installed.
    const labtest::Scratch Qt;
    // The context and source must be exactly those under which Qt looks up the text of its OK
    // button, or the entry would never be used.
    labtest::WriteBytes(Qt / "qtbase_ru.ts", R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context><name>QPlatformTheme</name>
<message><source>OK</source><translation>Ладно</translation></message>
</context>
</TS>
)");
    QProcess Lrelease;
    // With no output name given, lrelease writes qtbase_ru.qm next to the source, which is the
    // file used below.
    Lrelease.start(QStringLiteral(ZORVELLA_LRELEASE), {QString::fromStdString(Qt / "qtbase_ru.ts")});
    ASSERT_TRUE(Lrelease.waitForFinished(30000));
    ASSERT_EQ(Lrelease.exitCode(), 0) << Lrelease.readAllStandardError().toStdString();
    const labtest::Scratch Empty;
    // Builds a new box on each call, so the button's text comes from the translators installed at
    // that moment. The box is never shown.
    const auto OkText = [] {
        QMessageBox Box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("t"), QMessageBox::Ok);
        return Box.button(QMessageBox::Ok)->text().toStdString();
    };

    // Without them the lab is Russian and Qt's buttons English.
    ASSERT_THAT(
        lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("ru_RU")), QString::fromStdString(Empty.Path()))
            .toStdString(),
        ::testing::StartsWith("ru"));
    EXPECT_EQ(OkText(), "OK");
    EXPECT_EQ(lab::LabWindow::tr("&File").toStdString(), "&Файл");
    // Starts the next part without translators, so the Russian button there can only come from the
    // second call.
    RemoveTranslators();
    ASSERT_THAT(lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("ru_RU")), QString::fromStdString(Qt.Path()))
                    .toStdString(),
                ::testing::StartsWith("ru"));
    EXPECT_EQ(OkText(), "Ладно");
    EXPECT_EQ(lab::LabWindow::tr("&File").toStdString(), "&Файл");
    RemoveTranslators();
    // Not for a language the lab has no translation of.
    labtest::WriteBytes(Qt / "qtbase_de.qm", labtest::ReadBytes(Qt / "qtbase_ru.qm"));
    // The file under the German name holds the Russian entry, so if it were loaded the button
    // would read "Ладно" and not "OK".
    EXPECT_EQ(lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("de_DE")), QString::fromStdString(Qt.Path()))
                  .toStdString(),
              "");
    EXPECT_EQ(OkText(), "OK");
}

TEST_F(LabWindowInRussian, EnglishCountsHaveTheirSingular)
{
    // The result is empty for English, yet the plural forms must be in place: the source text
    // alone would give "1 generations/s" for a count of 1.
    EXPECT_EQ(lab::InstallTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("en_US"))).toStdString(), "");
    EXPECT_EQ(lab::LabWindow::tr("%n generations/s", nullptr, 1).toStdString(), "1 generation/s");
    EXPECT_EQ(lab::LabWindow::tr("%n generations/s", nullptr, 2).toStdString(), "2 generations/s");
    const auto Window = MakeWindow();
    EXPECT_EQ(MenuTitles(*Window), (std::vector<std::string>{"&File", "&Edit", "&View", "&Run", "&Help"}));
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before GoogleTest and the window system are set up, so the probe prints one line and
    // does nothing else. The line is empty for English.
    if (argc == 2 && std::string(argv[1]) == PrintLanguage) {
        // An application without a window is enough to load translations, so the probe needs no
        // display.
        const QCoreApplication App(argc, argv);
        std::printf("%s\n", lab::InstallTranslations(*QCoreApplication::instance(), QLocale::system()).toStdString().c_str());
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before QApplication, which reads the variable when it is created. The final 0
    // keeps a platform that is already set, so the tests can also be watched on a real screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
