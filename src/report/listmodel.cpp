#include "listmodel.h"

#include "store/error.h"

namespace report {

ReportListModel::ReportListModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

int ReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_headers.value(section);
}

void ReportListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_headers.size())
        return;
    const bool descending = order == Qt::DescendingOrder;
    if (m_loaded && column == sortColumn() && descending == sortDescending())
        return;
    try {
        sortBy(column, descending);
    } catch (const store::Error& error) {
        emit failed(error.description());
    }
}

} // namespace report
