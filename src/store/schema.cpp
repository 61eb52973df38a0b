// SPDX-License-Identifier: GPL-3.0-or-later

#include "schema.h"

#include "connection.h"
#include "error.h"
#include "files.h"
#include "sweep.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace store {

QString indexSql(const TableDescriptor& table)
{
    // The lookups by number and the name searches fold letter case, so both indexes fold A to Z
    // (the engine's own NOCASE, which any SQLite knows); the store checks the other letters.
    const auto index = [&](int position) {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 COLLATE NOCASE);\n")
            .arg(quoted(table.name + QLatin1Char('_') + table.columns[position]), quoted(table.name),
                 quoted(table.columns[position]));
    };
    return index(0) + index(1);
}

QString newFileSql(const TableDescriptor& table)
{
    return schemaSql(table);
}

void createDatabaseFile(const QString& path, const TableDescriptor& table)
{
    BulkInserter file(path, table);
    file.commit();
}

QString existingFileProblem(const QString& path, const TableDescriptor& table)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    const QString incomplete = QStringLiteral("它不是完整的数据库文件（也许生成它时中断了，或者它已损坏）。");
    if (!info.isFile())
        return QStringLiteral("“%1”不是文件。").arg(shown);
    if (info.size() == 0)
        return QStringLiteral("文件“%1”是空的：").arg(shown) + incomplete;
    QString access = accessFileProblem(path);
    if (!access.isEmpty())
        return access;
    // Immutable: the engine reads the bytes there, and neither locks the file nor looks for a
    // journal beside it (which it would play into the file).
    const QByteArray uri =
        QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded(QUrl::FullyEncoded) + QByteArrayLiteral("?immutable=1");
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                                &statement, nullptr);
    bool hasTable = false;
    if (rc == SQLITE_OK) {
        const QByteArray name = table.name.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(statement);
        hasTable = rc == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0;
    }
    QString failure = rc == SQLITE_ROW ? QString() : engineError(rc, path, db).description();
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!failure.isEmpty())
        return failure;
    if (!hasTable)
        return QStringLiteral("数据库文件“%1”中没有表“%2”：").arg(shown, table.name) + incomplete;
    return QString();
}

} // namespace store

namespace store {

namespace {

// The scratch files of a database file: hidden, beside it, each with a name of its own.
QString scratchName(const QString& fileName, const QString& letters)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".生成中-") + letters;
}

// Removes the scratch files of fileName that a run killed in the middle of making it left in
// folder. A scratch file being written is locked (flock) by whoever writes it, and kept.
void removeLeftScratchFiles(const QString& folder, const QString& fileName)
{
    const QRegularExpression leftover(QLatin1Char('^') + QRegularExpression::escape(scratchName(fileName, QString())) +
                                      QStringLiteral("[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!leftover.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

BulkInserter::BulkInserter(const QString& path, const TableDescriptor& table) : m_table(table), m_path(path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (target.exists() || target.isSymLink())
        throw Error(Error::Kind::Engine,
                    QStringLiteral("文件“%1”已经存在，不会覆盖它。").arg(QDir::toNativeSeparators(path)));
    removeLeftScratchFiles(folder, target.fileName());

    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        QString name;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        m_scratch = QDir(folder).filePath(scratchName(target.fileName(), name));
        m_fd = ::open(QFile::encodeName(m_scratch).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        error = errno;
        if (m_fd < 0 && error != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_scratch.clear();
        throw Error(Error::Kind::Engine,
                    QStringLiteral("不能在文件夹“%1”中生成数据库文件“%2”：%3。")
                        .arg(QDir::toNativeSeparators(folder), target.fileName(), systemErrorText(error)));
    }
    // Held until the file is in place: another run does not take it for a leftover.
    ::flock(m_fd, LOCK_EX);

    int rc = sqlite3_open_v2(QFile::encodeName(m_scratch).constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(m_db, 1);
    QStringList marks;
    for (int i = 0; i < table.columnCount(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    // A scratch file needs no journal: until commit() it is not the database, and a failure
    // removes it. It is synced once, when it is finished. A big cache keeps the table's pages in
    // memory until the end.
    const QString setup = QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                                         "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -262144; "
                                         "PRAGMA temp_store = MEMORY; BEGIN; %1;")
                              .arg(table.createSql());
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table.name), marks.join(u','));
    rc = sqlite3_exec(m_db, setup.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(m_db, insert.toUtf8().constData(), -1, &m_insert, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

BulkInserter::~BulkInserter()
{
    discard();
}

QString BulkInserter::discard()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
    QString left;
    if (!m_scratch.isEmpty() && !m_placed && ::unlink(QFile::encodeName(m_scratch).constData()) != 0 && errno != ENOENT)
        left = QStringLiteral("没做完的文件“%1”删不掉（%2），请把它删掉。")
                   .arg(QDir::toNativeSeparators(m_scratch), systemErrorText(errno));
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return left;
}

void BulkInserter::fail(int code)
{
    fail(engineError(code, m_path, m_db).description());
}

void BulkInserter::fail(const QString& description)
{
    const QString left = discard();
    throw Error(Error::Kind::Engine, asSentence(description) + left);
}

void BulkInserter::add(const std::string_view* values)
{
    for (int i = 0; i < m_table.columnCount(); ++i) {
        const std::string_view value = values[i];
        if (!value.data())
            sqlite3_bind_null(m_insert, i + 1);
        else
            sqlite3_bind_text(m_insert, i + 1, value.data(), int(value.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE)
        fail(rc);
}

void BulkInserter::addClosedLoan(const std::array<std::string_view, 8>& values)
{
    std::array<std::string, 8> loan;
    for (size_t i = 0; i < values.size(); ++i)
        loan[i] = std::string(values[i]);
    m_closedLoans.push_back(std::move(loan));
}

void BulkInserter::commit()
{
    // What a new file holds beside its table is made once, over every record (indexes sorted once
    // rather than grown a record at a time; the history begins with the loans the records hold).
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    int rc = sqlite3_exec(m_db, newFileSql(m_table).toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    if (!m_closedLoans.empty()) {
        rc = sqlite3_prepare_v2(m_db,
                                "INSERT INTO borvik_loans (number, title, member_number, member_name, contact, "
                                "lent_on, due_on, returned_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                -1, &m_insert, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        for (const auto& loan : m_closedLoans) {
            for (int i = 0; i < 8; ++i)
                sqlite3_bind_text(m_insert, i + 1, loan[size_t(i)].data(), int(loan[size_t(i)].size()), SQLITE_STATIC);
            rc = sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
            if (rc != SQLITE_DONE)
                fail(rc);
        }
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
    }
    rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK)
        fail(rc);
    m_db = nullptr;
    const QString shown = QDir::toNativeSeparators(m_path);
    if (::fsync(m_fd) != 0)
        fail(QStringLiteral("数据库文件“%1”不能写到磁盘上：%2。").arg(shown, systemErrorText(errno)));
    if (!placeWithoutReplacing(m_scratch, m_path)) {
        if (errno == EEXIST)
            fail(QStringLiteral("文件“%1”已经存在，不会覆盖它。").arg(shown));
        fail(QStringLiteral("不能把数据库文件放到“%1”：%2。").arg(shown, systemErrorText(errno)));
    }
    m_placed = true;
    ::close(m_fd);
    m_fd = -1;
    syncFolder(QFileInfo(m_path).absolutePath());
}

} // namespace store
