// SPDX-License-Identifier: GPL-3.0-or-later

#include "importer.h"

#include "store/error.h"
#include "store/files.h"
#include "store/paths.h"
#include "store/schema.h"
#include "store/storedrecords.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace legacy {

using store::quotedPath;

namespace {

const QString kJournalName = QStringLiteral("journal");
const QByteArray kInPlace = QByteArrayLiteral("in place\n");
const QByteArray kBeside = QByteArrayLiteral("beside\n");
const QString kNothingWritten = QStringLiteral("没有写入任何文件，旧文件保持原样。");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// What tells one file from another, and a changed file from itself.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<Identity> identity(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool sameFile(const QString& a, const QString& b)
{
    const auto first = identity(a);
    const auto second = identity(b);
    return first && second && first->device == second->device && first->inode == second->inode;
}

bool exists(const QString& path)
{
    return identity(path).has_value();
}

// Makes what was renamed or linked in a folder last across a power cut.
void syncFolder(const QString& folder)
{
    try {
        store::syncFolder(folder);
    } catch (const store::Error& error) {
        throw ImportError(error.description());
    }
}

void makeFolder(const QString& folder)
{
    if (::mkdir(native(folder).constData(), 0777) != 0 && errno != EEXIST)
        throw ImportError(
            QStringLiteral("不能建立文件夹%1：%2").arg(quotedPath(folder), store::systemErrorText(errno)));
    if (!QFileInfo(folder).isDir())
        throw ImportError(QStringLiteral("%1不是文件夹。").arg(quotedPath(folder)));
}

void moveFile(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw ImportError(QStringLiteral("不能把文件%1改名为%2：%3")
                              .arg(quotedPath(from), quotedPath(to), store::systemErrorText(errno)));
}

// Puts a file at a name where there is none, never over one.
void placeNew(const QString& from, const QString& to)
{
    if (store::placeWithoutReplacing(from, to))
        return;
    if (errno == EEXIST)
        throw ImportError(QStringLiteral("文件%1已经存在，不会覆盖它。").arg(quotedPath(to)));
    throw ImportError(QStringLiteral("不能把文件%1改名为%2：%3")
                          .arg(quotedPath(from), quotedPath(to), store::systemErrorText(errno)));
}

// Keeps the old file under its name in the kept folder as well: a second name of the same file
// where the file system has them, so that the file is never without a name while the new one
// takes its place; else it is moved there.
void keepOld(const QString& old, const QString& kept)
{
    if (::link(native(old).constData(), native(kept).constData()) == 0)
        return;
    const int error = errno;
    if (error == EEXIST)
        throw ImportError(QStringLiteral("%1已经存在，不会覆盖它。").arg(quotedPath(kept)));
    if (error != EPERM && error != ENOTSUP && error != EXDEV && error != EMLINK)
        throw ImportError(QStringLiteral("不能把旧文件%1移到%2：%3")
                              .arg(quotedPath(old), quotedPath(kept), store::systemErrorText(error)));
    if (::renameat2(AT_FDCWD, native(old).constData(), AT_FDCWD, native(kept).constData(), RENAME_NOREPLACE) != 0) {
        const int moveError = errno;
        if (moveError != EINVAL && moveError != ENOSYS && moveError != ENOTSUP)
            throw ImportError(QStringLiteral("不能把旧文件%1移到%2：%3")
                                  .arg(quotedPath(old), quotedPath(kept), store::systemErrorText(moveError)));
        if (exists(kept))
            throw ImportError(QStringLiteral("%1已经存在，不会覆盖它。").arg(quotedPath(kept)));
        moveFile(old, kept);
    }
}

void writeJournal(const QString& work, bool inPlace)
{
    const QString part = QDir(work).filePath(kJournalName + QStringLiteral(".part"));
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(inPlace ? kInPlace : kBeside) < 0 ||
        !file.flush() || ::fsync(file.handle()) != 0)
        throw ImportError(QStringLiteral("不能写入文件%1：%2").arg(quotedPath(part), store::systemErrorText(errno)));
    file.close();
    moveFile(part, QDir(work).filePath(kJournalName));
    syncFolder(work);
}

