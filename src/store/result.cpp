// SPDX-License-Identifier: GPL-3.0-or-later

#include "result.h"

#include "connection.h"
#include "transaction.h"

#include <sqlite3.h>

namespace store {

namespace {

// Rowids read at once when a result in the table's order is read further: few at first (most
// results are looked at near their start only), more and more for a move to its end.
constexpr int kLargestRead = 4096;

} // namespace

void Result::open(Connection& connection, std::shared_ptr<TableStatements> statements, int firstRows)
{
    if (!statements->source().isOrdered() && firstRowsHold(connection, *statements, firstRows)) {
        // The file is as it was: the same rows again, as the refresh before found them.
        m_rows.assign({});
        m_identities.clear();
        if (m_block.count() > 0) {
            m_rows.startReading(m_firstRows.bound);
            for (int index = 0; index < m_block.count(); ++index)
                m_rows.append(m_block.rowid(index));
        }
        if (m_block.count() < firstRows)
            m_rows.finish();
        return;
    }
    m_firstRows.held = false;
    // What was shown of the table's records before may be shown again.
    const TableDescriptor* before = m_statements ? &m_statements->table() : nullptr;
    m_connection = &connection;
    m_statements = std::move(statements);
    m_generation = connection.generation();
    std::swap(m_block, m_before);
    if (before != &m_statements->table())
        m_before.clear();
    m_block.clear();
    if (m_statements->source().isOrdered()) {
        // Sorted by a column: every record is found now, and the first record (the current one)
        // read with them, in one read transaction: the file's locks and journal are looked at
        // once, and the record is of the same state of the file as the rowids.
        ReadTransaction snapshot(connection);
        sqlite3_stmt* statement = m_statements->sortedRowids(connection);
        int rc = SQLITE_OK;
        std::vector<qint64> rowids = orderedRowids(statement, &rc, &m_identities);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            connection.fail(rc, QString());
        m_rows.assign(std::move(rowids));
        if (m_rows.size() > 0) {
            readBlockOf(0);
            m_block.carryShown(m_before);
        }
        return;
    }
    // In the table's order: the first records now, whole, with the bound (column 0).
    m_rows.assign({});
    m_identities.clear();
    m_block.start(0, 0, m_statements->table().columnCount(), connection.changeStamp());
    keepRows(m_statements->firstRows(connection, firstRows), firstRows, Read::First);
    m_block.carryShown(m_before);
    if (const auto version = connection.dataVersion(); version && !m_statements->table().temporary)
        m_firstRows = {.held = true,
                       .statements = m_statements.get(),
                       .serial = connection.serial(),
                       .stamp = connection.changeStamp(),
                       .dataVersion = *version,
                       .bound = m_rows.bound(),
                       .wanted = firstRows};
}

bool Result::firstRowsHold(Connection& connection, const TableStatements& statements, int firstRows)
{
    if (!m_firstRows.held || m_connection != &connection || m_firstRows.statements != &statements ||
        m_firstRows.serial != connection.serial() || m_firstRows.wanted != firstRows ||
        m_firstRows.stamp != connection.changeStamp() || !(m_block.locale() == QLocale()))
        return false;
    // Another program's change is noticed as the file is looked at again.
    return connection.fileDataVersion() == m_firstRows.dataVersion;
}

void Result::close()
{
    m_firstRows.held = false;
    m_rows.assign({});
    m_identities.clear();
    m_block.clear();
    m_before.clear();
}

bool Result::sameFile() const
{
    // A view of the connection's temporary store reads the same whichever file is open.
    return m_connection && (m_connection->generation() == m_generation || m_statements->table().temporary);
}

void Result::keepRows(sqlite3_stmt* statement, int wanted, Read read)
{
    // The rows a statement finds, the rowid before their cells, join the block.
    const int from = read == Read::First ? 2 : 1; // the column of the first cell
    m_block.reserve(wanted);
    int found = 0;
    int rc = SQLITE_DONE;
    while (found < wanted && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (read == Read::First && m_rows.size() == 0 && !m_rows.reading())
            m_rows.startReading(sqlite3_column_int64(statement, 0));
        const qint64 rowid = sqlite3_column_int64(statement, from - 1);
        m_rows.append(rowid);
        m_block.append(statement, from, rowid);
        ++found;
    }
    if (rc == SQLITE_ROW)
        rc = SQLITE_DONE;
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) {
        m_block.clear();
        m_connection->fail(rc, QString());
    }
    if (found < wanted)
        m_rows.finish();
}

bool Result::readUpTo(int index)
{
    if (index < m_rows.size() || m_rows.complete())
        return index < m_rows.size();
    if (!sameFile()) {
        // The file was replaced since the refresh: its rows are not this result's.
        m_rows.finish();
        return false;
    }
    while (index >= m_rows.size() && !m_rows.complete()) {
        const int want = std::clamp(std::max(index + 1 - m_rows.size(), m_rows.size()), RowBlock::kSize, kLargestRead);
        sqlite3_stmt* statement = m_statements->nextRows(*m_connection, m_rows.readTo(), m_rows.bound(), want,
                                                         TableStatements::Columns::RowidOnly);
        int found = 0;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            m_rows.append(sqlite3_column_int64(statement, 0));
            ++found;
        }
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            m_connection->fail(rc, QString());
        if (found < want)
            m_rows.finish();
    }
    return index < m_rows.size();
}

