// SPDX-License-Identifier: GPL-3.0-or-later

#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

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

QString dataFolderOrigin(DataFolder::Source source)
{
    switch (source) {
    case DataFolder::Source::Given:
        return QStringLiteral("由 --dir 指定");
    case DataFolder::Source::Environment:
        return QStringLiteral("由环境变量 %1 指定").arg(QLatin1String(kDataFolderVariable));
    case DataFolder::Source::ProgramFolder:
        return QStringLiteral("程序所在的文件夹");
    case DataFolder::Source::UserData:
        break;
    }
    return QStringLiteral("你的数据文件夹");
}

QString missingDataFolderText(const DataFolder& folder)
{
    const QFileInfo info(folder.path);
    const QString shown = QDir::toNativeSeparators(folder.path);
    if (info.isDir())
        return QString();
    if (info.exists())
        return QStringLiteral("数据文件夹“%1”（%2）不是文件夹。").arg(shown, dataFolderOrigin(folder.source));
    return QStringLiteral("找不到数据文件夹“%1”（%2）。").arg(shown, dataFolderOrigin(folder.source));
}

QString shellQuoted(const QString& path, Quote when)
{
    QString native = QDir::toNativeSeparators(path);
    if (when == Quote::WhenNeeded && !native.isEmpty()) {
        // Letters of any script, digits and these read as themselves, wherever they stand.
        const auto plain = [](QChar c) { return c.isLetterOrNumber() || QStringView(u"/._-+,:@").contains(c); };
        if (std::all_of(native.begin(), native.end(), plain))
            return native;
    }
    // Inside double quotes only these keep a meaning of their own; a backslash takes it away.
    QString quoted = native;
    for (const QChar special : {u'\\', u'"', u'$', u'`'})
        quoted.replace(special, QStringLiteral("\\") + special);
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString programCommand(const QString& name)
{
    if (!QCoreApplication::instance())
        return name;
    const QFileInfo beside(QDir(programFolder()).filePath(name));
    if (!beside.isExecutable())
        return name;
    const QString target = beside.canonicalFilePath();
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == target)
        return name;
    // The folder as the operator wrote it when starting this program (build/bin/borvik), when the
    // program by that name is there: the command then reads as theirs did.
    const QString started = QCoreApplication::arguments().value(0);
    if (started.contains(QLatin1Char('/'))) {
        const QString written = QFileInfo(started).path() + QLatin1Char('/') + name;
        if (QFileInfo(written).canonicalFilePath() == target)
            return shellQuoted(written, Quote::WhenNeeded);
    }
    return shellQuoted(beside.absoluteFilePath(), Quote::WhenNeeded);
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
