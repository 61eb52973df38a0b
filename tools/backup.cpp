// borvik-backup: consistent, checked copies of the desk's two database files; their list; and
// a restore that can be undone. Exit status: 0 done, 1 refused or failed, 2 usage.

#include "backup/backup.h"
#include "store/error.h"
#include "store/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

namespace {

// These numbers are what a calling script sees, and the last line of kUsageText spells them out,
// so the two change together.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "用法：\n"
    "  borvik-backup [--dir 数据目录] [--to 备份文件夹] [--keep N]\n"
    "      把两个数据库文件备份到 备份文件夹/YYYY-MM-DD_HHMMSS/（同一秒内再做的备份加后缀 -2、-3…），\n"
    "      检查每个副本，打印备份所在的文件夹。备份时 Borvik 可以照常使用。\n"
    "      --keep N  之后只留下最新的 N 个备份：只删除本程序做的较早的备份（名字是备份的名字，\n"
    "                里面只有那两个数据库文件），别的文件夹一概不动。\n"
    "  borvik-backup --list [--dir 数据目录] [--to 备份文件夹]\n"
    "      列出每个备份的时间和两个表的记录数，并检查它是否完好。\n"
    "  borvik-backup --restore 备份 [--dir 数据目录] [--to 备份文件夹]\n"
    "      先检查备份中的两个文件，再把当前的文件另存为一个备份（可以用它撤销这次恢复），\n"
    "      然后用备份中的文件替换当前的文件。备份：备份文件夹中的名字，或一个文件夹的路径。\n"
    "      有文件没通过检查，或者有程序正在写入数据库文件时，什么都不改。\n"
    "\n"
    "  --dir 数据目录    两个数据库文件所在的文件夹（默认：与 borvik 相同的规则，\n"
    "                    也可以用环境变量 BORVIK_DATA 指定）\n"
    "  --to 备份文件夹   默认：数据目录中的“备份”\n"
    "\n"
    "退出状态：0 完成；1 被拒绝或失败；2 用法错误。\n";

enum class Mode { Backup, List, Restore };

// Filled by parse. Once that returns no status, both folders are absolute paths; after a returned
// status the fields may be half filled and must not be used.
struct Options {
    Mode mode = Mode::Backup;
    QString dataFolder;
    QString backupFolder;
    QString restoreFrom;
    // Without a value no old backup is removed. A value is at least 1 and occurs only with
    // Mode::Backup, which parse enforces.
    std::optional<int> keep;
};

// One buffered stream for the whole run, made on first use and flushed when it is destroyed at
// normal exit. Text written here can therefore appear after text sent to err() unless it is
// flushed first.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usageError(const QString& problem)
{
    err() << "borvik-backup：" << problem << "\n\n" << kUsageText;
    return kUsage;
}

int failed(const QString& description)
{
    err() << "borvik-backup：" << description << "\n";
    return kFailed;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The arguments, or an exit status when they are wrong (or only ask for help).
std::optional<int> parse(const QStringList& args, Options* options)
{
    QString given;
    bool list = false;
    bool restore = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the word after the option and moves i onto it, so the loop's own step passes it:
        // for "--to b --keep 3" it reads b at index 1 and the loop goes on at 2. A missing or
        // empty word, or one starting with "--", is refused, so "--dir --list" is a usage error
        // and not a folder called --list.
        const auto value = [&](QString* into) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith(QLatin1String("--")))
                return false;
            *into = args[++i];
            return true;
        };
        // Ends the run at once: "--help --x" gives 0, while "--x --help" has already failed with
        // 2.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            out() << kUsageText;
            return kDone;
        } else if (arg == QLatin1String("--dir")) {
            if (!value(&given))
                return usageError(QStringLiteral("--dir 后面要写数据目录。"));
        } else if (arg == QLatin1String("--to")) {
            if (!value(&options->backupFolder))
                return usageError(QStringLiteral("--to 后面要写备份文件夹。"));
        } else if (arg == QLatin1String("--keep")) {
            QString number;
            bool ok = false;
            // ok stays false when there is no value, so one test refuses a missing number, "3x", a
            // number too large for int, and 0 or less.
            const int keep = value(&number) ? number.toInt(&ok) : 0;
            if (!ok || keep < 1)
                return usageError(QStringLiteral("--keep 后面要写一个不小于 1 的整数。"));
            options->keep = keep;
        } else if (arg == QLatin1String("--list")) {
            list = true;
        } else if (arg == QLatin1String("--restore")) {
            if (!value(&options->restoreFrom))
                return usageError(QStringLiteral("--restore 后面要写备份的名字或文件夹。"));
            restore = true;
        } else {
            return usageError(QStringLiteral("不认识的参数“%1”。").arg(arg));
        }
    }
    // Tested after the loop, so the order of the options does not matter.
    if (list && restore)
        return usageError(QStringLiteral("--list 和 --restore 不能一起用。"));
    if (options->keep && (list || restore))
        return usageError(QStringLiteral("--keep 只用于做备份。"));
    options->mode = list ? Mode::List : restore ? Mode::Restore : Mode::Backup;
    // Absolute, so that the paths printed later, those in the undo command among them, hold from
    // another working directory. The default backup folder is derived from this one, so this line
    // comes first.
    options->dataFolder = QFileInfo(store::chooseDataFolder(given).path).absoluteFilePath();
    options->backupFolder = options->backupFolder.isEmpty() ? backup::defaultBackupFolder(options->dataFolder)
                                                            : QFileInfo(options->backupFolder).absoluteFilePath();
    return std::nullopt;
}

