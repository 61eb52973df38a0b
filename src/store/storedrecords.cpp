// SPDX-License-Identifier: GPL-3.0-or-later

#include "storedrecords.h"

#include <QStringList>
#include <sqlite3.h>

namespace store {

// Steps one prepared SELECT through the table in rowid order: next() moves it and checks the row's
// types, then value() reads from the row it stands on. So value() needs a next() that returned
// true, and its view holds only until the following next() or the destructor.
StoredRecords::StoredRecords(const QString& path, const TableDescriptor& table)
    : m_table(table), m_connection(Connection::open(path))
{
    m_connection->requireTable(table);
    if (!m_connection->integrityProblem(Connection::Check::Quick).isEmpty())
        throw Error(Error::Kind::Corrupt, QStringLiteral("数据库文件“%1”已损坏。").arg(path));

    QStringList columns;
    for (const QString& column : table.columns)
        columns << quoted(column);
    // Columns are selected in the descriptor's order, so value(i) belongs to table.columns[i].
    m_read = m_connection->prepare(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QLatin1String(", ")), quoted(table.name)));
}

StoredRecords::~StoredRecords()
{
    // Ends a read abandoned midway, which would otherwise keep its read lock.
    if (m_read)
        sqlite3_reset(m_read);
}

bool StoredRecords::next()
{
    const int rc = sqlite3_step(m_read);
    // The ordinal stays put here: after three records it remains 3.
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        m_connection->fail(rc, QString());
    ++m_ordinal;
    for (int i = 0; i < m_table.columnCount(); ++i) {
        // Asked before value() fetches text, since that conversion would hide a stored number.
        const int type = sqlite3_column_type(m_read, i);
        if (type != SQLITE_TEXT && type != SQLITE_NULL)
            throw Error(Error::Kind::Engine, QStringLiteral("数据库文件“%1”的表“%2”第%3条记录的“%4”不是文本。")
                                                 .arg(m_connection->path(), m_table.name)
                                                 .arg(m_ordinal)
                                                 .arg(m_table.columns[i]));
    }
    return true;
}

std::optional<std::string_view> StoredRecords::value(int position) const
{
    if (sqlite3_column_type(m_read, position) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_read, position));
    // The byte count keeps embedded zeros; an empty text gives an empty view, not nullopt.
    return std::string_view(text ? text : "", size_t(sqlite3_column_bytes(m_read, position)));
}

} // namespace store
