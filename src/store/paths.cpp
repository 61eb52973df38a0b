#include "paths.h"

#include <QCoreApplication>
#include <QDir>

namespace store {

namespace {
QString& overriddenDirectory()
{
    static QString directory;
    return directory;
}
} // namespace

QString applicationDirectory()
{
    if (!overriddenDirectory().isEmpty())
        return overriddenDirectory();
    return QCoreApplication::applicationDirPath();
}

void setApplicationDirectory(const QString& directory)
{
    overriddenDirectory() = directory;
}

QString databasePath(const QString& fileName)
{
    QString directory = QDir::toNativeSeparators(applicationDirectory());
    if (!directory.endsWith(QDir::separator()))
        directory += QDir::separator();
    return directory + fileName;
}

QString cdDatabasePath()
{
    return databasePath(kCdFileName);
}

QString bookDatabasePath()
{
    return databasePath(kBookFileName);
}

} // namespace store