bool removeWorkFolder(const QString& work)
{
    return QDir(work).removeRecursively();
}

// What finishes an import cut short: the same import again, the command on a line of its own.
QString importCommand(const QString& from, const QString& to)
{
    return QStringLiteral("%1 --from %2 --to %3")
        .arg(store::programCommand(QStringLiteral("borvik-import")), store::shellQuoted(from), store::shellQuoted(to));
}

QString runAgain(const QString& from, const QString& to)
{
    return QStringLiteral("再运行一次即可完成：\n  ") + importCommand(from, to);
}

// The end of the last step: with the journal gone the import is complete. What fails after that
// undoes nothing; it is returned, to be told beside the import done.
QString finishWorkFolder(const QString& work, const QString& from, const QString& to)
{
    const QString journal = QDir(work).filePath(kJournalName);
    if (::unlink(native(journal).constData()) != 0 && errno != ENOENT)
        throw ImportError(QStringLiteral("新文件已经就位，但不能删除文件%1：%2。导入还没有结束。")
                              .arg(quotedPath(journal), store::systemErrorText(errno)) +
                          runAgain(from, to));
    try {
        syncFolder(work);
        removeWorkFolder(work);
        syncFolder(to);
    } catch (const ImportError& error) {
        return store::asSentence(error.description());
    }
    return QString();
}

int countLent(const RecordSet& records, const store::TableDescriptor& table)
{
    // The CD desk counts an empty member number as lent, the book desk does not.
    const bool cds = &table == &store::cdTable();
    const int member = table.columnIndex(store::kMemberNumber);
    int lent = 0;
    for (int i = 0; i < records.size(); ++i) {
        const auto value = records.value(i, member);
        lent += value && (cds || !value->empty());
    }
    return lent;
}

int countOverdue(const RecordSet& records, const store::TableDescriptor& table, const QDate& today)
{
    // As the start-up sweep sees it: a due date before today. Stored dates sort as their text.
    const std::string midnight = today.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toStdString();
    const int due = table.columnIndex(store::kDueOn);
    int overdue = 0;
    for (int i = 0; i < records.size(); ++i) {
        const auto value = records.value(i, due);
        overdue += value && *value < midnight;
    }
    return overdue;
}

TableSummary summarize(const QString& path, const store::TableDescriptor& table, const RecordSet& records,
                       const QDate& today)
{
    TableSummary summary;
    summary.path = path;
    summary.table = table.name;
    summary.records = records.size();
    summary.lent = countLent(records, table);
    summary.overdue = countOverdue(records, table, today);
    return summary;
}

// Writes the new file as borvik-mkdb makes one, with every record in the old order.
void writeNewFile(const QString& path, const store::TableDescriptor& table, const RecordSet& records)
{
    store::BulkInserter inserter(path, table);
    std::vector<std::string_view> values(size_t(table.columnCount()));
    for (int i = 0; i < records.size(); ++i) {
        for (int c = 0; c < table.columnCount(); ++c) {
            const auto value = records.value(i, c);
            values[size_t(c)] = value ? *value : std::string_view();
        }
        inserter.add(values.data());
    }
    inserter.commit();
}

QString shownValue(const std::optional<std::string_view>& value)
{
    if (!value)
        return QStringLiteral("空值");
    return QStringLiteral("“%1”").arg(QString::fromUtf8(value->data(), qsizetype(value->size())));
}

// Reads the new file back as the program will, and compares it record by record with what was
// read from the old one.
void compareWithOld(const QString& path, const store::TableDescriptor& table, const RecordSet& records,
                    const QString& oldPath)
{
    store::StoredRecords stored(path, table);
    for (int i = 0; i < records.size(); ++i) {
        const QString record = QStringLiteral("第%1条记录（旧文件%2的%3）")
                                   .arg(i + 1)
                                   .arg(quotedPath(oldPath), placeText(records.place(i)));
        if (!stored.next())
            throw ImportError(
                QStringLiteral("新文件%1读回时少了表“%2”的%3。").arg(quotedPath(path), table.name, record));
        for (int c = 0; c < table.columnCount(); ++c) {
            const auto meant = records.value(i, c);
            const auto found = stored.value(c);
            if (meant != found)
                throw ImportError(QStringLiteral("新文件%1读回时，表“%2”%3的列“%4”是%5，应是%6。")
                                      .arg(quotedPath(path), table.name, record, table.columns[c], shownValue(found),
                                           shownValue(meant)));
        }
    }
    if (stored.next())
        throw ImportError(QStringLiteral("新文件%1读回时多了记录。").arg(quotedPath(path)));
}

} // namespace

