// SPDX-License-Identifier: MIT
#include "lab/window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lab {

QString InstallTranslations(QCoreApplication& App, const QLocale& Locale, const QString& QtFolder)
{
    // English is the texts themselves but for the plural forms of those with a count, which come
    // from a file of their own. Installed first, so that any other language is looked up before it.
    auto* English = new QTranslator(&App);
    if (English->load(QStringLiteral(":/i18n/zorvella-lab_en.qm")))
        QCoreApplication::installTranslator(English);
    else
        delete English;

    auto* Own = new QTranslator(&App);
    // The first of the locale's languages that has a file: ru_RU finds zorvella-lab_ru.
    if (!Own->load(Locale, QStringLiteral("zorvella-lab"), QStringLiteral("_"), QStringLiteral(":/i18n")) ||
        Own->language().startsWith(QLatin1String("en"))) {
        delete Own;
        return {};
    }
    QCoreApplication::installTranslator(Own);
    QString Language = Own->language();

    // Qt's dialogs in the same language, not in another one the locale also lists: optional, since
    // the system may not have Qt's translations (Debian's qt6-translations-l10n).
    auto* Dialogs = new QTranslator(&App);
    if (Dialogs->load(QLocale(Language), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QtFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QtFolder))
        QCoreApplication::installTranslator(Dialogs);
    else
        delete Dialogs;
    return Language;
}

} // namespace lab
