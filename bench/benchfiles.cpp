// SPDX-License-Identifier: GPL-3.0-or-later

#include "benchfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

// Prepares the database files that the benchmark rows run on and holds the helpers those rows
// share. A size's pristine pair is copied into further folders, changed there by SQL and kept for
// later runs; restoreWorkFiles then copies the pair of the wanted state over the work pair. An
// empty file named "made", written last into each such folder, tells later calls that it is
// complete. filesFor comes first, as its SizeFiles carries the paths and the day the other steps
// use. RawDatabase serves both this preparation and the raw rows.
const QString kCdFile = QStringLiteral("光盘借用管理.mdb");
const QString kBookFile = QStringLiteral("图书借用.mdb");

// Flushes the file now, so that its write-back does not fall into a later timing. A read-only
// descriptor is enough, because fsync works on the file and not on what this descriptor wrote.
void makeDurable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    ::fsync(fd);
    ::close(fd);
}

void copyOver(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(QFile::encodeName(from).toStdString()), fs::path(QFile::encodeName(to).toStdString()),
                  fs::copy_options::overwrite_existing);
    // A journal left by an interrupted run belongs to the old content; SQLite could take it for a
    // hot journal and roll its pages back into the new copy.
    QFile::remove(to + QStringLiteral("-journal"));
    makeDurable(to);
}

} // namespace

QString dataDirectory()
{
    const QByteArray fromEnvironment = qgetenv("BORVIK_BENCH_DATA");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // build-bench/bin/borvik-bench reads build-bench/data.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../data"));
}

std::vector<int> availableSizes()
{
    std::vector<int> sizes;
    for (int records : {0, 10000, 100000, 1000000}) {
        const QDir folder(QDir(dataDirectory()).filePath(QString::number(records)));
        // A size counts only when both files are there, so a folder with just one of them is
        // passed over.
        if (folder.exists(kCdFile) && folder.exists(kBookFile))
            sizes.push_back(records);
    }
    return sizes;
}

QString SizeFiles::pristineCd() const
{
    return QDir(pristineDirectory).filePath(kCdFile);
}

QString SizeFiles::pristineBook() const
{
    return QDir(pristineDirectory).filePath(kBookFile);
}

QString SizeFiles::workCd() const
{
    return QDir(workDirectory).filePath(kCdFile);
}

QString SizeFiles::workBook() const
{
    return QDir(workDirectory).filePath(kBookFile);
}

QString SizeFiles::indexFreeDirectory() const
{
    const QString folder = QDir(pristineDirectory).filePath(QStringLiteral("index-free"));
    const QString stamp = QDir(folder).filePath(QStringLiteral("made"));
    if (!QFile::exists(stamp)) {
        QDir().mkpath(folder);
        for (const QString& file : {kCdFile, kBookFile}) {
            const QString copy = QDir(folder).filePath(file);
            copyOver(QDir(pristineDirectory).filePath(file), copy);
            RawDatabase db(copy);
            const std::string table = file == kCdFile ? "光盘管理" : "图书";
            // VACUUM rebuilds the file, so the pages of the dropped indexes do not stay behind as
            // free space. It cannot run inside a transaction, so none is opened here.
            db.execute("DROP INDEX \"" + table + "_是否超时\"; DROP INDEX \"" + table + "_归还日期_其他格式\"; VACUUM");
        }
        // Opening for writing creates the stamp, and only its existence is checked. It comes after
        // both files: if a statement throws, no stamp is left and the next call starts again from
        // new copies.
        QFile made(stamp);
        if (!made.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + stamp.toStdString());
    }
    return folder;
}

// A folder beside the pristine pair made once from it: each file copied, then changed by the
// statements given (its table's name for {T}, its number and title columns' for {N} and {TI}).
static QString derivedDirectory(const SizeFiles& files, const QString& name, const std::string& sql)
{
    // The stamp records that the folder was made, not by which statements, so each name must stand
    // for one text of SQL. After a change to that text, delete the existing folder to have it made
    // again.
    const QString folder = QDir(files.pristineDirectory).filePath(name);
    const QString stamp = QDir(folder).filePath(QStringLiteral("made"));
    if (!QFile::exists(stamp)) {
        QDir().mkpath(folder);
        for (const QString& file : {kCdFile, kBookFile}) {
            const QString copy = QDir(folder).filePath(file);
            copyOver(QDir(files.pristineDirectory).filePath(file), copy);
            RawDatabase db(copy);
            QString statements = QString::fromStdString(sql);
            statements
                .replace(QLatin1String("{TI}"),
                         file == kCdFile ? QStringLiteral("光盘名称") : QStringLiteral("图书名称"))
                .replace(QLatin1String("{T}"), file == kCdFile ? QStringLiteral("光盘管理") : QStringLiteral("图书"))
                .replace(QLatin1String("{N}"),
                         file == kCdFile ? QStringLiteral("光盘编号") : QStringLiteral("图书编号"));
            db.execute(statements.toStdString());
            makeDurable(copy);
        }
        QFile made(stamp);
        if (!made.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + stamp.toStdString());
    }
    return folder;
}

