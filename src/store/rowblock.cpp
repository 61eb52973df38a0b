// SPDX-License-Identifier: GPL-3.0-or-later

#include "rowblock.h"

#include <cstring>
#include <sqlite3.h>

namespace store {

// Holds a run of records as one text buffer plus flat arrays with a cell for each record and
// column. start() sizes the arrays for a known run and append() adds a record at its end; both
// rely on keep() to copy in a row's texts. cell() hands out views into the buffer, so a view is
// good only until the block takes in more text or is cleared. The shown texts form a separate
// cache beside the cells, filled on demand and passed from one block to the next by carryShown().
void RowBlock::clear()
{
    m_first = -1;
    m_count = 0;
    m_stamp = -1;
    m_text.clear();
    m_cells.clear();
    m_found.clear();
    m_rowids.clear();
    m_shown.clear();
    m_hasShown.clear();
}

void RowBlock::start(int first, int count, int columns, qint64 stamp)
{
    m_first = first;
    m_count = count;
    m_columns = columns;
    m_stamp = stamp;
    m_text.clear();
    m_cells.assign(size_t(count) * size_t(columns), Cell());
    m_found.assign(size_t(count), 0);
    m_rowids.assign(size_t(count), 0);
    // Left empty until keepShown() first needs them: shown() checks the size, so an empty array
    // means nothing has been made.
    m_shown.clear();
    m_hasShown.clear();
    // The locale at the time of the read, which carryShown() compares before it reuses texts.
    m_locale = QLocale();
}

void RowBlock::reserve(int records)
{
    const size_t total = size_t(m_count) + size_t(records);
    m_cells.reserve(total * size_t(m_columns));
    m_found.reserve(total);
    m_rowids.reserve(total);
    // Most cells of the two tables are short texts.
    m_text.reserve(total * size_t(m_columns) * 12);
}

void RowBlock::append(sqlite3_stmt* statement, int from, qint64 rowid)
{
    // The count rises first, so that the new record's slot is m_count - 1 when keep() fills it.
    ++m_count;
    m_cells.resize(size_t(m_count) * size_t(m_columns));
    m_found.push_back(0);
    m_rowids.push_back(0);
    keep(m_count - 1, statement, from, rowid);
}

void RowBlock::keep(int slot, sqlite3_stmt* statement, int from, qint64 rowid)
{
    m_found[size_t(slot)] = 1;
    m_rowids[size_t(slot)] = rowid;
    for (int column = 0; column < m_columns; ++column) {
        // Cells lie record by record: with 4 columns, slot 2, column 1 is cell 2 * 4 + 1 = 9.
        Cell& cell = m_cells[size_t(slot) * size_t(m_columns) + size_t(column)];
        // No text is Null (or the engine out of memory, told by the column's type).
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, from + column));
        if (!text && sqlite3_column_type(statement, from + column) == SQLITE_NULL) {
            cell.length = -1;
            continue;
        }
        // The length is asked for after the text, so that it counts the bytes of the UTF-8 form.
        cell.length = text ? sqlite3_column_bytes(statement, from + column) : 0;
        // An offset stays right when the buffer grows and moves; a pointer would not.
        cell.offset = int(m_text.size());
        m_text.append(text ? text : "", size_t(cell.length));
    }
}

void RowBlock::keepShown(int index, int column, QString text) const
{
    if (m_hasShown.empty()) {
        m_shown.resize(m_cells.size());
        m_hasShown.assign(m_cells.size(), 0);
    }
    const size_t at = size_t(index - m_first) * size_t(m_columns) + size_t(column);
    m_shown[at] = std::move(text);
    m_hasShown[at] = 1;
}

// Walks both blocks once, matching records by rowid. This finds every match only where rowids
// rise; in another order some are passed over, and their texts are simply made again.
void RowBlock::carryShown(RowBlock& before)
{
    if (before.m_hasShown.empty() || before.m_columns != m_columns || !(before.m_locale == m_locale))
        return;
    // The same records in the same places, as a read of the same run again finds them.
    const size_t columns = size_t(m_columns);
    size_t other = 0;
    for (size_t slot = 0; slot < size_t(m_count); ++slot) {
        if (!m_found[slot])
            continue;
        // With rowids 3, 5, 9 before and 3, 9 now, the second record skips 5 and meets 9.
        while (other < size_t(before.m_count) && before.m_rowids[other] < m_rowids[slot])
            ++other;
        if (other >= size_t(before.m_count))
            return;
        if (!before.m_found[other] || before.m_rowids[other] != m_rowids[slot])
            continue;
        // A record's cells lie one after another: the same lengths and the same bytes.
        const Cell* mine = &m_cells[slot * columns];
        const Cell* theirs = &before.m_cells[other * columns];
        bool same = true;
        int mineFrom = -1;
        int theirsFrom = -1;
        size_t bytes = 0;
        for (size_t column = 0; column < columns && same; ++column) {
            // Lengths also tell Null (-1) from an empty text (0), which the bytes alone could not.
            same = mine[column].length == theirs[column].length;
            if (same && mine[column].length > 0) {
                // The first cell with text marks where the record's bytes begin; lengths 3, -1, 5
                // give one comparison of 8 bytes from there.
                if (mineFrom < 0) {
                    mineFrom = mine[column].offset;
                    theirsFrom = theirs[column].offset;
                }
                bytes += size_t(mine[column].length);
            }
        }
        if (!same ||
            (bytes > 0 && std::memcmp(m_text.data() + mineFrom, before.m_text.data() + theirsFrom, bytes) != 0))
            continue;
        if (m_hasShown.empty()) {
            m_shown.resize(m_cells.size());
            m_hasShown.assign(m_cells.size(), 0);
        }
        for (size_t column = 0; column < columns; ++column) {
            const size_t from = other * columns + column;
            if (!before.m_hasShown[from])
                continue;
            m_shown[slot * columns + column] = std::move(before.m_shown[from]);
            m_hasShown[slot * columns + column] = 1;
            // The text has been moved out, so the old block must no longer offer it.
            before.m_hasShown[from] = 0;
        }
    }
}

std::optional<std::string_view> RowBlock::cell(int index, int column) const
{
    if (gone(index))
        return std::nullopt;
    const Cell& cell = m_cells[size_t(index - m_first) * size_t(m_columns) + size_t(column)];
    if (cell.length < 0)
        return std::nullopt;
    return std::string_view(m_text.data() + cell.offset, size_t(cell.length));
}

} // namespace store
