#include "rowblock.h"

#include <sqlite3.h>

namespace store {

void RowBlock::clear()
{
    m_first = -1;
    m_count = 0;
    m_stamp = -1;
    m_text.clear();
    m_cells.clear();
    m_found.clear();
}

void RowBlock::start(int first, int count, int columns, qint64 stamp)
{
    m_first = first;
    m_count = count;
    m_columns = columns;
    m_stamp = stamp;
    m_text.clear();
    m_cells.assign(size_t(count) * size_t(columns), Cell());
    m_found.assign(size_t(count), false);
}

void RowBlock::reserve(int records)
{
    const size_t total = size_t(m_count + records);
    m_cells.reserve(total * size_t(m_columns));
    m_found.reserve(total);
    // Most cells of the two tables are short texts.
    m_text.reserve(total * size_t(m_columns) * 12);
}

void RowBlock::append(sqlite3_stmt* statement, int from)
{
    ++m_count;
    m_cells.resize(size_t(m_count) * size_t(m_columns));
    m_found.push_back(false);
    keep(m_count - 1, statement, from);
}

void RowBlock::keep(int slot, sqlite3_stmt* statement, int from)
{
    m_found[size_t(slot)] = true;
    for (int column = 0; column < m_columns; ++column) {
        Cell& cell = m_cells[size_t(slot) * size_t(m_columns) + size_t(column)];
        // No text is Null (or the engine out of memory, told by the column's type).
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, from + column));
        if (!text && sqlite3_column_type(statement, from + column) == SQLITE_NULL) {
            cell.length = -1;
            continue;
        }
        cell.length = text ? sqlite3_column_bytes(statement, from + column) : 0;
        cell.offset = int(m_text.size());
        m_text.append(text ? text : "", size_t(cell.length));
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