QString SizeFiles::historyFreeDirectory() const
{
    // Not vacuumed: the desk's table keeps its pages where they were, so that only the history
    // tells the two apart.
    return derivedDirectory(*this, QStringLiteral("history-free"),
                            "DROP TRIGGER borvik_history_insert; DROP TRIGGER borvik_history_update; DROP TRIGGER "
                            "borvik_history_delete; DROP TABLE borvik_loans; DROP TABLE borvik_deleted; DROP TABLE "
                            "borvik_added; DROP TABLE borvik_meta");
}

// With 10,000 records each file gets 5,000 loans. The lower limit of 1 keeps the divisor in the
// SQL above zero for the empty size, where the join with an empty table inserts nothing.
QString SizeFiles::longHistoryDirectory() const
{
    // Each loan of an item of the table, lent for a fortnight and back after ten days; the loans
    // in the order of their lending dates, as the desk adds them.
    const std::string loans = std::to_string(std::max(1, records / 2));
    const std::string first = madeOn.addYears(-10).toString(Qt::ISODate).toStdString();
    // Whole-number division spreads the loans over 3650 days: of 5,000, loan 0 falls on day 0,
    // loan 2,500 on day 1825 and loan 4,999 on day 3649. The return is at 10:00, as 36000 seconds
    // are added to midnight. Items are taken by rowid and wrap round after the highest; a rowid
    // missing from the table yields no loan, since the join finds no match.
    return derivedDirectory(
        *this, QStringLiteral("long-history"),
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + loans +
            ") INSERT INTO borvik_loans (item, number, title, member_number, member_name, contact, lent_on, due_on, "
            "returned_at) SELECT t.rowid, t.\"{N}\", t.\"{TI}\", printf('M%05d', i % 3000), '会员' || (i % 3000), "
            "'138 0000 ' || (i % 10000), datetime('" +
            first + "', '+' || (i * 3650 / " + loans + ") || ' days'), datetime('" + first + "', '+' || (i * 3650 / " +
            loans + " + 14) || ' days'), datetime('" + first + "', '+' || (i * 3650 / " + loans +
            " + 10) || ' days', '+36000 seconds') FROM n JOIN \"{T}\" AS t ON t.rowid = i % (SELECT max(rowid) FROM "
            "\"{T}\") + 1; COMMIT");
}

QString SizeFiles::indexFreeCd() const
{
    return QDir(indexFreeDirectory()).filePath(kCdFile);
}

QString SizeFiles::indexFreeBook() const
{
    return QDir(indexFreeDirectory()).filePath(kBookFile);
}

SizeFiles filesFor(int records)
{
    SizeFiles files;
    files.records = records;
    files.pristineDirectory = QDir(dataDirectory()).filePath(QString::number(records));
    files.workDirectory = QDir(files.pristineDirectory).filePath(QStringLiteral("work"));
    QDir().mkpath(files.workDirectory);
    QFile stamp(QDir(files.pristineDirectory).filePath(QStringLiteral("made-on")));
    if (stamp.open(QIODevice::ReadOnly))
        files.madeOn = QDate::fromString(QString::fromLatin1(stamp.readAll().trimmed()), Qt::ISODate);
    // A missing or badly formed made-on file leaves the date invalid; the current day is used
    // then, so the date sums still work.
    if (!files.madeOn.isValid())
        files.madeOn = QDate::currentDate();
    return files;
}

// Both statements pass over records without a return date, but differ for those not yet overdue:
// CDs keep the flag they have, while books get "否". aDayOn picks its records by that same
// difference.
void rawSweep(const SizeFiles& files, const QString& directory)
{
    // Dates are compared as text, which follows time because the layout is fixed in width and runs
    // from year to second. Today is a midnight, so a loan due at noon the day before is overdue.
    const std::string today = files.today().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    {
        RawDatabase cd(QDir(directory).filePath(kCdFile));
        cd.execute("UPDATE \"光盘管理\" SET \"是否超时\" = CASE WHEN \"归还日期\" < '" + today +
                   "' THEN '是' ELSE \"是否超时\" END WHERE \"归还日期\" IS NOT NULL");
    }
    RawDatabase book(QDir(directory).filePath(kBookFile));
    book.execute("UPDATE \"图书\" SET \"是否超时\" = CASE WHEN \"归还日期\" < '" + today +
                 "' THEN '是' ELSE '否' END WHERE \"归还日期\" IS NOT NULL");
}

