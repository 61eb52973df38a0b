// SPDX-License-Identifier: GPL-3.0-or-later

#include "backup.h"

#include "check.h"
#include "files.h"
#include "folders.h"
#include "store/error.h"
#include "store/files.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace backup {

namespace {

using store::Error;

// How long a current file's write lock is waited for: a save of the desk takes milliseconds.
constexpr int kLockWaitMs = 1000;
constexpr qint64 kCopyBlock = 1 << 20;

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

// The temporary files a restore writes beside the current ones, left behind when it was killed.
QString temporaryPattern(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".恢复中-XXXXXX");
}

// One current database file, held with the engine's write lock while it is replaced: the desk
// cannot begin a save meanwhile, and a save it is in the middle of keeps the lock from us.
class CurrentFile {
public:
    CurrentFile(QString path, const store::TableDescriptor& table) : m_path(std::move(path)), m_table(table) {}
    ~CurrentFile()
    {
        if (m_lock) {
            sqlite3_exec(m_lock, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_lock);
        }
    }
    CurrentFile(const CurrentFile&) = delete;
    CurrentFile& operator=(const CurrentFile&) = delete;

    const QString& path() const { return m_path; }
    const store::TableDescriptor& table() const { return m_table; }
    bool exists() const { return m_exists; }
    // Locked: a database the engine opened, whose journal (if one was left) it has rolled back.
    bool locked() const { return m_lock != nullptr; }
    // Why the file cannot be read as a database at all (missing, or no database); else empty.
    const QString& problem() const { return m_problem; }

    // Takes the write lock; throws when another connection holds it. A file the engine cannot
    // lock for any other reason (damaged, no database) is replaced unlocked: no program can be
    // saving into it.
    void lock()
    {
        m_exists = QFileInfo(m_path).isFile();
        if (!m_exists) {
            m_problem = QStringLiteral("找不到数据库文件%1。").arg(quotedPath(m_path));
            return;
        }
        // The engine removes a journal it finds beside a file that is no database (or an empty
        // one): such a file is not handed to it, so that what is there can be kept as it is.
        if (!store::hasDatabaseHeader(m_path)) {
            m_problem = QStringLiteral("文件%1不是 SQLite 数据库文件。").arg(quotedPath(m_path));
            return;
        }
        sqlite3* db = nullptr;
        int rc =
            sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kLockWaitMs);
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) {
            m_lock = db;
            return;
        }
        sqlite3_close(db);
        if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
            throw Error(Error::Kind::Busy,
                        QStringLiteral("数据库文件%1正被另一个程序写入（它的事务还没有结束）。请等它保存完再试。")
                            .arg(quotedPath(m_path)));
    }

    // A copy of the backup's file beside this one, written to the disk and checked.
    void prepare(const QString& backupFile)
    {
        const QDir folder = QFileInfo(m_path).dir();
        m_replacement = std::make_unique<QTemporaryFile>(folder.filePath(temporaryPattern(m_table.fileName)));
        QFile source(backupFile);
        if (!m_replacement->open())
            throw Error(Error::Kind::Engine, QStringLiteral("不能在文件夹%1中写入：%2。")
                                                 .arg(quotedPath(folder.path()), store::fileErrorText(*m_replacement)));
        if (!source.open(QIODevice::ReadOnly))
            throw Error(
                Error::Kind::CannotOpen,
                QStringLiteral("不能读取文件%1：%2。").arg(quotedPath(backupFile), store::fileErrorText(source)));
        // The file gets its name here (Qt makes it without one where the system can): the name
        // is what is renamed later, and what the messages give.
        m_copy = m_replacement->fileName();
        if (m_copy.isEmpty())
            throw Error(Error::Kind::Engine, QStringLiteral("不能在文件夹%1中写入：%2。")
                                                 .arg(quotedPath(folder.path()), store::systemErrorText(errno)));
        while (!source.atEnd()) {
            const QByteArray block = source.read(kCopyBlock);
            if (block.isEmpty())
                throw Error(
                    Error::Kind::Engine,
                    QStringLiteral("不能读取文件%1：%2。").arg(quotedPath(backupFile), store::fileErrorText(source)));
            if (m_replacement->write(block) != block.size()) {
                const int error = errno;
                throw Error(
                    error == ENOSPC || error == EDQUOT ? Error::Kind::Full : Error::Kind::Engine,
                    QStringLiteral("不能写入文件%1：%2。").arg(quotedPath(m_copy), store::systemErrorText(error)));
            }
        }
        if (!m_replacement->flush() || ::fsync(m_replacement->handle()) != 0)
            throw Error(Error::Kind::Full,
                        QStringLiteral("不能写入文件%1：%2。").arg(quotedPath(m_copy), store::systemErrorText(errno)));
        // The file the desk finds keeps the permissions of the one it replaces.
        m_replacement->setPermissions(m_exists
                                          ? QFile::permissions(m_path)
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        m_replacement->close();
        checkDatabase(m_copy, m_table);
    }

    // Puts the prepared copy in this file's place in one rename.
    void replace()
    {
        // A journal beside a file that could not be locked was left by a save into the old file;
        // the engine would roll it back into the new one.
        if (!locked() && QFileInfo::exists(journalOf(m_path)) && !QFile::remove(journalOf(m_path)))
            throw Error(Error::Kind::Engine,
                        QStringLiteral("不能删除旧的日志文件%1。").arg(quotedPath(journalOf(m_path))));
        if (::rename(QFile::encodeName(m_copy).constData(), QFile::encodeName(m_path).constData()) != 0)
            throw Error(
                Error::Kind::Engine,
                QStringLiteral("不能替换数据库文件%1：%2。").arg(quotedPath(m_path), store::systemErrorText(errno)));
        m_replacement->setAutoRemove(false);
    }

private:
    QString m_path;
    const store::TableDescriptor& m_table;
    bool m_exists = false;
    QString m_problem;
    sqlite3* m_lock = nullptr;
    std::unique_ptr<QTemporaryFile> m_replacement;
    QString m_copy; // its name
};

