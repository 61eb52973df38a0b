#pragma once

#include "tables.h"

#include <QString>
#include <QVariantList>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Makes a new database file holding the table, with indexes on its number and name columns
// (both fold A to Z with the engine's NOCASE; any SQLite reads and writes them).
// Never overwrites: an existing file is an Error.
void createDatabaseFile(const QString& path, const TableDescriptor& table);
// The statements that make those indexes.
QString indexSql(const TableDescriptor& table);

} // namespace store

namespace store {

// Many new records for a new file (borvik-mkdb's large files). They go into a scratch file
// beside it, without a journal and with the indexes made once at the end; commit() then puts
// the finished file in place of the new, empty one. Left without commit(), the scratch file
// is removed and the empty file stays as it was.
class BulkInserter {
public:
    BulkInserter(const QString& path, const TableDescriptor& table);
    ~BulkInserter();
    BulkInserter(const BulkInserter&) = delete;
    BulkInserter& operator=(const BulkInserter&) = delete;

    // One record: a UTF-8 value for every column in table order; a value without data is Null.
    // Dates in the stored form ("YYYY-MM-DD HH:MM:SS", see toStorageText).
    void add(const std::string_view* values);
    void commit();

private:
    [[noreturn]] void fail(int code);

    const TableDescriptor& m_table;
    QString m_path;
    QString m_scratch;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

} // namespace store
