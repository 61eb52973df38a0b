// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-backup: consistent, checked copies of the desk's two database files; their list; and
// a restore that can be undone. Exit status: 0 done, 1 refused or failed, 2 usage.

#include "backup/backup.h"
#include "command/commandline.h"
#include "store/error.h"
#include "store/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

namespace {

using command::kDone;
using command::kFailed;
using command::out;

enum class Mode { Backup, List, Restore };

// Filled in two steps: parse stores the words as given, and settleFolders then turns them into
// absolute folders. The functions that do the work need both steps done; dataFolder is empty until
// the second.
struct Options {
    Mode mode = Mode::Backup;
    QString dataFolder;
    QString backupFolder;
    // Remembered separately because settleFolders puts the default into backupFolder, after which
    // a non-empty value no longer tells whether --to was used.
    bool backupFolderGiven = false;
    QString restoreFrom;
    std::optional<int> keep;
    QString givenDataFolder; // --dir
    store::DataFolder chosen;
};

int failed(const QString& description)
{
    return command::fail(description);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The arguments, or an exit status when they are wrong (or only ask for help).
std::optional<int> parse(int argc, char* argv[], Options* options)
{
    // The command line object is given pointers to this and to fields of options; they are ready
    // to read only after commandLine.parse has returned.
    bool list = false;
    command::CommandLine commandLine(QStringLiteral("borvik-backup"),
                                     QStringLiteral("被拒绝或失败（原因写在标准错误上，并说出是哪个文件）"));
    commandLine.addUsage(
        QStringLiteral("[--dir 数据文件夹] [--to 备份文件夹] [--keep 个数]"),
        QStringLiteral("把两个数据库文件备份到 备份文件夹/YYYY-MM-DD_HHMMSS/（同一秒内再做的备份加后缀 -2、-3…），\n"
                       "检查每个副本，打印备份所在的文件夹。备份时 Borvik 可以照常使用。"));
    commandLine.addUsage(QStringLiteral("--list [--dir 数据文件夹] [--to 备份文件夹]"),
                         QStringLiteral("列出每个备份的时间和两个表的记录数，并检查它是否完好。"));
    commandLine.addUsage(
        QStringLiteral("--restore 备份 [--dir 数据文件夹] [--to 备份文件夹]"),
        QStringLiteral("先检查备份中的两个文件，再把当前的文件另存为一个备份（可以用它撤销这次恢复），\n"
                       "然后用备份中的文件替换当前的文件。有文件没通过检查，或者有程序正在写入数据库\n"
                       "文件时，什么都不改。"));
    commandLine.addValue(QStringLiteral("--dir"), QStringLiteral("数据文件夹"),
                         QStringLiteral("两个数据库文件所在的文件夹（默认：与 borvik 相同的规则，\n"
                                        "也可以用环境变量 %1 指定）")
                             .arg(QLatin1String(store::kDataFolderVariable)),
                         &options->givenDataFolder);
    commandLine.addValue(QStringLiteral("--to"), QStringLiteral("备份文件夹"),
                         QStringLiteral("备份放在哪里（默认：数据文件夹中的“备份”）"), &options->backupFolder);
    commandLine.addValue(QStringLiteral("--keep"), QStringLiteral("个数"),
                         QStringLiteral("做完备份后只留下最新的这么多个：只删除本程序做的较早的备份（名字是\n"
                                        "备份的名字，里面只有那两个数据库文件），别的文件夹一概不动"),
                         [options](const QString& value) {
                             // The handler answers with an empty string to accept the value, or
                             // with the message to show. toInt sets ok to false for "3x" or a
                             // number beyond int; "0" converts, and keep < 1 turns it down.
                             bool ok = false;
                             const int keep = value.toInt(&ok);
                             if (!ok || keep < 1)
                                 return QStringLiteral("--keep 后面要写一个不小于 1 的整数，而不是“%1”。").arg(value);
                             options->keep = keep;
                             return QString();
                         });
    commandLine.addFlag(QStringLiteral("--list"), QStringLiteral("列出备份"), &list);
    commandLine.addValue(QStringLiteral("--restore"), QStringLiteral("备份"),
                         QStringLiteral("用这个备份恢复：备份文件夹中的名字，或一个文件夹的路径"),
                         &options->restoreFrom);
    if (const std::optional<int> status = commandLine.parse(argc, argv))
        return status;
    const bool restore = !options->restoreFrom.isEmpty();
    // Both conflicts are looked for once the whole line has been read, so the options may come in
    // either order.
    if (list && restore)
        return commandLine.wrong(QStringLiteral("--list 和 --restore 不能一起用。"));
    if (options->keep && (list || restore))
        return commandLine.wrong(QStringLiteral("--keep 只用于做备份。"));
    options->mode = list ? Mode::List : restore ? Mode::Restore : Mode::Backup;
    options->backupFolderGiven = !options->backupFolder.isEmpty();
    return std::nullopt;
}

// The folders, once the application object is there to tell the program's own folder.
void settleFolders(Options* options)
{
    // The order matters: the default backup folder is worked out from the settled data folder.
    // Without --dir the text passed here is empty, and the choice is left to chooseDataFolder.
    options->chosen = store::chooseDataFolder(options->givenDataFolder);
    // Relative names are taken from the current directory: "--dir data" run in /srv gives
    // /srv/data. The undo command of a restore prints this path, so it has to hold from elsewhere
    // too.
    options->dataFolder = QFileInfo(options->chosen.path).absoluteFilePath();
    options->backupFolder = options->backupFolderGiven ? QFileInfo(options->backupFolder).absoluteFilePath()
                                                       : backup::defaultBackupFolder(options->dataFolder);
}

// Works in two stages. The new backup is reported as soon as it is made, then old ones are removed
// if --keep was given; a failure in the second stage gives status 1 although the backup was made.
int makeBackup(const Options& options)
{
    QString made;
    try {
        made = backup::makeBackup(options.dataFolder, options.backupFolder);
    } catch (const store::Error& error) {
        // A backup the disk did not flush is there, as --list shows it.
        if (error.kind() == store::Error::Kind::NotFlushed)
            return failed(error.description());
        // The sentence that no backup was made is added only here; the NotFlushed case above must
        // not claim that.
        return failed(store::followedBy(error.description(), QStringLiteral("没有做备份。")));
    }
    out() << "备份已保存在：" << shown(made) << "\n";
    if (!options.keep)
        return kDone;
    try {
        const QStringList removed = backup::removeOldBackups(options.backupFolder, *options.keep, made);
        for (const QString& folder : removed)
            out() << "已删除较早的备份：" << shown(folder) << "\n";
    } catch (const store::Error& error) {
        // Sends out the lines already written, the new backup's folder among them, before the
        // error is reported.
        out().flush();
        return failed(error.description());
    }
    return kDone;
}

int listBackups(const Options& options)
{
    QList<backup::BackupEntry> entries;
    try {
        entries = backup::listBackups(options.backupFolder);
    } catch (const store::Error& error) {
        return failed(error.description());
    }
    if (entries.isEmpty()) {
        out() << "备份文件夹“" << shown(options.backupFolder) << "”中还没有备份。\n";
        return kDone;
    }
    out() << "备份文件夹：" << shown(options.backupFolder) << "\n";
    // An unusable backup is listed and counted but does not make the run fail; a script has to
    // read the text to learn of it.
    int bad = 0;
    for (const backup::BackupEntry& entry : entries) {
        out() << QFileInfo(entry.path).fileName() << "  "
              << entry.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  ";
        if (entry.good) {
            out() << "光盘 " << entry.cdRecords << " 条，图书 " << entry.bookRecords << " 条\n";
        } else {
            out() << "不能用：" << entry.problem << "\n";
            ++bad;
        }
    }
    out() << "共 " << entries.size() << " 个备份";
    if (bad > 0)
        out() << "，其中 " << bad << " 个不能用";
    out() << "。\n";
    return kDone;
}

int restoreBackup(const Options& options)
{
    // A bare name is one of the backup folder's; anything with a separator is a path.
    const QString from = options.restoreFrom.contains(QLatin1Char('/'))
                             ? QFileInfo(options.restoreFrom).absoluteFilePath()
                             : QDir(options.backupFolder).absoluteFilePath(options.restoreFrom);
    backup::RestoreResult result;
    try {
        // The fields are named because all three are paths, and a swap would otherwise go
        // unnoticed. A store::Error leaves through failed before any line about the restore is
        // printed.
        result =
            backup::restoreBackup({.backup = from, .dataFolder = options.dataFolder, .saveInto = options.backupFolder});
    } catch (const store::Error& error) {
        return failed(error.description());
    }
    // Decides which line tells where the replaced files went: a backup that can be restored, or a
    // plain copy with the reason. With savedAs empty neither is printed.
    if (result.savedAsBackup) {
        out() << "恢复前的文件已另存为备份：" << shown(result.savedAs) << "\n";
    } else if (!result.savedAs.isEmpty()) {
        QString reason = result.notABackupBecause;
        if (reason.endsWith(QStringLiteral("。")))
            reason.chop(1);
        out() << "恢复前的文件不能存为备份（" << reason << "），已原样保存在：" << shown(result.savedAs) << "\n";
    }
    out() << "已用备份“" << shown(from) << "”替换了数据库文件“"
          << shown(QDir(options.dataFolder).filePath(store::kCdFileName)) << "”和“"
          << shown(QDir(options.dataFolder).filePath(store::kBookFileName)) << "”。\n";
    if (result.savedAsBackup) {
        // A command to paste into a shell, on a line of its own: the folders quoted for it, and
        // the backup folder given when it is not the default, so that the undo saves the files it
        // replaces there too.
        out() << "要撤销这次恢复，运行：\n  " << store::programCommand(QStringLiteral("borvik-backup")) << " --restore "
              << store::shellQuoted(result.savedAs) << " --dir " << store::shellQuoted(options.dataFolder);
        // Compares with the default worked out again instead of asking backupFolderGiven, so a
        // --to that names the default folder adds nothing to the command.
        if (options.backupFolder != backup::defaultBackupFolder(options.dataFolder))
            out() << " --to " << store::shellQuoted(options.backupFolder);
        out() << "\n";
    }
    return kDone;
}

} // namespace

int main(int argc, char* argv[])
{
    Options options;
    // Runs before the application object exists, so parse must leave out whatever needs it;
    // choosing the folders waits for settleFolders. A status of 0, from --help, ends the program
    // here as well.
    if (const std::optional<int> status = parse(argc, argv, &options))
        return *status;
    QCoreApplication app(argc, argv);
    settleFolders(&options);
    // A --list of a backup folder named with --to reads only that folder.
    if (options.mode != Mode::List || !options.backupFolderGiven) {
        // A non-empty text stops the run before any work. Backup and restore always get this
        // check; --list skips it only with --to, since its default folder is derived from the data
        // folder.
        const QString missing = store::missingDataFolderText(options.chosen);
        if (!missing.isEmpty())
            return failed(missing);
    }
    switch (options.mode) {
    case Mode::Backup:
        return makeBackup(options);
    case Mode::List:
        return listBackups(options);
    case Mode::Restore:
        return restoreBackup(options);
    }
    return kFailed;
}
