#include "backup.h"

#include "check.h"
#include "files.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/tables.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <thread>

namespace backup {

namespace {

using store::Error;

// Pages copied per step: the desk's saves wait for a step, never for the whole copy.
constexpr int kPagesPerStep = 1024;
// A source written between steps makes the copy start again; after this many restarts the rest
// is copied in one step, which the writer then waits for.
constexpr int kRestartsBeforeOneStep = 3;
// How long a locked source is waited for, over the whole copy of one file.
constexpr auto kBusyLimit = std::chrono::seconds(10);
constexpr auto kBusyPause = std::chrono::milliseconds(20);
// Names tried after the first one (…-2 to …-N) before giving up.
constexpr int kMaxSuffix = 999;

QString quotedPath(const QString& path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

Error copyWriteError(int code, const QString& copyPath, sqlite3* copy)
{
    const QString detail = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString::fromUtf8(sqlite3_errstr(code));
    if ((code & 0xFF) == SQLITE_FULL)
        return Error(Error::Kind::Full, QStringLiteral("磁盘已满，备份文件%1没有写完。").arg(quotedPath(copyPath)));
    return Error(Error::Kind::Engine, QStringLiteral("不能写入备份文件%1：%2").arg(quotedPath(copyPath), detail));
}

// Copies the database at sourcePath into a new file at copyPath with the engine's online
// backup: the copy is one committed state of the source, whatever other connections write.
void copyDatabase(store::Connection& source, const QString& copyPath)
{
    sqlite3* copy = nullptr;
    const int opened = sqlite3_open_v2(copyPath.toUtf8().constData(), &copy,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    const auto closeCopy = qScopeGuard([&] { sqlite3_close(copy); });
    if (opened != SQLITE_OK)
        throw copyWriteError(opened, copyPath, copy);
    sqlite3_backup* pass = sqlite3_backup_init(copy, "main", source.handle(), "main");
    if (!pass)
        throw copyWriteError(sqlite3_errcode(copy), copyPath, copy);

    const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
    int pages = kPagesPerStep;
    int restarts = 0;
    int remaining = -1;
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(pass, pages);
        if (rc == SQLITE_OK) {
            const int left = sqlite3_backup_remaining(pass);
            if (remaining >= 0 && left > remaining && ++restarts >= kRestartsBeforeOneStep)
                pages = -1;
            remaining = left;
            continue;
        }
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kBusyPause);
            continue;
        }
        break;
    }
    sqlite3_backup_finish(pass);
    if (rc == SQLITE_DONE)
        return;
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw store::engineError(rc, source.path(), QString::fromUtf8(sqlite3_errstr(rc)));
    default:
        throw copyWriteError(rc, copyPath, copy);
    }
}

// Moves the finished folder work into backupFolder under the name of madeAt, with a suffix
// when that name is taken; returns the folder's path.
QString placeBackup(const QString& work, const QString& backupFolder, const QDateTime& madeAt)
{
    const QDir folder(backupFolder);
    const QString name = madeAt.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        const QString candidate = suffix == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(suffix);
        const QString target = folder.absoluteFilePath(candidate);
        if (files::renameWithoutReplacing(work, target))
            return target;
        if (errno != EEXIST && errno != ENOTEMPTY)
            throw Error(Error::Kind::Engine,
                        QStringLiteral("不能把备份放进文件夹%1：%2")
                            .arg(quotedPath(target), QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw Error(Error::Kind::Engine,
                QStringLiteral("备份文件夹%1中以“%2”开头的名字都已用完。").arg(quotedPath(backupFolder), name));
}

} // namespace

QString defaultBackupFolder(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("备份"));
}

QString makeBackup(const QString& dataFolder, const QString& backupFolder)
{
    if (!QDir().mkpath(backupFolder))
        throw Error(Error::Kind::Engine, QStringLiteral("不能建立备份文件夹%1。").arg(quotedPath(backupFolder)));
    // The copies are made and checked under a name no backup has; only a finished, checked pair
    // gets a backup's name, so a crash leaves nothing that looks like a good backup.
    QTemporaryDir work(QDir(backupFolder).filePath(QStringLiteral(".未完成的备份-XXXXXX")));
    if (!work.isValid())
        throw Error(Error::Kind::Engine,
                    QStringLiteral("不能在备份文件夹%1中写入：%2").arg(quotedPath(backupFolder), work.errorString()));
    for (const store::TableDescriptor* table : databaseTables()) {
        const QString copy = work.filePath(table->fileName);
        {
            const std::shared_ptr<store::Connection> source =
                store::Connection::open(QDir(dataFolder).filePath(table->fileName));
            source->requireTable(*table);
            copyDatabase(*source, copy);
        }
        // A page-for-page copy: a problem here is the source's (or the disk's), named by the source.
        const std::shared_ptr<store::Connection> copied = store::Connection::open(copy);
        const QString problem = integrityProblem(*copied);
        if (!problem.isEmpty())
            throw Error(Error::Kind::Corrupt,
                        QStringLiteral("数据库文件%1的副本没有通过完整性检查（%2），备份没有完成。")
                            .arg(quotedPath(QDir(dataFolder).filePath(table->fileName)), problem));
        copied->requireTable(*table);
    }
    files::syncFolder(work.path());
    const QString made = placeBackup(work.path(), backupFolder, QDateTime::currentDateTime());
    work.setAutoRemove(false);
    files::syncFolder(backupFolder);
    return made;
}

void checkBackup(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        throw Error(Error::Kind::Missing, QStringLiteral("找不到备份文件夹%1。").arg(quotedPath(folder)));
    for (const store::TableDescriptor* table : databaseTables())
        checkDatabase(QDir(folder).filePath(table->fileName), *table);
}

} // namespace backup
