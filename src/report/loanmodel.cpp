// SPDX-License-Identifier: GPL-3.0-or-later

#include "loanmodel.h"

#include "reporttexts.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

namespace report {

// Shows loans in a grid: the reader gives the keys of a whole selection, then the rows for the
// keys asked for, and data() turns a row into text, colour and tooltip. For a loan that is gone,
// missing() makes a row with lent false, and that flag alone greys the row and gives it its
// tooltip.
LoanTableModel::LoanTableModel(store::LoanReader& reader, QObject* parent)
    : KeyedListModel(loanHeaders(), parent), m_reader(reader)
{
}

std::vector<store::LoanKey> LoanTableModel::readKeys(const store::LoanSelection& selection)
{
    return m_reader.keys(selection);
}

std::vector<store::Loan> LoanTableModel::readRows(const store::LoanKey* keys, int count) const
{
    return m_reader.read(keys, count);
}

store::Loan LoanTableModel::missing(const store::LoanKey& key) const
{
    store::Loan empty;
    empty.key = key;
    empty.lent = false;
    return empty;
}

QVariant LoanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto column = store::LoanColumn(index.column());
    if (role == Qt::TextAlignmentRole)
        return column == store::LoanColumn::DaysOverdue ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Other roles are answered before cachedRow(), so they never ask for a row.
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole)
        return {};
    const store::Loan* loan = cachedRow(index.row());
    if (!loan)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return loanCell(*loan, column);
    case Qt::ForegroundRole:
        // An invalid QVariant leaves the view's own colour.
        return loan->lent ? QVariant() : QVariant(QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    default:
        return loan->lent ? QVariant() : QVariant(QStringLiteral("列出之后已归还或删除；按“刷新”重新列出。"));
    }
}

} // namespace report