void writeAndCheck(const QString& path, const store::TableDescriptor& table, const RecordSet& records,
                   const QString& oldPath)
{
    try {
        writeNewFile(path, table, records);
        compareWithOld(path, table, records, oldPath);
    } catch (const store::Error& error) {
        throw ImportError(error.description());
    }
}

namespace {

struct Folders {
    QString from;
    QString to;
    QString work;
    QString kept;
    bool inPlace = false;
    bool toMissing = false; // to is made by the import

    QString oldFile(int i) const { return QDir(from).filePath(store::databaseTables()[size_t(i)]->fileName); }
    QString keptFile(int i) const { return QDir(kept).filePath(store::databaseTables()[size_t(i)]->fileName); }
    QString workFile(int i) const { return QDir(work).filePath(store::databaseTables()[size_t(i)]->fileName); }
    QString newFile(int i) const { return QDir(to).filePath(store::databaseTables()[size_t(i)]->fileName); }
};

Folders folders(const ImportOptions& options)
{
    Folders result;
    for (const auto& [given, folder] : {std::pair{options.from, &result.from}, std::pair{options.to, &result.to}}) {
        const QFileInfo info(given);
        if (!info.exists() && folder == &result.to) {
            // Made once the old files are read (makeNewFolder).
            result.to = QDir::cleanPath(info.absoluteFilePath());
            result.toMissing = true;
            continue;
        }
        if (!info.exists())
            throw ImportError(QStringLiteral("找不到文件夹%1。").arg(quotedPath(given)));
        if (!info.isDir())
            throw ImportError(QStringLiteral("%1不是文件夹。").arg(quotedPath(given)));
        *folder = QDir::cleanPath(info.absoluteFilePath());
    }
    result.inPlace = QFileInfo(result.from).canonicalFilePath() == QFileInfo(result.to).canonicalFilePath();
    result.work = QDir(result.to).filePath(kWorkFolderName);
    result.kept = QDir(result.from).filePath(kKeptFolderName);
    return result;
}

// Takes away again the folders an import that failed made, newest first, when they are empty.
void removeMadeFolders(const QStringList& made)
{
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        ::rmdir(native(*it).constData());
}

// Nothing is in the way: the old files are there and no Borvik file would be overwritten.
void requireNothingInTheWay(const Folders& at)
{
    for (int i = 0; i < 2; ++i) {
        const QString old = at.oldFile(i);
        if (!exists(old))
            throw ImportError(QStringLiteral("找不到旧文件%1。").arg(quotedPath(old)));
        if (store::hasDatabaseHeader(old))
            throw ImportError(
                QStringLiteral("文件%1已经是 Borvik 的数据库文件，不需要导入，也不会覆盖它。").arg(quotedPath(old)));
        if (at.inPlace) {
            if (exists(at.kept) && !QFileInfo(at.kept).isDir())
                throw ImportError(QStringLiteral("%1不是文件夹。").arg(quotedPath(at.kept)));
            if (exists(at.keptFile(i)))
                throw ImportError(QStringLiteral("文件夹%1中已经有文件“%2”，不会覆盖它。")
                                      .arg(quotedPath(at.kept), store::databaseTables()[size_t(i)]->fileName));
        } else if (exists(at.newFile(i))) {
            throw ImportError(QStringLiteral("文件%1已经存在，不会覆盖它。").arg(quotedPath(at.newFile(i))));
        }
    }
}

// Undoes a last step that failed before any new file was in place.
void undoKeeping(const Folders& at, bool madeKeptFolder)
{
    for (int i = 0; i < 2; ++i) {
        if (exists(at.oldFile(i))) {
            if (sameFile(at.oldFile(i), at.keptFile(i)))
                ::unlink(native(at.keptFile(i)).constData());
        } else if (exists(at.keptFile(i))) {
            ::rename(native(at.keptFile(i)).constData(), native(at.oldFile(i)).constData());
        }
    }
    if (madeKeptFolder)
        ::rmdir(native(at.kept).constData());
}

// The last step: the old files into the kept folder (in place), the new files into place. A
// journal in the work folder says that this step has begun, so that an import killed in it is
// finished by the next. Returns what failed once the import was complete (see finishWorkFolder).
QString putInPlace(const Folders& at)
{
    bool madeKeptFolder = false;
    int placed = 0;
    try {
        writeJournal(at.work, at.inPlace);
        if (at.inPlace) {
            madeKeptFolder = !exists(at.kept);
            makeFolder(at.kept);
            syncFolder(at.from);
            for (int i = 0; i < 2; ++i)
                keepOld(at.oldFile(i), at.keptFile(i));
            syncFolder(at.kept);
            syncFolder(at.from);
            for (int i = 0; i < 2; ++i) {
                // The old file is safe under its second name before its first goes to the new one.
                if (exists(at.oldFile(i)) && !sameFile(at.oldFile(i), at.keptFile(i)))
                    throw ImportError(
                        QStringLiteral("旧文件%1没能保存到%2。").arg(quotedPath(at.oldFile(i)), quotedPath(at.kept)));
                moveFile(at.workFile(i), at.newFile(i));
                ++placed;
            }
        } else {
            for (int i = 0; i < 2; ++i) {
                placeNew(at.workFile(i), at.newFile(i));
                ++placed;
            }
        }
        syncFolder(at.to);
    } catch (const ImportError& error) {
        if (placed == 0) {
            undoKeeping(at, madeKeptFolder);
            // A journal that stays makes the next run finish the import (its new files are whole
            // and checked): that is said, rather than that it will start again.
            if (removeWorkFolder(at.work) || !exists(QDir(at.work).filePath(kJournalName)))
                throw ImportError(store::followedBy(error.description(), kNothingWritten));
            throw ImportError(store::followedBy(error.description(), kNothingWritten) +
                              QStringLiteral("但文件夹%1删不掉，再运行一次会完成这次导入：\n  %2")
                                  .arg(quotedPath(at.work), importCommand(at.from, at.to)));
        }
        throw ImportError(
            store::followedBy(error.description(), QStringLiteral("导入没有完成。") + runAgain(at.from, at.to)));
    }
    return finishWorkFolder(at.work, at.from, at.to);
}

// Finishes an import that was killed in its last step: its new files were complete and checked.
ImportResult finishCutShort(const Folders& given, const QDate& today)
{
    QFile journal(QDir(given.work).filePath(kJournalName));
    if (!journal.open(QIODevice::ReadOnly))
        throw ImportError(
            QStringLiteral("不能读取文件%1：%2").arg(quotedPath(journal.fileName()), store::fileErrorText(journal)));
    Folders at = given;
    at.inPlace = journal.readAll() == kInPlace;
    journal.close();
    at.from = at.to;
    at.kept = QDir(at.to).filePath(kKeptFolderName);

    const QString unfinished = QStringLiteral("上一次导入在最后一步被中断了，但现在不能完成它：");
    try {
        for (int i = 0; i < 2; ++i) {
            if (!exists(at.workFile(i))) {
                // Already in place.
                if (!store::hasDatabaseHeader(at.newFile(i)))
                    throw ImportError(unfinished + QStringLiteral("找不到新文件%1。").arg(quotedPath(at.workFile(i))));
                continue;
            }
            if (at.inPlace) {
                if (!exists(at.keptFile(i))) {
                    if (!exists(at.oldFile(i)) || store::hasDatabaseHeader(at.oldFile(i)))
                        throw ImportError(unfinished +
                                          QStringLiteral("找不到旧文件%1。").arg(quotedPath(at.oldFile(i))));
                    makeFolder(at.kept);
                    keepOld(at.oldFile(i), at.keptFile(i));
                    syncFolder(at.kept);
                    syncFolder(at.from);
                } else if (exists(at.oldFile(i)) && !sameFile(at.oldFile(i), at.keptFile(i))) {
                    throw ImportError(unfinished + QStringLiteral("%1和%2是两个不同的文件。")
                                                       .arg(quotedPath(at.oldFile(i)), quotedPath(at.keptFile(i))));
                }
                moveFile(at.workFile(i), at.newFile(i));
            } else {
                placeNew(at.workFile(i), at.newFile(i));
            }
            syncFolder(at.to);
        }
    } catch (const ImportError& error) {
        // The journal stays: the next run goes on from where this one stopped.
        if (error.description().startsWith(unfinished))
            throw;
        throw ImportError(unfinished + store::followedBy(error.description(), runAgain(at.from, at.to)));
    }
    ImportResult result;
    result.notFlushed = finishWorkFolder(at.work, at.from, at.to);
    result.inPlace = at.inPlace;
    result.resumed = true;
    result.keptFolder = at.inPlace ? at.kept : QString();
    for (int i = 0; i < 2; ++i) {
        const store::TableDescriptor& table = *store::databaseTables()[size_t(i)];
        RecordSet records(table.columnCount());
        try {
            store::StoredRecords stored(at.newFile(i), table);
            while (stored.next()) {
                for (int c = 0; c < table.columnCount(); ++c)
                    records.addValue(stored.value(c));
                records.endRecord({});
            }
        } catch (const store::Error& error) {
            throw ImportError(error.description());
        }
        result.tables.push_back(summarize(at.newFile(i), table, records, today));
    }
    return result;
}

} // namespace

