// SPDX-License-Identifier: MIT
// zorvella-lab [FILE] [--rule RULE] [--size WxH] [--seed S]: the lab window, started as asked.

#include "lab/model/lab_model.h"
#include "lab/model/lab_options.h"
#include "lab/window/lab_window.h"
#include "lab/window/translations.h"
#include "toolkit/qt/application_start.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include <cstdio>
#include <memory>

#ifndef ZORVELLA_VERSION
#error "ZORVELLA_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace {

// Builds a start request from the command line, then opens the window with it. The arguments are
// checked first: what cannot be honoured leaves through Refuse, as a message on stderr and exit
// status 2, while help and version answer on stdout with 0. Only a request that passed these
// checks gets as far as StartApplication, and the window receives it after it is shown.
int Refuse(const std::string& Message)
{
    std::fprintf(stderr, "zorvella-lab: %s\n", Message.c_str());
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // The command line is read before the application connects to a display, so that --help,
    // --version and a bad option need none. Its texts stay English in every language, as those of
    // zorvella-render do: they are read next to the companion's and its manual page.
    QStringList Arguments;
    // parse takes the first entry for the program's name and skips it, so argv[0] has to be in the
    // list too.
    for (int I = 0; I < argc; ++I) Arguments.push_back(QString::fromLocal8Bit(argv[I]));
    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral("The whole family of cyclic cellular automata, live."));
    const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this and stop"));
    const QCommandLineOption VersionOption(QStringLiteral("version"), QStringLiteral("show the version and stop"));
    Parser.addOption(HelpOption);
    Parser.addOption(VersionOption);
    const QCommandLineOption RuleOption(QStringLiteral("rule"),
                                        QStringLiteral("R/T/C/NM or R/T/C/NN, optionally /exact, or a rule's name, e.g. 'Cyclic Spirals'"),
                                        QStringLiteral("RULE"));
    const QCommandLineOption SizeOption(QStringLiteral("size"), QStringLiteral("a torus of W x H cells, 1 to 16384 each"),
                                        QStringLiteral("WxH"));
    const QCommandLineOption SeedOption(
        QStringLiteral("seed"), QStringLiteral("start from random states drawn from seed S, as zorvella-render does"), QStringLiteral("S"));
    Parser.addOption(RuleOption);
    Parser.addOption(SizeOption);
    Parser.addOption(SeedOption);
    Parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a PNG picture or an RLE pattern to open"),
                                 QStringLiteral("[FILE]"));
    // parse only reports an error, where process would print it and exit by itself. It comes
    // before the help and version checks, so --help next to an unknown option is refused.
    if (!Parser.parse(Arguments)) return Refuse(Parser.errorText().toStdString());
    if (Parser.isSet(HelpOption)) {
        // helpText takes the program's name from the application object; none exists yet, so it
        // leaves this placeholder to be filled in here.
        std::fputs(Parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("zorvella-lab")).toLocal8Bit().constData(),
                   stdout);
        return 0;
    }
    if (Parser.isSet(VersionOption)) {
        std::printf("zorvella-lab %s\n", ZORVELLA_VERSION);
        return 0;
    }

    lab::StartRequest Request;
    try {
        // An option not given leaves its field as StartRequest made it. A LabError thrown for a
        // bad value supplies the text of the refusal.
        if (Parser.isSet(RuleOption)) Request.Rule = lab::ParseRuleOption(Parser.value(RuleOption).toStdString());
        if (Parser.isSet(SizeOption)) Request.Size = lab::ParseSizeOption(Parser.value(SizeOption).toStdString());
        if (Parser.isSet(SeedOption)) Request.Seed = lab::ParseSeedOption(Parser.value(SeedOption).toStdString());
    } catch (const lab::LabError& Error) {
        return Refuse(Error.what());
    }
    const QStringList Files = Parser.positionalArguments();
    if (Files.size() > 1) return Refuse("unexpected argument " + lab::QuotedText(Files[1].toStdString()));
    if (!Files.isEmpty()) {
        // A file excludes both options, but --rule is still accepted beside it.
        if (Request.Seed) return Refuse("--seed and FILE exclude each other: a run starts from one or the other");
        if (Request.Size) return Refuse("--size and FILE exclude each other: the size is the file's");
        Request.File = Files.front();
    }

    const std::unique_ptr<QApplication> App = StartApplication(argc, argv, "zorvella-lab");
    // The default QSettings constructor below finds its store by these names, so they must be set
    // before it runs.
    QApplication::setOrganizationName(QStringLiteral("zorvella"));
    QApplication::setApplicationName(QStringLiteral("zorvella-lab"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVELLA_VERSION));
    // The window in the system's language: LANGUAGE, LC_ALL, LC_MESSAGES or LANG.
    lab::InstallTranslations(*App, QLocale::system());
    QSettings Settings;
    // Locals are destroyed in reverse order: the window first, then the settings it was given,
    // then the application, which has to outlive the widgets.
    lab::LabWindow Window(Settings);
    Window.show();
    Window.Start(Request);
    return QApplication::exec();
}
