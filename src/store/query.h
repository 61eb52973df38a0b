// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QString>
#include <QVariantList>
#include <vector>

struct sqlite3_stmt;

namespace store {

// A record source: every column of one table, in one of the fixed shapes. What the operator
// typed is always a bound value, never part of the statement.
class Query {
public:
    static Query wholeTable(const TableDescriptor& table);
    static Query oneCd(const QString& number);
    static Query oneBook(const QString& number);
    static Query cdNamePattern(const QString& pattern);
    static Query bookName(const QString& name);
    static Query overdueCds();
    static Query overdueBooks();

    const TableDescriptor& table() const { return *m_table; }
    const QVariantList& values() const { return m_values; }

    // Whether the result has an order of its own; one without is in the table's order (rowid).
    bool isOrdered() const { return !m_order.isEmpty(); }
    // The position of the column an ordered result is ordered by (the number); -1 without one.
    int orderColumn() const;

    // The statement that finds the records of the result. In the table's order: their rowids, in
    // result order. Ordered: their rowids and the column the result is ordered by, in no order of
    // their own; orderedRowids() puts them in result order.
    QString rowidSql() const;
    // For a result in the table's order: the rowid and the given columns of its next records,
    // above a rowid and up to another, at most a number of them. The three come after the
    // query's own values: ?(n+1) the rowid read last, ?(n+2) the bound, ?(n+3) the number.
    QString readSql(const QString& columns) const;
    // The first records of a result in the table's order: the bound (the table's highest rowid),
    // the rowid and the given columns, at most ?(n+1) of them.
    QString firstReadSql(const QString& columns) const;
    // Records of the result read again by rowid: the given columns of the record of rowid
    // ?(n+1), and the rowid and the given columns of those from rowid ?(n+1) to ?(n+2). A
    // record that no longer meets the condition (a rowid taken by another record since) is
    // not read.
    QString rowSql(const QString& columns) const;
    QString rangeSql(const QString& columns) const;

private:
    Query(const TableDescriptor& table, QString condition, QVariantList values, QString order);

    const TableDescriptor* m_table;
    QString m_condition;
    QVariantList m_values;
    QString m_order;
};

// Steps an ordered result's rowidSql() to its end: the rowids in result order, by the order
// column with letter case folded for every letter (Null first), ties in the table's order. rc
// gets the step's last code (SQLITE_DONE when every record was read). identities, when given,
// gets the identity of each record in the same order (see orderIdentity).
std::vector<qint64> orderedRowids(sqlite3_stmt* statement, int* rc, std::vector<quint32>* identities = nullptr);

// What tells a record found by an ordered result from another that took its rowid since (the
// engine gives a new record the rowid of the one deleted last when that had the highest): a hash
// of what the statement's column holds, the order column (the number) as it is stored.
quint32 orderIdentity(sqlite3_stmt* statement, int column);
quint32 orderIdentity(const char* text, int bytes); // text: nullptr for Null

// Names of the SQL functions the store registers on each connection.
inline constexpr const char* kLikeFunction = "borvik_like";     // borvik_like(pattern, text)
inline constexpr const char* kSameTextFunction = "borvik_same"; // borvik_same(text, text), case folded
inline constexpr const char* kDateFunction = "borvik_date";     // borvik_date(value): stored form or Null

} // namespace store