const RowBlock* Result::blockOf(int index)
{
    if (!m_connection)
        return nullptr;
    if (!m_block.holds(index, m_connection->changeStamp())) {
        readBlock(index);
        if (!m_block.holds(index, m_connection->changeStamp()))
            return nullptr;
    }
    return &m_block;
}

const QString* Result::shownNow(int index, int column) const
{
    if (!m_connection || !m_block.holds(index, m_connection->changeStamp()) || m_block.gone(index))
        return nullptr;
    return m_block.shown(index, column);
}

std::optional<std::string_view> Result::cell(int index, int column)
{
    const RowBlock* block = blockOf(index);
    return block ? block->cell(index, column) : std::nullopt;
}

void Result::erase(int index)
{
    m_firstRows.held = false;
    m_rows.erase(index);
    if (size_t(index) < m_identities.size())
        m_identities.erase(m_identities.begin() + index);
    m_block.clear();
    m_before.clear();
}

void Result::readBlock(int index)
{
    // The block read before stays beside the new one until the new one is read, to carry over
    // what was shown of the records that are as they were.
    m_firstRows.held = false;
    std::swap(m_block, m_before);
    readBlockOf(index);
    m_block.carryShown(m_before);
}

void Result::readBlockOf(int index)
{
    const int columns = m_statements->table().columnCount();
    const qint64 stamp = m_connection->changeStamp();
    if (!m_rows.reading()) {
        // A sorted result (a search) is read a record at a time: its current record is what is
        // looked at, and moves go to the next one at the operator's pace.
        if (index >= m_rows.size())
            return;
        m_block.start(index, 1, columns, stamp);
        sqlite3_stmt* statement = m_statements->oneRow(*m_connection);
        sqlite3_bind_int64(statement, m_statements->rowidParameter(), m_rows.at(index));
        const int rc = sqlite3_step(statement);
        // A record that took the rowid of one the search found stands in for that one: gone.
        if (rc == SQLITE_ROW &&
            orderIdentity(statement, m_statements->source().orderColumn()) == m_identities[size_t(index)])
            m_block.keep(0, statement, 0, m_rows.at(index));
        sqlite3_reset(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            m_block.clear();
            m_connection->fail(rc, QString());
        }
        return;
    }
    // A result in the table's order, a run of records at a time. Records not known yet come
    // with every column from the statement that finds them.
    const int first = index - index % RowBlock::kSize;
    if (first == m_rows.size() && !m_rows.complete() && sameFile()) {
        m_block.start(first, 0, columns, stamp);
        keepRows(m_statements->nextRows(*m_connection, m_rows.readTo(), m_rows.bound(), RowBlock::kSize,
                                        TableStatements::Columns::Every),
                 RowBlock::kSize, Read::Next);
        return;
    }
    readUpTo(first + RowBlock::kSize - 1);
    const int count = std::max(0, std::min(RowBlock::kSize, m_rows.size() - first));
    m_block.start(first, count, columns, stamp);
    if (count == 0)
        return;
    // A run of rising rowids close together is read by one range query, matched against the result.
    const qint64 low = m_rows.at(first);
    const qint64 high = m_rows.at(first + count - 1);
    bool ascending = true;
    for (int i = 1; i < count && ascending; ++i)
        ascending = m_rows.at(first + i) > m_rows.at(first + i - 1);
    int rc = SQLITE_DONE;
    if (ascending && high - low < qint64(count) * 8) {
        sqlite3_stmt* statement = m_statements->rowsBetween(*m_connection, low, high);
        int slot = 0;
        while (slot < count && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(statement, 0);
            while (slot < count && m_rows.at(first + slot) < rowid)
                ++slot;
            if (slot < count && m_rows.at(first + slot) == rowid)
                m_block.keep(slot++, statement, 1, rowid);
        }
        if (rc == SQLITE_ROW)
            rc = SQLITE_DONE;
        sqlite3_reset(statement);
    } else {
        sqlite3_stmt* statement = m_statements->oneRow(*m_connection);
        for (int slot = 0; slot < count && rc == SQLITE_DONE; ++slot) {
            sqlite3_bind_int64(statement, m_statements->rowidParameter(), m_rows.at(first + slot));
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                m_block.keep(slot, statement, 0, m_rows.at(first + slot));
                rc = SQLITE_DONE;
            }
            sqlite3_reset(statement);
        }
    }
    if (rc != SQLITE_DONE) {
        m_block.clear();
        m_connection->fail(rc, QString());
    }
}

} // namespace store
