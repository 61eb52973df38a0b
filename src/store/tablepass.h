#pragma once

#include "connection.h"
#include "datacontrol.h"
#include "tables.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace store {

// One pass over every record of a data control's table, in the table's order, that reads some
// columns of each record and saves at most one column of it, record by record: the overdue
// sweep of the start-up. It reads the table with one statement stepped from the first record to
// the last, where the control's moves would read it block by block.
//
// The saves of a pass are one transaction, begun at the first save (a pass that saves nothing
// writes nothing) and committed by commit(); a pass left any other way rolls them back. Each save
// is one UPDATE of the record by its rowid, through one prepared statement. Failures throw
// store::Error.
class TablePass {
public:
    // The control has been refreshed on the whole table; the pass reads readColumn of every
    // record and saves savedColumn. The number that names a record (column 0) is read with
    // every record when a pass wants it for many of them, else only when asked for.
    enum class Number { WithEveryRecord, WhenAsked };
    TablePass(DataControl& control, int readColumn, int savedColumn, Number number);
    ~TablePass();
    TablePass(const TablePass&) = delete;
    TablePass& operator=(const TablePass&) = delete;

    // Moves to the next record (the first at the first call); false after the last.
    bool next();
    // The current record's place in the table, from 1.
    int ordinal() const { return m_ordinal; }
    // The current record's number (column 0) and read column, typed as DataControl::field gives
    // them: Null is an invalid QVariant, a date column gives QDateTime.
    QVariant number() const;
    QVariant readValue() const;
    // Saves value into savedColumn of the current record.
    void save(const QString& value);
    void commit();

private:
    QVariant typed(int slot, int position) const;
    void readNumber() const;
    QString recordLabel() const;
    void finishReading() noexcept;

    DataControl& m_control;
    const TableDescriptor& m_table;
    Connection* m_connection;
    int m_readColumn;
    Number m_number;
    sqlite3_stmt* m_read = nullptr;
    sqlite3_stmt* m_update = nullptr;
    qint64 m_rowid = 0;
    int m_ordinal = 0;
    // The current record's stored read column and number, kept from one record to the next so
    // that their room is reused; a Null has no value. The number of a pass that reads it when
    // asked is read into the same place.
    mutable std::string m_values[2];
    mutable bool m_null[2] = {true, true};
    mutable bool m_numberRead = false;
    std::optional<Transaction> m_transaction;
    QByteArray m_savedUtf8;
};

} // namespace store
