// SPDX-License-Identifier: GPL-3.0-or-later

#include "tablestatements.h"

#include "connection.h"

#include <QStringList>
#include <sqlite3.h>

namespace store {

// The source is copied, so the texts cached here fit it for as long as this object lives.
TableStatements::TableStatements(const Query& source) : m_source(source) {}

// Columns are listed in position order, so a result can be read by the descriptor's positions.
QString TableStatements::everyColumn() const
{
    QStringList columns;
    for (const QString& column : table().columns)
        columns << quoted(column);
    return columns.join(QLatin1String(", "));
}

// Reuses the prepared statement while the connection's serial is the one it was prepared under;
// otherwise the old pointer is not touched and the text is prepared again.
sqlite3_stmt* TableStatements::prepare(Connection& connection, Statement& statement) const
{
    if (statement.prepared && statement.serial == connection.serial()) {
        // The last run may have stopped partway, and its parameters must not carry over into this
        // one.
        sqlite3_reset(statement.prepared);
        sqlite3_clear_bindings(statement.prepared);
    } else {
        statement.prepared = connection.prepare(statement.sql);
        statement.serial = connection.serial();
    }
    // Binding starts at ?1: with two source values they take ?1 and ?2, and rowidParameter() is 3.
    const QVariantList& values = m_source.values();
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement.prepared, i + 1, values[i]);
    return statement.prepared;
}

sqlite3_stmt* TableStatements::sortedRowids(Connection& connection)
{
    if (m_sortedRowids.sql.isEmpty())
        m_sortedRowids.sql = m_source.rowidSql();
    return prepare(connection, m_sortedRowids);
}

sqlite3_stmt* TableStatements::firstRows(Connection& connection, int count)
{
    if (m_firstRows.sql.isEmpty())
        m_firstRows.sql = m_source.firstReadSql(everyColumn());
    sqlite3_stmt* statement = prepare(connection, m_firstRows);
    sqlite3_bind_int(statement, rowidParameter(), count);
    return statement;
}

sqlite3_stmt* TableStatements::nextRows(Connection& connection, qint64 after, qint64 bound, int count, Columns columns)
{
    const bool every = columns == Columns::Every;
    // Two separate slots, so that switching between rowids alone and whole records does not
    // discard either statement.
    Statement& next = every ? m_nextRows : m_nextRowids;
    if (next.sql.isEmpty())
        next.sql = m_source.readSql(every ? everyColumn() : QString());
    sqlite3_stmt* statement = prepare(connection, next);
    // With two source values, after is ?3, bound ?4 and count ?5, the order in which the text must
    // use them.
    sqlite3_bind_int64(statement, rowidParameter(), after);
    sqlite3_bind_int64(statement, rowidParameter() + 1, bound);
    sqlite3_bind_int(statement, rowidParameter() + 2, count);
    return statement;
}

sqlite3_stmt* TableStatements::rowsBetween(Connection& connection, qint64 low, qint64 high)
{
    if (m_rowsBetween.sql.isEmpty())
        m_rowsBetween.sql = m_source.rangeSql(everyColumn());
    sqlite3_stmt* statement = prepare(connection, m_rowsBetween);
    sqlite3_bind_int64(statement, rowidParameter(), low);
    sqlite3_bind_int64(statement, rowidParameter() + 1, high);
    return statement;
}

// The only read here returned with a parameter still to bind: the caller sets the rowid before
// stepping.
sqlite3_stmt* TableStatements::oneRow(Connection& connection)
{
    if (m_oneRow.sql.isEmpty())
        m_oneRow.sql = m_source.rowSql(everyColumn());
    return prepare(connection, m_oneRow);
}

// Parameters are numbered by their place among the chosen columns, not by position: bits 0 and 6
// give ?1 and ?2, and the rowid is ?3. At least one bit must be set, since SET needs an
// assignment.
QString TableStatements::updateSql(quint64 columns) const
{
    QStringList assignments;
    for (int i = 0; i < table().columnCount(); ++i) {
        // The 1 is widened before the shift, as a plain int could not reach the higher positions
        // of the 64-bit set.
        if (columns & (quint64(1) << i))
            assignments << QStringLiteral("%1 = ?%2").arg(quoted(table().columns[i])).arg(assignments.size() + 1);
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
        .arg(quoted(table().name), assignments.join(QLatin1String(", ")))
        .arg(assignments.size() + 1);
}

// Numbered as in updateSql(): bits 1 and 3 name those two columns and give VALUES (?1, ?2).
// Columns left out get their default, Null in a table made by createSql().
QString TableStatements::insertSql(quint64 columns) const
{
    QStringList names;
    QStringList marks;
    for (int i = 0; i < table().columnCount(); ++i) {
        if (columns & (quint64(1) << i)) {
            names << quoted(table().columns[i]);
            marks << QStringLiteral("?%1").arg(marks.size() + 1);
        }
    }
    // SQL does not accept an empty column list, so a record without any values needs this form.
    if (names.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table().name));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table().name), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

// The rowid is ?1 here, because the source's values play no part in a delete.
QString TableStatements::deleteSql() const
{
    return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoted(table().name));
}

} // namespace store
