#include "schema.h"

#include "connection.h"
#include "dates.h"
#include "error.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <sqlite3.h>

namespace store {

QString indexSql(const TableDescriptor& table)
{
    // The lookups by number and the name searches fold letter case, so both indexes fold A to Z
    // (the engine's own NOCASE, which any SQLite knows); the store checks the other letters.
    const auto index = [&](int position) {
        return QStringLiteral("CREATE INDEX %1 ON %2 (%3 COLLATE NOCASE); ")
            .arg(quoted(table.name + QLatin1Char('_') + table.columns[position]), quoted(table.name),
                 quoted(table.columns[position]));
    };
    return index(0) + index(1);
}

void createDatabaseFile(const QString& path, const TableDescriptor& table)
{
    if (QFileInfo::exists(path))
        throw Error(Error::Kind::Engine, QStringLiteral("文件“%1”已经存在，不会覆盖它。").arg(path));
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    int rc = sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const auto failWith = [&](int code) {
        const Error error = engineError(code, path, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
        sqlite3_close(db);
        throw error;
    };
    if (rc != SQLITE_OK)
        failWith(rc);

    QString sql = QStringLiteral("BEGIN; ") + table.createSql() + QStringLiteral("; ");
    sql += indexSql(table);
    sql += QStringLiteral("COMMIT;");
    rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failWith(rc);
    sqlite3_close(db);
}

} // namespace store

namespace store {

BulkInserter::BulkInserter(const QString& path, const TableDescriptor& table)
    : m_table(table), m_path(path), m_scratch(path + QStringLiteral(".part"))
{
    QFile::remove(m_scratch);
    const int rc = sqlite3_open_v2(QFile::encodeName(m_scratch).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    QStringList marks;
    for (int i = 0; i < table.columnCount(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    // A scratch file needs no journal: until commit() it is not the database, and a failure
    // removes it. Without a journal the file is synced once, at the commit. A big cache keeps
    // the table's pages in memory until the end.
    const QString setup = QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = FULL; "
                                         "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -262144; "
                                         "PRAGMA temp_store = MEMORY; BEGIN; %1;")
                              .arg(table.createSql());
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table.name), marks.join(u','));
    int code = sqlite3_exec(m_db, setup.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(m_db, insert.toUtf8().constData(), -1, &m_insert, nullptr);
    if (code != SQLITE_OK)
        fail(code);
}

BulkInserter::~BulkInserter()
{
    sqlite3_finalize(m_insert);
    if (m_db) {
        sqlite3_close(m_db);
        QFile::remove(m_scratch);
    }
}

void BulkInserter::fail(int code)
{
    const Error error = engineError(code, m_path, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
    QFile::remove(m_scratch);
    throw error;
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

void BulkInserter::commit()
{
    // The indexes are sorted once, over every record, rather than grown a record at a time.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    int rc = sqlite3_exec(m_db, (indexSql(m_table) + QStringLiteral("COMMIT;")).toUtf8().constData(), nullptr, nullptr,
                          nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    rc = sqlite3_close(m_db);
    m_db = nullptr;
    if (rc != SQLITE_OK) {
        QFile::remove(m_scratch);
        throw engineError(rc, m_path, QString());
    }
    // Synced by the commit; now in the new file's place.
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_scratch).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_path).toStdString()), failed);
    if (failed) {
        QFile::remove(m_scratch);
        throw Error(Error::Kind::Engine, QStringLiteral("不能写入数据库文件“%1”。").arg(m_path));
    }
}

} // namespace store
