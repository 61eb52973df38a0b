// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rowblock.h"
#include "rowsequence.h"
#include "tablestatements.h"

#include <QtGlobal>
#include <memory>
#include <optional>
#include <string_view>

struct sqlite3_stmt;

namespace store {

class Connection;

// The open result of a data control's refresh: the rowids of its records in result order
// (RowSequence) and the block of rows last read (RowBlock), read through the record source's
// statements (TableStatements) on the connection.
//
// A sorted result knows every rowid from the start and is read a record at a time. A result in
// the table's order is read no further than it is used: the first few records come with the
// table's highest rowid at the refresh, the others as they are reached, up to that bound. A
// record that has gone, or no longer meets the condition, reads as gone; so does a record of a
// sorted result whose rowid another record has taken since. Failures throw store::Error.
class Result {
public:
    // Runs the source: every rowid of a sorted result, the first `firstRows` records of one in
    // the table's order. Those first records, when the refresh before read the same ones of the
    // same source and the file is as it was then (changed neither by this connection nor by
    // another program since), are the ones it read: only the file's data version is looked at.
    void open(Connection& connection, std::shared_ptr<TableStatements> statements, int firstRows);
    void close();

    // The records known so far (every one once complete()).
    int knownCount() const { return m_rows.size(); }
    bool isComplete() const { return m_rows.complete(); }
    // Reads the rowids of the records up to index, those not read yet; false when the result
    // ends before it.
    bool readUpTo(int index);
    // The stored text of a column of a record; none for Null and for a record gone.
    std::optional<std::string_view> cell(int index, int column);
    // The block that holds a record, read when it is not held; null when the result has none.
    const RowBlock* blockOf(int index);
    // What a view was shown of a cell of the block held now, while it holds; else null.
    const QString* shownNow(int index, int column) const;
    qint64 rowid(int index) const { return m_rows.at(index); }
    // The statements of the source the result was read with.
    TableStatements& statements() const { return *m_statements; }
    // After a delete through this result: the record leaves it.
    void erase(int index);
    // Whether the connection still has the file the result was read from.
    bool sameFile() const;

private:
    // The statement a run of rows comes from: the first rows of the result (firstRows: the bound
    // before each rowid) or the next ones (nextRows with every column: the rowid first).
    enum class Read { First, Next };
    void keepRows(sqlite3_stmt* statement, int wanted, Read read);
    // Whether a refresh of statements' source would read again what the block holds from the
    // refresh before: the same source and number of rows, and neither this connection nor any
    // other program has changed the file since.
    bool firstRowsHold(Connection& connection, const TableStatements& statements, int firstRows);
    void readBlock(int index);
    void readBlockOf(int index);

    Connection* m_connection = nullptr;
    std::shared_ptr<TableStatements> m_statements;
    qint64 m_generation = 0; // of the connection when the result was read
    RowSequence m_rows;
    // Of a sorted result, each record's identity when it was found (orderIdentity), in result order.
    std::vector<quint32> m_identities;
    RowBlock m_block;
    RowBlock m_before; // the block read before, while the next is read
    // What the block held when a refresh read it, while it still holds just that.
    struct FirstRows {
        bool held = false;
        const TableStatements* statements = nullptr;
        quint64 serial = 0; // of the connection's opening of the file
        qint64 stamp = 0;
        unsigned dataVersion = 0;
        qint64 bound = 0;
        int wanted = 0;
    };
    FirstRows m_firstRows;
};

} // namespace store
