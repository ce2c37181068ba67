// SPDX-License-Identifier: MIT
#include "toolkit/qt/application_start.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Creates the QApplication while Qt's messages are held back, so that a failed start prints one
// short line. StartApplication installs HoldStartMessage before the constructor runs;
// ReleaseStartMessages then restores the earlier handler and replays what was collected. A fatal
// message never gets that far, because the holding handler ends the process with code 1.
struct THeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};

std::vector<THeldMessage> HeldMessages;
QtMessageHandler HandlerBeforeStart = nullptr;
const char* StartingProgram = "";

void HoldStartMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Type == QtFatalMsg) {
        // The first message says what failed ("could not connect to display"); the fatal one
        // only that no platform started.
        const QString Why = (HeldMessages.empty() ? Text.section(QLatin1Char('\n'), 0, 0) : HeldMessages.front().Text).trimmed();
        std::fprintf(stderr, "%s: cannot open a window: %s\n", StartingProgram, Why.toLocal8Bit().constData());
        // _Exit runs no destructors or exit handlers and need not flush streams, so the line is
        // flushed first.
        std::fflush(stderr);
        std::_Exit(1);
    }
    HeldMessages.push_back({Type, Context.category != nullptr ? QByteArray(Context.category) : QByteArray(), Text});
}

void ReleaseStartMessages()
{
    // Restored before the replay; otherwise qt_message_output would call HoldStartMessage, which
    // appends to the list being walked.
    qInstallMessageHandler(HandlerBeforeStart);
    for (const THeldMessage& M : HeldMessages) {
        const QMessageLogContext Context(nullptr, 0, nullptr, M.Category.isEmpty() ? nullptr : M.Category.constData());
        qt_message_output(M.Type, Context, M.Text);
    }
    HeldMessages.clear();
}

} // namespace

std::unique_ptr<QApplication> StartApplication(int& Argc, char** Argv, const char* Program)
{
    // Only the pointer is kept, so the text must stay valid while messages are held.
    StartingProgram = Program;
    HandlerBeforeStart = qInstallMessageHandler(HoldStartMessage);
    auto Made = std::make_unique<QApplication>(Argc, Argv);
    ReleaseStartMessages();
    return Made;
}