namespace {

// A day on from a swept pair: 1% of each table's lent records, spread evenly over it, fall due
// yesterday while their flag still says they were not (CDs without a flag, books with "否").
void aDayOn(const SizeFiles& files, const QString& directory)
{
    const std::string yesterday =
        files.today().addDays(-1).toString(QStringLiteral("yyyy-MM-dd 12:00:00")).toStdString();
    const std::string today = files.today().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    const auto change = [&](const QString& file, const std::string& table, const std::string& notYet) {
        RawDatabase db(QDir(directory).filePath(file));
        const std::string lent = db.scalarText("SELECT count(*) FROM \"" + table + "\" WHERE \"归还日期\" IS NOT NULL");
        const std::string waiting = db.scalarText("SELECT count(*) FROM \"" + table + "\" WHERE " + notYet +
                                                  " AND \"归还日期\" >= '" + today + "'");
        // The step between changed records. With 5,000 lent and 4,000 waiting, the goal is 5000 /
        // 100 = 50 and the step 4000 / 50 = 80. Rounding down can match too many: 149 waiting for
        // a goal of 50 gives step 2 and 74 matches, which the LIMIT cuts to 50. With fewer than
        // 100 lent the LIMIT is 0 and nothing changes.
        const long long every = std::max(1LL, std::stoll(waiting) / std::max(1LL, std::stoll(lent) / 100));
        db.execute("UPDATE \"" + table + "\" SET \"归还日期\" = '" + yesterday +
                   "' WHERE rowid IN (SELECT id FROM (SELECT rowid AS id, row_number() OVER (ORDER BY rowid) AS n "
                   "FROM \"" +
                   table + "\" WHERE " + notYet + " AND \"归还日期\" >= '" + today + "') WHERE n % " +
                   std::to_string(every) + " = 0 LIMIT " + std::to_string(std::stoll(lent) / 100) + ")");
    };
    change(kCdFile, "光盘管理", "\"归还日期\" IS NOT NULL AND \"是否超时\" IS NULL");
    change(kBookFile, "图书", "\"是否超时\" = '否'");
}

// The pair in a state, made once from the pristine one (or its index-free copy).
QString stateDirectory(const SizeFiles& files, FileState state, bool indexFree)
{
    const QString fresh = indexFree ? files.indexFreeDirectory() : files.pristineDirectory;
    if (state == FileState::Fresh)
        return fresh;
    const QString name =
        QLatin1String(state == FileState::Swept ? "swept" : "morning") + QLatin1String(indexFree ? "-index-free" : "");
    const QString folder = QDir(files.pristineDirectory).filePath(name);
    const QString stamp = QDir(folder).filePath(QStringLiteral("made"));
    if (!QFile::exists(stamp)) {
        // Morning builds on Swept and Swept on Fresh, so the recursion is at most two deep, and
        // asking for a morning pair also leaves a swept one behind.
        const QString from =
            stateDirectory(files, state == FileState::Morning ? FileState::Swept : FileState::Fresh, indexFree);
        QDir().mkpath(folder);
        copyOver(QDir(from).filePath(kCdFile), QDir(folder).filePath(kCdFile));
        copyOver(QDir(from).filePath(kBookFile), QDir(folder).filePath(kBookFile));
        if (state == FileState::Swept)
            rawSweep(files, folder);
        else
            aDayOn(files, folder);
        makeDurable(QDir(folder).filePath(kCdFile));
        makeDurable(QDir(folder).filePath(kBookFile));
        QFile made(stamp);
        if (!made.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + stamp.toStdString());
    }
    return folder;
}

// POSIX_FADV_DONTNEED does not drop dirty pages, so the data is synced first. Offset and length 0
// cover the whole file.
void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

void restoreWorkFiles(const SizeFiles& files, FileState state, bool indexFree)
{
    // The first request for a state may build its folders here, so call this outside the timed
    // part.
    const QString from = stateDirectory(files, state, indexFree);
    copyOver(QDir(from).filePath(kCdFile), files.workCd());
    copyOver(QDir(from).filePath(kBookFile), files.workBook());
}

void restoreWorkFilesFrom(const SizeFiles& files, const QString& directory)
{
    copyOver(QDir(directory).filePath(kCdFile), files.workCd());
    copyOver(QDir(directory).filePath(kBookFile), files.workBook());
}

void dropWorkFilesFromCache(const SizeFiles& files)
{
    dropFromCache(files.workCd());
    dropFromCache(files.workBook());
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 2,500 pages of 4,096 bytes give 10,240,000.
    return fields.size() > 1 ? fields[1].toLongLong() * qint64(sysconf(_SC_PAGESIZE)) : 0;
}

RawDatabase::RawDatabase(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
}

RawDatabase::~RawDatabase()
{
    // Statements go first, as sqlite3_close refuses a connection that still has unfinalized ones.
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    sqlite3_close(m_db);
}

// The exact SQL text is the key, so even different spacing prepares another statement. The
// connection owns the result and finalizes it when destroyed; callers must not. Two users of the
// same text share one statement and would rewind each other.
sqlite3_stmt* RawDatabase::statement(const std::string& sql)
{
    for (auto& entry : m_statements) {
        if (entry.first == sql) {
            // A reset rewinds the statement but keeps its bound parameters.
            sqlite3_reset(entry.second);
            return entry.second;
        }
    }
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db) + (": " + sql));
    m_statements.emplace_back(sql, prepared);
    return prepared;
}

