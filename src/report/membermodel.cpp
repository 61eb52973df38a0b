#include "membermodel.h"

#include "reporttexts.h"

namespace report {

MemberTableModel::MemberTableModel(store::LoanReader& reader, QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader), m_headers(memberHeaders())
{
}

void MemberTableModel::load(const store::MemberSelection& selection)
{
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

int MemberTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : store::kMemberColumnCount;
}

QVariant MemberTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_members.size()))
        return {};
    const auto column = store::MemberColumn(index.column());
    if (role == Qt::TextAlignmentRole)
        return column >= store::MemberColumn::Lent ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    return memberCell(m_members[size_t(index.row())], column);
}

QVariant MemberTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_headers.value(section);
}

void MemberTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= store::kMemberColumnCount)
        return;
    store::MemberSelection selection = m_selection;
    selection.sortColumn = store::MemberColumn(column);
    selection.descending = order == Qt::DescendingOrder;
    if (m_loaded && selection.sortColumn == m_selection.sortColumn && selection.descending == m_selection.descending)
        return;
    if (!m_loaded) {
        m_selection = selection;
        return;
    }
    try {
        load(selection);
    } catch (const store::Error& error) {
        emit failed(error.description());
    }
}

} // namespace report
