// SPDX-License-Identifier: GPL-3.0-or-later

#include "listmodel.h"

#include "screenfit.h"
#include "store/error.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>

namespace report {

// Gives the report's grids what they share: header texts, sorting at a header click, their look
// and a wait cursor. setUpGrid() switches sorting on, and from then on the view calls sort(),
// which passes a changed order to the subclass's sortBy() and turns a store::Error into the
// failed() signal.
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
    // The same order would read the same list again. Before the first read the call still goes
    // through, so that sortBy() can keep the order.
    if (m_loaded && column == sortColumn() && descending == sortDescending())
        return;
    try {
        sortBy(column, descending);
    } catch (const store::Error& error) {
        emit failed(error.description());
    }
}

void setUpGrid(QTableView* view, const QList<int>& widths, int sortColumn, const QList<int>& givingWay,
               Qt::SortOrder order)
{
    // How far a column that gives way narrows, in average characters.
    constexpr int kLeastGivingWidth = 8;
    // Tab leaves the grid, as in every other box; the arrows move within it.
    view->setTabKeyNavigation(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(true);
    const int character = view->fontMetrics().averageCharWidth();
    QList<int> pixels;
    for (int width : widths)
        pixels << width * character + 12;
    new ColumnFit(view, pixels, givingWay, kLeastGivingWidth * character + 12);
    // The indicator is set first because setSortingEnabled(true) sorts at once by it; the other
    // way round the list would be sorted twice.
    header->setSortIndicator(sortColumn, order);
    view->setSortingEnabled(true);
}

Waiting::Waiting()
{
    // Qt stacks override cursors, so nested waits work as long as each has its restore; the
    // destructor gives it also when a read throws.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

Waiting::~Waiting()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace report
