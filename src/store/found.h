// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QString>
#include <QtGlobal>
#include <vector>

struct sqlite3;

namespace store {

// What the overdue sweep found in a file's table, held for the connection's life: the rowids of
// the records it left flagged, in rising order, and the records this program changed since,
// as they were just before its first change.
//
// The rowids are held here, not copied into the file or the temporary store: SQL reaches them
// through the connection's table borvik_found (one column, the rowid, answering ranges and
// look-ups of it). A record's values are copied into the temporary store only when this
// program is about to change or delete it (keep()), or when its file is replaced under it
// (Connection opens the new file and keeps every record from the old one first). The view
// viewSql() makes of the two is what the sweep found, whatever this program saves afterwards;
// a save by another program to a record this program has not changed shows through.
class FoundRecords {
public:
    // The sweep's rowids (rising) for the table; what was kept before goes.
    void assign(const TableDescriptor& table, std::vector<qint64> rowids);
    void clear();

    const TableDescriptor* table() const { return m_table; }
    const std::vector<qint64>& rowids() const { return m_rowids; }
    int count() const { return int(m_rowids.size()); }
    bool contains(const TableDescriptor& table, qint64 rowid) const;

    // The temporary table of the records kept, and its statements. Keeping copies the record
    // as the file holds it now (a record kept once stays as it was then).
    QString keptTableName() const;
    QString createKeptSql() const;
    QString keepSql() const;        // ?1 the rowid
    QString keptColumnsSql() const; // the rowid, then every column of the table, for copying rows

    // A temporary view of the found records as they were found: the rowid and the given columns
    // of the table, named as the table names them.
    QString viewSql(const QString& viewName, const QStringList& columns) const;

private:
    const TableDescriptor* m_table = nullptr;
    std::vector<qint64> m_rowids;
};

// Registers borvik_found on a connection, reading the rowids of found.
void registerFoundTable(sqlite3* db, const FoundRecords* found);

} // namespace store