// Removes what killed restores left beside the current files (only names a restore writes).
void removeLeftovers(const QString& dataFolder)
{
    const QDir folder(dataFolder);
    for (const store::TableDescriptor* table : store::databaseTables()) {
        const QString pattern = QRegularExpression::escape(temporaryPattern(table->fileName))
                                    .replace(QStringLiteral("XXXXXX"), QStringLiteral("[A-Za-z0-9]{6}"));
        const QRegularExpression leftover(QLatin1Char('^') + pattern + QLatin1Char('$'));
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (leftover.match(name).hasMatch())
                QFile::remove(folder.filePath(name));
    }
}

// Copies the current files (and any journal beside them) byte for byte into a new folder of
// backupFolder, for files that cannot be saved as a checked backup. Its name is none a backup
// gets: the lists and --keep leave it alone. Empty when there is no file to save.
QString saveAsTheyAre(const std::vector<std::unique_ptr<CurrentFile>>& current, const QString& backupFolder)
{
    QStringList sources;
    for (const auto& file : current)
        for (const QString& path : {file->path(), journalOf(file->path())})
            if (QFileInfo(path).isFile())
                sources << path;
    if (sources.isEmpty())
        return QString();
    const std::unique_ptr<files::WorkFolder> work = startFolder(backupFolder);
    for (const QString& path : sources) {
        const QString copy = work->filePath(QFileInfo(path).fileName());
        QFile target(copy);
        if (!QFile::copy(path, copy) || !target.open(QIODevice::ReadWrite) || ::fsync(target.handle()) != 0)
            throw Error(
                Error::Kind::Engine,
                QStringLiteral("不能把文件%1复制到备份文件夹%2中。").arg(quotedPath(path), quotedPath(backupFolder)));
    }
    return finishFolder(*work, backupFolder, backupName(QDateTime::currentDateTime()) + QStringLiteral("_恢复前原样"));
}

