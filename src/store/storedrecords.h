// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"
#include "tables.h"

#include <QString>
#include <memory>
#include <optional>
#include <string_view>

struct sqlite3_stmt;

namespace store {

// Every record of a Borvik file's table as it is stored, in the table's order: for the checks
// that compare a file with what was meant to go into it. Opens the file and checks it as the
// program does at start-up (a file Borvik would refuse is an Error), and its pages with the
// engine's own check. A value is its text's UTF-8 bytes or Null; a value of any other type is
// an Error.
class StoredRecords {
public:
    StoredRecords(const QString& path, const TableDescriptor& table);
    ~StoredRecords();
    StoredRecords(const StoredRecords&) = delete;
    StoredRecords& operator=(const StoredRecords&) = delete;

    // Moves to the next record (the first at the first call); false after the last.
    bool next();
    // The current record's place in the table, from 1.
    int ordinal() const { return m_ordinal; }
    // Nothing for Null.
    std::optional<std::string_view> value(int position) const;

private:
    const TableDescriptor& m_table;
    std::shared_ptr<Connection> m_connection;
    sqlite3_stmt* m_read = nullptr;
    int m_ordinal = 0;
};

} // namespace store