ImportResult importOldFiles(const ImportOptions& options)
{
    const Folders at = folders(options);
    if (exists(QDir(at.work).filePath(kJournalName)))
        return finishCutShort(at, options.today);

    ImportResult result;
    result.inPlace = at.inPlace;
    result.keptFolder = at.inPlace ? at.kept : QString();
    std::vector<OldTable> old;
    std::array<std::optional<Identity>, 2> read{};
    QStringList madeFolders;
    try {
        // New files left by an import cut short before its last step: never in place, not wanted.
        if (exists(at.work))
            removeWorkFolder(at.work);
        requireNothingInTheWay(at);
        for (int i = 0; i < 2; ++i) {
            read[size_t(i)] = identity(at.oldFile(i));
            old.push_back(readInChildProcess(at.oldFile(i), *store::databaseTables()[size_t(i)], options.charset));
        }

        if (at.toMissing) {
            const QString problem = store::makeFolder(at.to, &madeFolders);
            if (!problem.isEmpty())
                throw ImportError(problem);
            result.madeFolder = at.to;
        }
        makeFolder(at.work);
        try {
            for (int i = 0; i < 2; ++i)
                writeAndCheck(at.workFile(i), *store::databaseTables()[size_t(i)], old[size_t(i)].records,
                              at.oldFile(i));
            syncFolder(at.work);
            // The old files as they were read: nothing wrote into them meanwhile.
            for (int i = 0; i < 2; ++i) {
                if (identity(at.oldFile(i)) != read[size_t(i)])
                    throw ImportError(QStringLiteral("旧文件%1在导入的过程中被改动了，请关掉用它的程序再导入。")
                                          .arg(quotedPath(at.oldFile(i))));
            }
            requireNothingInTheWay(at);
        } catch (...) {
            removeWorkFolder(at.work);
            throw;
        }
    } catch (const ImportError& error) {
        removeMadeFolders(madeFolders);
        throw ImportError(store::followedBy(error.description(), kNothingWritten));
    } catch (const store::Error& error) {
        removeMadeFolders(madeFolders);
        throw ImportError(store::followedBy(error.description(), kNothingWritten));
    }

    result.notFlushed = putInPlace(at);

    for (int i = 0; i < 2; ++i) {
        TableSummary summary =
            summarize(at.newFile(i), *store::databaseTables()[size_t(i)], old[size_t(i)].records, options.today);
        summary.format = old[size_t(i)].facts.format;
        summary.oldPath = at.oldFile(i);
        summary.otherColumns = old[size_t(i)].facts.otherColumns;
        result.tables.push_back(summary);
    }
    return result;
}

} // namespace legacy
