// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace store {

// The block of rows a data control reads at once: every column of a run of records of its
// result (the rows a grid shows, or the current record), as stored. It holds while nothing has
// been saved through the connection since it was read; a record of the run that a read did not
// find has gone (deleted, or no longer meeting the result's condition).
class RowBlock {
public:
    // Records a grid reads at once; a result in the table's order is read in runs of this size.
    static constexpr int kSize = 64;

    // Forgets what it holds.
    void clear();
    // A run of count records from index first, none found yet, read at stamp (see Connection::changeStamp).
    void start(int first, int count, int columns, qint64 stamp);
    // Room for records to be added, so that adding them one by one does not move what is kept.
    void reserve(int records);
    // Adds one record found after those of the run, or marks record slot of the run found;
    // its cells are the statement's result columns from `from` on.
    void append(sqlite3_stmt* statement, int from, qint64 rowid);
    void keep(int slot, sqlite3_stmt* statement, int from, qint64 rowid);

    int first() const { return m_first; }
    int count() const { return m_count; }
    bool holds(int index, qint64 stamp) const
    {
        return m_first >= 0 && index >= m_first && index < m_first + m_count && stamp == m_stamp;
    }

    // The stored text of a column of a record the block holds; none for Null or a record gone.
    std::optional<std::string_view> cell(int index, int column) const;
    bool gone(int index) const { return !m_found[size_t(index - m_first)]; }
    qint64 rowid(int index) const { return m_rowids[size_t(index - m_first)]; }

    // What a view shows of a cell, once made: a grid asks for every cell of its rows at each
    // paint. A text shown of a date holds in the locale it was made in (locale()).
    const QString* shown(int index, int column) const
    {
        const size_t at = size_t(index - m_first) * size_t(m_columns) + size_t(column);
        return at < m_hasShown.size() && m_hasShown[at] ? &m_shown[at] : nullptr;
    }
    void keepShown(int index, int column, QString text) const;
    const QLocale& locale() const { return m_locale; }
    // Takes over what was shown of the records that a block read before holds with the same
    // values, as a read of the same records again finds them (a refresh, or a read after a save);
    // the block before keeps none of it.
    void carryShown(RowBlock& before);

private:
    struct Cell {
        int offset = 0;
        int length = -1; // -1: Null
    };

    int m_first = -1;
    int m_count = 0;
    int m_columns = 0;
    qint64 m_stamp = -1;
    std::string m_text;        // every cell's text, one after another
    std::vector<Cell> m_cells; // count × columns
    std::vector<char> m_found;
    std::vector<qint64> m_rowids;
    mutable std::vector<QString> m_shown; // count × columns, made as asked
    mutable std::vector<char> m_hasShown;
    QLocale m_locale;
};

} // namespace store
