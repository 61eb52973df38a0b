// SPDX-License-Identifier: GPL-3.0-or-later

#include "historymodel.h"

#include "reporttexts.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace report {

// Two table models feed the history grids. HistoryTableModel supplies KeyedListModel with its
// store calls: keys for a selection, loans for a run of keys, and a substitute for a loan that is
// gone; data() then takes each loan from cachedRow(). RowsModel holds its whole list and sorts it
// itself, and each row carries its original place in source because sorting moves it.
HistoryTableModel::HistoryTableModel(store::HistoryStore& history, QObject* parent)
    : KeyedListModel(historyGridHeaders(), parent), m_history(history)
{
}

std::vector<store::HistoryKey> HistoryTableModel::readKeys(const store::HistorySelection& selection)
{
    return m_history.keys(selection);
}

std::vector<store::HistoryLoan> HistoryTableModel::readRows(const store::HistoryKey* keys, int count) const
{
    return m_history.read(keys, count);
}

// Keeps the key but marks the loan as not found, which data() shows in the disabled text colour.
store::HistoryLoan HistoryTableModel::missing(const store::HistoryKey& key) const
{
    store::HistoryLoan gone;
    gone.key = key;
    gone.found = false;
    return gone;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Alignment depends on the column alone, so it is answered before any loan is fetched.
    if (role == Qt::TextAlignmentRole)
        return index.column() == int(store::HistoryColumn::Renewals) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                     : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole)
        return {};
    const store::HistoryLoan* loan = cachedRow(index.row());
    if (!loan)
        return {};
    if (role == Qt::ForegroundRole)
        return loan->found ? QVariant()
                           : QVariant(QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    return historyCell(*loan, index.column());
}

RowsModel::RowsModel(QStringList headers, QList<bool> alignRight, QObject* parent)
    : ReportListModel(std::move(headers), parent), m_alignRight(std::move(alignRight))
{
}

void RowsModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Numbered before sorting, so source is the index in the caller's list; HistoryPages uses it
    // to find the record behind a row.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].source = int(i);
    sortRows();
    m_loaded = true;
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    // value() gives false beyond the end, so an empty list aligns every column left.
    if (role == Qt::TextAlignmentRole)
        return m_alignRight.value(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    return m_rows[size_t(index.row())].cells.value(index.column());
}

void RowsModel::sortBy(int column, bool descending)
{
    beginResetModel();
    m_sortColumn = column;
    m_descending = descending;
    sortRows();
    endResetModel();
}

void RowsModel::sortRows()
{
    // -1 means that no header has been chosen and the given order stands.
    if (m_sortColumn < 0)
        return;
    const int column = m_sortColumn;
    const bool descending = m_descending;
    // Empty values last either way; ties keep the order the list came in.
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, descending](const Row& a, const Row& b) {
        const QVariant& x = a.keys.value(column);
        const QVariant& y = b.keys.value(column);
        // Tested before the direction is looked at, which keeps empty values last both ways. Two
        // empty values give false in either order and so count as a tie.
        if (!x.isValid() || !y.isValid())
            return x.isValid() && !y.isValid();
        const QPartialOrdering order = QVariant::compare(x, y);
        // Descending uses Greater instead of negating Less; a negation would call equal rows
        // ordered and break the sort's rules.
        return descending ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less;
    });
}

} // namespace report
