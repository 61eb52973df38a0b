// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "query.h"

#include <QString>
#include <QtGlobal>

struct sqlite3_stmt;

namespace store {

class Connection;

// The statements a data control runs on its table for one record source. Their texts are made
// when first wanted and the connection keeps them prepared. A read comes prepared with the
// source's values bound as ?1 to ?n and its own after them; it finds a record only while the
// record meets the source's condition.
class TableStatements {
public:
    explicit TableStatements(const Query& source);

    const Query& source() const { return m_source; }
    const TableDescriptor& table() const { return m_source.table(); }

    // A sorted result: the rowid of every record, in the result's order.
    sqlite3_stmt* sortedRowids(Connection& connection);
    // A result in the table's order: the table's highest rowid, then the rowid and every
    // column of its first records, at most count of them.
    sqlite3_stmt* firstRows(Connection& connection, int count);
    // Its next records, above rowid after and up to bound, at most count of them: the rowid,
    // alone or with every column after it.
    enum class Columns { RowidOnly, Every };
    sqlite3_stmt* nextRows(Connection& connection, qint64 after, qint64 bound, int count, Columns columns);
    // Records read again: the rowid and every column of those from rowid low to high, and every
    // column of one record, whose rowid is bound as parameter rowidParameter().
    sqlite3_stmt* rowsBetween(Connection& connection, qint64 low, qint64 high);
    sqlite3_stmt* oneRow(Connection& connection);
    int rowidParameter() const { return int(m_source.values().size()) + 1; }

    // Saves, of the columns in the set (bit p for position p), their values bound as ?1, ?2, ...
    // in position order; an update names its record's rowid after them.
    QString updateSql(quint64 columns) const;
    QString insertSql(quint64 columns) const;
    QString deleteSql() const;

private:
    // A statement's text, and the statement as prepared on the connection that ran it last
    // (a refresh asks for it again and again: no look-up of its text each time).
    struct Statement {
        QString sql;
        quint64 serial = 0; // Connection::serial() it was prepared under
        sqlite3_stmt* prepared = nullptr;
    };
    sqlite3_stmt* prepare(Connection& connection, Statement& statement) const;
    QString everyColumn() const;

    Query m_source;
    Statement m_sortedRowids;
    Statement m_firstRows;
    Statement m_nextRowids;
    Statement m_nextRows;
    Statement m_rowsBetween;
    Statement m_oneRow;
};

} // namespace store
