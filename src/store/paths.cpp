#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace store {

namespace {
QString& chosenDirectory()
{
    static QString directory;
    return directory;
}

bool holdsDatabaseFile(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(kCdFileName)) || QFileInfo::exists(dir.filePath(kBookFileName));
}
} // namespace

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString userDataFolder()
{
    // Every program of the desk shares one folder, whatever its own name is.
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(generic).filePath(QStringLiteral("Borvik"));
}

DataFolder chooseDataFolder(const QString& given)
{
    if (!given.isEmpty())
        return {QDir::cleanPath(given), DataFolder::Source::Given};
    const QString fromEnvironment = qEnvironmentVariable(kDataFolderVariable);
    if (!fromEnvironment.isEmpty())
        return {QDir::cleanPath(fromEnvironment), DataFolder::Source::Environment};
    // A folder with one of the two files is still the desk's folder: start-up then names the one
    // missing there, rather than sending the operator to an empty folder elsewhere.
    const QString program = programFolder();
    if (!program.isEmpty() && holdsDatabaseFile(program))
        return {program, DataFolder::Source::ProgramFolder};
    return {userDataFolder(), DataFolder::Source::UserData};
}

QString dataDirectory()
{
    if (!chosenDirectory().isEmpty())
        return chosenDirectory();
    return chooseDataFolder().path;
}

void setDataDirectory(const QString& directory)
{
    chosenDirectory() = directory;
}

QString databasePath(const QString& fileName)
{
    QString directory = QDir::toNativeSeparators(dataDirectory());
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