int makeBackup(const Options& options)
{
    QString made;
    try {
        made = backup::makeBackup(options.dataFolder, options.backupFolder);
    } catch (const store::Error& error) {
        // A backup the disk did not flush is there, as --list shows it.
        if (error.kind() == store::Error::Kind::NotFlushed)
            return failed(error.description());
        return failed(store::asSentence(error.description()) + QStringLiteral("没有做备份。"));
    }
    out() << "备份已保存在：" << shown(made) << "\n";
    if (!options.keep)
        return kDone;
    try {
        // Runs only after the new backup has been made and reported; a failure here gives status 1
        // although that backup was made.
        const QStringList removed = backup::removeOldBackups(options.backupFolder, *options.keep, made);
        for (const QString& folder : removed)
            out() << "已删除较早的备份：" << shown(folder) << "\n";
    } catch (const store::Error& error) {
        // Puts the success message, which may still be in the buffer, ahead of the error text that
        // failed() writes to the other stream.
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
    // Counted for the closing line only: three entries with one bad print “共 3 个备份，其中 1 个不能用。”,
    // and the status is still 0.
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
        result = backup::restoreBackup(options.dataFolder, options.backupFolder, from);
    } catch (const store::Error& error) {
        return failed(error.description());
    }
    // Three outcomes: saved as a proper backup, saved but not usable as one, or savedAs empty, for
    // which no line is printed.
    if (result.savedAsBackup) {
        out() << "恢复前的文件已另存为备份：" << shown(result.savedAs) << "\n";
    } else if (!result.savedAs.isEmpty()) {
        QString reason = result.notABackupBecause;
        // The reason goes inside brackets in mid-sentence, so its final full stop is dropped.
        if (reason.endsWith(QStringLiteral("。")))
            reason.chop(1);
        out() << "恢复前的文件不能存为备份（" << reason << "），已原样保存在：" << shown(result.savedAs) << "\n";
    }
    out() << "已用备份“" << shown(from) << "”替换了数据库文件“"
          << shown(QDir(options.dataFolder).filePath(store::kCdFileName)) << "”和“"
          << shown(QDir(options.dataFolder).filePath(store::kBookFileName)) << "”。\n";
    // Undoing goes through --restore, so the command is offered only when the old files became a
    // backup.
    if (result.savedAsBackup) {
        // A command to paste into a shell: the folders quoted for it, and the backup folder given
        // when it is not the default, so that the undo saves the files it replaces there too.
        out() << "要撤销这次恢复：borvik-backup --restore " << store::shellQuotedFolder(result.savedAs) << " --dir "
              << store::shellQuotedFolder(options.dataFolder);
        if (options.backupFolder != backup::defaultBackupFolder(options.dataFolder))
            out() << " --to " << store::shellQuotedFolder(options.backupFolder);
        out() << "\n";
    }
    return kDone;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must come before parse, which is given the argument list from this object.
    QCoreApplication app(argc, argv);
    Options options;
    // Tests whether a status is there, not its value, so the 0 from --help ends the program here
    // too.
    if (const std::optional<int> status = parse(app.arguments().mid(1), &options))
        return *status;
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
