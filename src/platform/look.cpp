// SPDX-License-Identifier: GPL-3.0-or-later

#include "look.h"

#include "fonts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool installQtTranslations()
{
    // The desk speaks Chinese to everyone: the translations of zh_CN, not of the system's locale.
    static QTranslator translator;
    if (!translator.isEmpty())
        return true;
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

void installLook()
{
    installFonts();
    installQtTranslations();
}

} // namespace platform
