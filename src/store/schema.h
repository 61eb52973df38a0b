// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Everything a new database file holds beside its table, as statements: every step of the list
// in upgrade.h from the first, the indexes on its number and name columns (both fold A to Z with
// the engine's NOCASE), its history and the overdue sweep's indexes among them (any SQLite reads
// and writes them all). The one list of it: every new file gets these, run once its records are in.
QString newFileSql(const TableDescriptor& table);
// The statements that make the number and name indexes (where the file has none of the same name).
QString indexSql(const TableDescriptor& table);

// Makes a new database file holding the table and what newFileSql() adds, and no record: as
// BulkInserter does, whole or not at all. Never overwrites: an existing file is an Error.
void createDatabaseFile(const QString& path, const TableDescriptor& table);

// Why the file at a database's name is not the desk's database file: empty, no database, or
// without its table (made only in part, or damaged); empty text when it holds the table. The file
// is read as it is, with neither a lock taken nor a journal beside it played into it.
QString existingFileProblem(const QString& path, const TableDescriptor& table);

} // namespace store

namespace store {

// A new database file, filled with records and put in place only whole. Everything is made in a
// scratch file beside its name, without a journal and with what newFileSql() adds made once at
// the end (so the history begins with the loans the records hold, and no record counts as added);
// commit() then syncs the scratch file, renames it to the name (never over a file that is there)
// and syncs the folder. Left without commit(), or when commit() fails before the rename, the
// scratch file is removed and nothing is at the name.
class BulkInserter {
public:
    BulkInserter(const QString& path, const TableDescriptor& table);
    ~BulkInserter();
    BulkInserter(const BulkInserter&) = delete;
    BulkInserter& operator=(const BulkInserter&) = delete;

    // One record: a UTF-8 value for every column in table order; a value without data is Null.
    // Dates in the stored form ("YYYY-MM-DD HH:MM:SS", see toStorageText).
    void add(const std::string_view* values);
    // A loan of the history that ended before the file was made (a sample's past year): number,
    // title, member number, name, contact, lending date, due date and the time of the return, the
    // dates in the stored form. Kept until commit() writes it after the history's tables: for a
    // few hundred.
    void addClosedLoan(const std::array<std::string_view, 8>& values);
    void commit();
    // Whether the file is at its name: a commit that fails afterwards failed to sync the folder,
    // and the file, whole, may not be there after a power cut.
    bool placed() const { return m_placed; }

private:
    [[noreturn]] void fail(int code);
    [[noreturn]] void fail(const QString& description);
    // Closes and removes the scratch file; what could not be removed, as words for the operator.
    QString discard();

    const TableDescriptor& m_table;
    QString m_path;
    QString m_scratch;
    int m_fd = -1; // of the scratch file, locked while it is written (see removeLeftScratchFiles)
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    std::vector<std::array<std::string, 8>> m_closedLoans;
    bool m_placed = false;
};

} // namespace store
