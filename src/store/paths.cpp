#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace store {

namespace {
DataFolder& chosenFolder()
{
    static DataFolder folder;
    return folder;
}

QString absoluteFolder(const QString& folder)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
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
        return {absoluteFolder(given), DataFolder::Source::Given};
    const QString fromEnvironment = qEnvironmentVariable(kDataFolderVariable);
    if (!fromEnvironment.isEmpty())
        return {absoluteFolder(fromEnvironment), DataFolder::Source::Environment};
    // A folder with one of the two files is still the desk's folder: start-up then names the one
    // missing there, rather than sending the operator to an empty folder elsewhere.
    const QString program = programFolder();
    if (!program.isEmpty() && holdsDatabaseFile(program))
        return {program, DataFolder::Source::ProgramFolder};
    return {userDataFolder(), DataFolder::Source::UserData};
}

DataFolder dataFolder()
{
    if (!chosenFolder().path.isEmpty())
        return chosenFolder();
    return chooseDataFolder();
}

QString dataDirectory()
{
    return dataFolder().path;
}

void setDataFolder(const DataFolder& folder)
{
    chosenFolder() = folder;
}

void setDataDirectory(const QString& directory)
{
    chosenFolder() = {directory, DataFolder::Source::Given};
}

QString shellQuotedFolder(const QString& folder)
{
    // Inside double quotes only these keep a meaning of their own; a backslash takes it away.
    QString quoted = QDir::toNativeSeparators(folder);
    for (const QChar special : {u'\\', u'"', u'$', u'`'})
        quoted.replace(special, QStringLiteral("\\") + special);
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString folderWriteProblem(const QString& folder)
{
    const QString wanted = absoluteFolder(folder);
    const QString shown = QDir::toNativeSeparators(wanted);
    // The folder itself, or the nearest folder above it that is there: the one to write into.
    QString existing = wanted;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return QStringLiteral("文件夹“%1”不能生成。").arg(shown);
        const QFileInfo above(parent);
        if (above.isDir() && !above.isExecutable())
            return QStringLiteral("不能进入“%1”（没有进入它的权限）。").arg(QDir::toNativeSeparators(parent));
        existing = parent;
    }
    const QString at = QDir::toNativeSeparators(existing);
    const QFileInfo info(existing);
    if (!info.isDir())
        return QStringLiteral("“%1”不是文件夹。").arg(at);
    const bool readOnlyDisk = QStorageInfo(existing).isReadOnly();
    if (!readOnlyDisk && info.isWritable() && info.isExecutable())
        return QString();
    const QString reason = readOnlyDisk ? QStringLiteral("它在只读的磁盘上") : QStringLiteral("没有写入它的权限");
    if (existing == wanted)
        return QStringLiteral("文件夹“%1”不能写入（%2）。").arg(at, reason);
    return QStringLiteral("文件夹“%1”不能生成：文件夹“%2”不能写入（%3）。").arg(shown, at, reason);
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
