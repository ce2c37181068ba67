// SPDX-License-Identifier: MIT
#pragma once
// The lab's texts in the user's language: its own translation, built into the program, and Qt's
// for the standard dialogs (file dialogs, message box buttons) where the system has it installed.

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace lab {

// Installs on App the lab's translation for Locale's languages (English without one) and, in the
// language found, Qt's own from QtFolder (Qt's translations folder when empty) when present there.
// Returns that language ("ru_RU"), or an empty string when the window stays in English.
QString InstallTranslations(QCoreApplication& App, const QLocale& Locale, const QString& QtFolder = {});

} // namespace lab
