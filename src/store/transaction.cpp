// SPDX-License-Identifier: GPL-3.0-or-later

#include "transaction.h"

#include "connection.h"
#include "datacontrol.h"
#include "error.h"

#include <QByteArray>
#include <exception>
#include <sqlite3.h>

namespace store {

namespace {

// While a transaction runs, the pages it changes stay in memory up to this size (KiB) rather
// than being written to the file midway (each such spill syncs the journal first).
constexpr int kTransactionCacheKiB = 256 * 1024;

int cacheSize(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

void setCacheSize(sqlite3* db, int size) noexcept
{
    sqlite3_exec(db, QByteArray("PRAGMA cache_size = " + QByteArray::number(size)).constData(), nullptr, nullptr,
                 nullptr);
}

} // namespace

Transaction::Transaction(DataControl& control) : m_connection(control.connection())
{
    if (!m_connection)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1还没有打开数据库。").arg(control.name()));
    m_connection->begin();
    m_cacheSize = cacheSize(m_connection->handle());
    if (m_cacheSize != 0)
        setCacheSize(m_connection->handle(), -kTransactionCacheKiB);
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection->rollback();
    restoreCache();
}

void Transaction::commit()
{
    m_done = true;
    m_connection->commit();
    restoreCache();
}

void Transaction::restoreCache() noexcept
{
    // Back to the usual size, which also lets the pages kept for the transaction go.
    if (m_cacheSize != 0)
        setCacheSize(m_connection->handle(), m_cacheSize);
    m_cacheSize = 0;
}

ReadTransaction::ReadTransaction(Connection& connection)
    : m_db(connection.inTransaction() ? nullptr : connection.handle()), m_exceptions(std::uncaught_exceptions())
{
    if (m_db && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        m_db = nullptr;
}

ReadTransaction::~ReadTransaction()
{
    if (m_db && !sqlite3_get_autocommit(m_db) &&
        sqlite3_exec(m_db, std::uncaught_exceptions() > m_exceptions ? "ROLLBACK" : "COMMIT", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace store