QString savedIn(const RestoreResult& result)
{
    return result.savedAs.isEmpty() ? QString()
                                    : QStringLiteral("当前的文件已保存在%1。").arg(quotedPath(result.savedAs));
}

// Why a current file is not sound: damaged, or without the table and columns the desk needs, as
// the check of a backup finds it; empty when both files pass (or the check itself could not
// read them, which tells nothing of the files).
QString damageOf(const std::vector<std::unique_ptr<CurrentFile>>& current)
{
    for (const auto& file : current) {
        try {
            checkDatabase(file->path(), file->table());
        } catch (const Error& error) {
            if (error.kind() == Error::Kind::Corrupt || error.kind() == Error::Kind::BadSchema ||
                error.kind() == Error::Kind::NotADatabase)
                return error.description();
        }
    }
    return QString();
}

} // namespace

RestoreResult restoreBackup(const Restore& restore)
{
    const QString nothingReplaced = QStringLiteral("没有替换任何文件。");
    try {
        checkBackup(restore.backup);
    } catch (const Error& error) {
        throw Error(error.kind(),
                    QStringLiteral("备份%1不能用来恢复：%2%3")
                        .arg(quotedPath(restore.backup), store::asSentence(error.description()), nothingReplaced));
    }

    std::vector<std::unique_ptr<CurrentFile>> current;
    for (const store::TableDescriptor* table : store::databaseTables())
        current.push_back(std::make_unique<CurrentFile>(QDir(restore.dataFolder).filePath(table->fileName), *table));

    RestoreResult result;
    try {
        for (const auto& file : current)
            file->lock();
        removeLeftovers(restore.dataFolder);
        // The current files first become a backup of their own, so that the restore can be undone;
        // files that cannot are kept as they are.
        for (const auto& file : current)
            if (result.notABackupBecause.isEmpty())
                result.notABackupBecause = file->problem();
        if (result.notABackupBecause.isEmpty()) {
            try {
                result.savedAs = makeBackup(restore.dataFolder, restore.saveInto);
                result.savedAsBackup = true;
            } catch (const Error& error) {
                // Only a file the check refuses is kept byte for byte instead. Sound files that
                // could not be saved as a backup (the disk failed) stop the restore: what it
                // replaces can always be put back.
                result.notABackupBecause = damageOf(current);
                if (result.notABackupBecause.isEmpty())
                    throw error.kind() == Error::Kind::NotFlushed
                        ? error
                        : Error(error.kind(), QStringLiteral("当前的文件没能另存为备份：") + error.description());
            }
        }
        if (!result.savedAsBackup)
            result.savedAs = saveAsTheyAre(current, restore.saveInto);
        for (const auto& file : current)
            file->prepare(QDir(restore.backup).filePath(file->table().fileName));
    } catch (const Error& error) {
        throw Error(error.kind(), store::asSentence(error.description()) + savedIn(result) + nothingReplaced);
    }

    int replaced = 0;
    try {
        for (const auto& file : current) {
            file->replace();
            ++replaced;
        }
    } catch (const Error& error) {
        // What was renamed is made to last as far as the disk lets; the failure told is the first.
        try {
            store::syncFolder(restore.dataFolder);
        } catch (const Error&) {
        }
        if (replaced == 0)
            throw Error(error.kind(), store::asSentence(error.description()) + savedIn(result) + nothingReplaced);
        throw Error(error.kind(),
                    QStringLiteral("%1已换成备份中的文件，但%2%3")
                        .arg(quotedPath(current[0]->path()), store::asSentence(error.description()), savedIn(result)));
    }
    try {
        store::syncFolder(restore.dataFolder);
    } catch (const Error& error) {
        throw Error(Error::Kind::NotFlushed,
                    QStringLiteral("数据库文件%1和%2已换成备份中的文件，但%3断电时这次替换可能丢失。%4")
                        .arg(quotedPath(current[0]->path()), quotedPath(current[1]->path()),
                             store::asSentence(error.description()), savedIn(result)));
    }
    return result;
}

} // namespace backup
