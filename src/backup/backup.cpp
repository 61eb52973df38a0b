// SPDX-License-Identifier: GPL-3.0-or-later

#include "backup.h"

#include "check.h"
#include "files.h"
#include "folders.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/files.h"
#include "store/tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sqlite3.h>
#include <thread>
#include <vector>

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

Error copyWriteError(int code, const QString& copyPath, sqlite3* copy)
{
    const int systemError = store::engineSystemError(copy, code);
    if (copy && (sqlite3_extended_errcode(copy) & 0xFF) == (code & 0xFF))
        code = sqlite3_extended_errcode(copy);
    if ((code & 0xFF) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT)
        return Error(Error::Kind::Full, QStringLiteral("磁盘已满，备份文件%1没有写完。").arg(quotedPath(copyPath)));
    return Error(Error::Kind::Engine, QStringLiteral("不能写入备份文件%1：%2。")
                                          .arg(quotedPath(copyPath), store::engineErrorText(code, systemError)));
}

// Copies the source's database into a new file at copyPath with the engine's online backup: the
// copy is one committed state of the source, whatever other connections write meanwhile.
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
            // A step that leaves as many pages as the one before started the copy over.
            if (remaining >= 0 && left >= remaining && ++restarts >= kRestartsBeforeOneStep)
                pages = -1;
            remaining = left;
            continue;
        }
        const bool busy = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
        if (busy && std::chrono::steady_clock::now() < deadline) {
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
        throw store::engineError(rc, source.path());
    default:
        throw copyWriteError(rc, copyPath, copy);
    }
}

} // namespace

QString defaultBackupFolder(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("备份"));
}

QString makeBackup(const QString& dataFolder, const QString& backupFolder)
{
    // Both files are opened and their tables checked before anything is written.
    std::vector<std::shared_ptr<store::Connection>> sources;
    for (const store::TableDescriptor* table : store::databaseTables())
        sources.push_back(store::Connection::open(QDir(dataFolder).filePath(table->fileName), *table));
    // The copies are made and checked under a name no backup has; only a finished, checked pair
    // gets a backup's name, so a crash leaves nothing that looks like a good backup.
    const std::unique_ptr<files::WorkFolder> work = startFolder(backupFolder);
    for (size_t i = 0; i < sources.size(); ++i) {
        const store::TableDescriptor& table = *store::databaseTables()[i];
        const QString copy = work->filePath(table.fileName);
        copyDatabase(*sources[i], copy);
        // A page-for-page copy: a problem here is the source's (or the disk's), named by the source.
        const std::shared_ptr<store::Connection> copied = store::Connection::open(copy);
        QString problem;
        try {
            problem = copied->integrityProblem();
        } catch (const Error& error) {
            // A page the check cannot even read: the source is damaged, not the copy alone.
            if (error.kind() != Error::Kind::Corrupt)
                throw;
            problem = QStringLiteral("有读不出的页");
        }
        if (!problem.isEmpty())
            throw Error(Error::Kind::Corrupt, QStringLiteral("数据库文件%1的副本没有通过完整性检查（%2）。")
                                                  .arg(quotedPath(sources[i]->path()), problem));
        copied->requireTable(table);
    }
    sources.clear();
    return finishFolder(*work, backupFolder, backupName(QDateTime::currentDateTime()));
}

void checkBackup(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        throw Error(Error::Kind::Missing, QStringLiteral("找不到备份文件夹%1。").arg(quotedPath(folder)));
    for (const store::TableDescriptor* table : store::databaseTables())
        checkDatabase(QDir(folder).filePath(table->fileName), *table);
}

namespace {
// The folders inside the backup folder; none when it is not there. One that is there but cannot
// be read is refused: its backups are not to be taken for none.
QFileInfoList foldersIn(const QString& backupFolder, QDir::Filters filters)
{
    const QFileInfo folder(backupFolder);
    if (!folder.exists())
        return {};
    if (!folder.isDir())
        throw Error(Error::Kind::CannotOpen, QStringLiteral("备份文件夹%1不是文件夹。").arg(quotedPath(backupFolder)));
    if (!folder.isReadable() || !folder.isExecutable())
        throw Error(Error::Kind::CannotOpen,
                    QStringLiteral("不能读取备份文件夹%1：没有权限。").arg(quotedPath(backupFolder)));
    return QDir(backupFolder).entryInfoList(filters);
}
} // namespace

QList<BackupEntry> listBackups(const QString& backupFolder)
{
    QList<BackupEntry> entries;
    const QFileInfoList folders = foldersIn(backupFolder, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        BackupEntry entry;
        if (!readBackupName(folder.fileName(), &entry.madeAt, &entry.suffix))
            continue;
        entry.path = folder.absoluteFilePath();
        try {
            entry.cdRecords = checkDatabase(QDir(entry.path).filePath(store::cdTable().fileName), store::cdTable());
            entry.bookRecords =
                checkDatabase(QDir(entry.path).filePath(store::bookTable().fileName), store::bookTable());
            entry.good = true;
        } catch (const Error& error) {
            entry.problem = error.description();
        }
        entries << entry;
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return std::pair(a.madeAt, a.suffix) < std::pair(b.madeAt, b.suffix);
    });
    return entries;
}

namespace {
// A folder this program made: the two database files as plain files, nothing else.
bool holdsOnlyTheDatabaseFiles(const QString& folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.size() != 2)
        return false;
    return std::all_of(entries.begin(), entries.end(), [](const QFileInfo& entry) {
        return entry.isFile() && !entry.isSymLink() &&
               (entry.fileName() == store::cdTable().fileName || entry.fileName() == store::bookTable().fileName);
    });
}
} // namespace

QStringList removeOldBackups(const QString& backupFolder, int keep, const QString& newest)
{
    const QString kept = QFileInfo(newest).absoluteFilePath();
    struct Made {
        QDateTime madeAt;
        int suffix;
        QString path;
    };
    std::vector<Made> made;
    const QFileInfoList folders = foldersIn(backupFolder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        Made entry;
        if (!readBackupName(folder.fileName(), &entry.madeAt, &entry.suffix) || folder.absoluteFilePath() == kept ||
            !holdsOnlyTheDatabaseFiles(folder.absoluteFilePath()))
            continue;
        entry.path = folder.absoluteFilePath();
        made.push_back(entry);
    }
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return std::pair(a.madeAt, a.suffix) < std::pair(b.madeAt, b.suffix);
    });
    // The newest counts as one of those kept.
    const qsizetype others = std::max(0, keep - 1);
    QStringList removed;
    for (qsizetype i = 0; i + others < qsizetype(made.size()); ++i) {
        const QDir folder(made[size_t(i)].path);
        for (const store::TableDescriptor* table : store::databaseTables())
            QFile::remove(folder.filePath(table->fileName));
        if (!QDir().rmdir(folder.path()))
            throw Error(Error::Kind::Engine, QStringLiteral("不能删除较早的备份%1。").arg(quotedPath(folder.path())));
        removed << folder.path();
    }
    if (!removed.isEmpty()) {
        try {
            store::syncFolder(backupFolder);
        } catch (const Error& error) {
            QStringList shown;
            for (const QString& folder : std::as_const(removed))
                shown << quotedPath(folder);
            throw Error(
                error.kind(),
                QStringLiteral("已删除较早的备份%1，但%2").arg(shown.join(QStringLiteral("、")), error.description()));
        }
    }
    return removed;
}

} // namespace backup
