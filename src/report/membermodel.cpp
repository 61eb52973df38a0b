// SPDX-License-Identifier: GPL-3.0-or-later

#include "membermodel.h"

#include "reporttexts.h"

namespace report {

// Holds the borrowers as one vector, read whole by load(), and turns a row of it into cell texts.
// A click on a header comes back to load() through sortBy(), with the new order in the selection.
MemberTableModel::MemberTableModel(store::LoanReader& reader, QObject* parent)
    : SelectedListModel(memberHeaders(), parent), m_reader(reader)
{
}

void MemberTableModel::load(const store::MemberSelection& selection)
{
    // Read before the reset begins: if it throws, the old rows and their order stay and the view
    // sees no change.
    std::vector<store::MemberLoans> members = m_reader.members(selection);
    beginResetModel();
    m_selection = selection;
    m_members = std::move(members);
    m_loaded = true;
    endResetModel();
}

int MemberTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant MemberTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_members.size()))
        return {};
    const auto column = store::MemberColumn(index.column());
    // Columns from Lent on are right-aligned, so the order of the enum matters here.
    if (role == Qt::TextAlignmentRole)
        return column >= store::MemberColumn::Lent ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    return memberCell(m_members[size_t(index.row())], column);
}

} // namespace report