void RawDatabase::execute(const std::string& sql)
{
    char* message = nullptr;
    // Runs the statements of the text in turn and stops at the first that fails.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "error";
        sqlite3_free(message);
        throw std::runtime_error(text + ": " + sql);
    }
}

std::string RawDatabase::scalarText(const std::string& sql)
{
    sqlite3_stmt* query = statement(sql);
    std::string text;
    // A NULL value gives an empty text just as a missing row does, as with max(rowid) of an empty
    // table. The text is copied before the reset, which ends the life of SQLite's pointer.
    if (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_reset(query);
    return text;
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    // The length is passed in bytes, and SQLITE_STATIC makes SQLite keep the pointer instead of a
    // copy.
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

int stepAll(sqlite3_stmt* statement)
{
    int rows = 0;
    int rc;
    size_t touched = 0;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // Asking for the text first converts a number, so the byte count after it is that of
            // the text.
            sqlite3_column_text(statement, c);
            touched += size_t(sqlite3_column_bytes(statement, c));
        }
    }
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(statement)));
    sqlite3_reset(statement);
    // Keep the reads from being optimised away.
    benchmark::DoNotOptimize(touched);
    return rows;
}

platform::Answer OperatorBoxes::show(const QString& text, platform::Buttons buttons, platform::Icon, const QString&)
{
    shown << text;
    switch (buttons) {
    case platform::Buttons::YesNo:
        return platform::Answer::Yes;
    case platform::Buttons::OkCancel:
    case platform::Buttons::Ok:
        return platform::Answer::Ok;
    // Cancel and not Retry, so that a failing operation is not tried again without end.
    case platform::Buttons::RetryCancel:
        return platform::Answer::Cancel;
    }
    return platform::Answer::Ok;
}

Probe probeFor(const QString& path, const QString& table, const QString& numberColumn, const QString& nameColumn,
               const QString& latinStart)
{
    RawDatabase db(path);
    const std::string last = db.scalarText("SELECT max(rowid) FROM \"" + table.toStdString() + "\"");
    // The search starts at half the highest rowid: 10,000 gives 5,000. An empty table starts at 1,
    // and so does a highest rowid of 1, whose half rounds to 0.
    const std::string middle = std::to_string(last.empty() ? 1 : std::max(1LL, std::stoll(last) / 2));
    const std::string from = "FROM \"" + table.toStdString() + "\" WHERE rowid >= " + middle;
    Probe probe;
    // The first record from there on that has no borrower; empty when there is none.
    probe.number = db.scalarText("SELECT \"" + numberColumn.toStdString() + "\" " + from +
                                 " AND \"借用人会员号\" IS NULL ORDER BY rowid LIMIT 1");
    probe.latinName =
        db.scalarText("SELECT \"" + nameColumn.toStdString() + "\" " + from + " AND \"" + nameColumn.toStdString() +
                      "\" LIKE '" + latinStart.toStdString() + "%' ORDER BY rowid LIMIT 1");
    probe.typedName = QString::fromStdString(probe.latinName).toLower();
    return probe;
}

} // namespace bench
