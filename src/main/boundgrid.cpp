// SPDX-License-Identifier: GPL-3.0-or-later

#include "boundgrid.h"

#include "platform/twips.h"
#include "store/datacontrol.h"
#include "store/dates.h"
#include "store/error.h"

#include <QEvent>
#include <QHeaderView>

namespace {
// Shows the records of a DataControl in a read-only table that grows as it is scrolled. The
// model's m_listed is the number of rows the view has been told of; it may lag behind the
// control's knownCount() and changes only between a begin and an end call, as Qt requires. A
// refresh of the control leads to reset(), scrolling to fetchMore() and listRows(). The grid
// measures its room for rows and hands it to the control and, through a callback, to the model.
// Its column numbers include the fixed leading column, the model's do not.
constexpr int kRowHeight = 18;
// Rows listed more or fewer after a refresh that the view is told of one by one.
constexpr int kSmallChange = 256;
} // namespace

BoundGridModel::BoundGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void BoundGridModel::setDataSource(store::DataControl* control)
{
    // Without this a refresh of the former control would still reset the model.
    if (m_control)
        disconnect(m_control, nullptr, this, nullptr);
    beginResetModel();
    m_control = control;
    m_listed = knownRows();
    endResetModel();
    if (control)
        connect(control, &store::DataControl::refreshed, this, &BoundGridModel::reset);
}

void BoundGridModel::setDataColumns(int columns)
{
    beginResetModel();
    m_columns = std::max(0, columns);
    endResetModel();
}

void BoundGridModel::reset()
{
    // Loading comes before counting, because knownRows() reports only what the control has read so
    // far. Without a callback one row is asked for.
    if (m_control && m_control->isOpen())
        m_control->loadRows(m_firstRows ? m_firstRows() : 1);
    const int listed = knownRows();
    // A handful of rows more or fewer: the view adds or drops those and repaints the others,
    // cheaper than forgetting everything. A large change starts the view afresh.
    if (std::abs(listed - m_listed) > kSmallChange) {
        beginResetModel();
        m_listed = listed;
        endResetModel();
        return;
    }
    if (listed < m_listed) {
        // Both ends of the range are included: going from 40 rows to 37 removes rows 37 to 39.
        beginRemoveRows(QModelIndex(), listed, m_listed - 1);
        m_listed = listed;
        endRemoveRows();
    } else if (listed > m_listed) {
        const int before = m_listed;
        beginInsertRows(QModelIndex(), before, listed - 1);
        m_listed = listed;
        endInsertRows();
    }
    // With no rows or no columns there is no valid last cell to name.
    if (m_listed > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_listed - 1, m_columns - 1), {Qt::DisplayRole});
}

int BoundGridModel::knownRows() const
{
    return m_control && m_control->isOpen() ? m_control->knownCount() : 0;
}

int BoundGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_listed;
}

bool BoundGridModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_control || !m_control->isOpen())
        return false;
    // Rows can also be known but not listed, when something else has read further through the same
    // control.
    return !m_control->isComplete() || m_control->knownCount() > m_listed;
}

// With 30 rows listed, the next steps ask for 286, 572 and 1144: the fixed 256 helps short lists,
// and doubling takes over once 256 are listed.
void BoundGridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // Twice as many each time: the end of a million records is a few scrolls away.
    listRows(std::max(2 * m_listed, m_listed + 256));
}

void BoundGridModel::listRows(int rows)
{
    if (!m_control || !m_control->isOpen() || rows <= m_listed)
        return;
    m_control->loadRows(rows);
    const int known = knownRows();
    // The result had no more rows to give; inserting an empty range is not allowed.
    if (known <= m_listed)
        return;
    beginInsertRows(QModelIndex(), m_listed, known - 1);
    m_listed = known;
    endInsertRows();
}

int BoundGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant BoundGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_control)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_control->displayText(index.row(), index.column());
    // The cells bring their own white, since setBackColorBkg() changes the colour of the viewport
    // behind them.
    if (role == Qt::BackgroundRole)
        return QColor(Qt::white);
    return QVariant();
}

QVariant BoundGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_control || !m_control->table())
        return QVariant();
    return m_control->table()->columns.value(section);
}

BoundGrid::BoundGrid(QWidget* parent) : QTableView(parent), m_model(new BoundGridModel(this))
{
    // The callback reads m_roomForRows at each refresh, so it follows later changes of size.
    m_model->setFirstRows([this] { return m_roomForRows; });
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    fitDefaultColumnWidth();
    horizontalHeader()->setHighlightSections(false);
    // Every row must keep kRowHeight, because roomForRows() divides by it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setHighlightSections(false);
    setBackColorBkg(Qt::white);
    setCols(m_cols);
}

void BoundGrid::fitDefaultColumnWidth()
{
    // A column the window gives no width holds a date with a time of day whole, as the cells
    // show it, in the grid's own font and style: measured, so that it fits at any scale factor.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = store::displayText(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)));
    const int cell = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    // The grid line takes one pixel of the section, which the text would otherwise lose.
    horizontalHeader()->setDefaultSectionSize(cell + (showGrid() ? 1 : 0));
}

void BoundGrid::changeEvent(QEvent* event)
{
    // The base class goes first, so that the measuring below sees the view already adapted to the
    // change.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LocaleChange)
        fitDefaultColumnWidth();
}

void BoundGrid::setDataSource(store::DataControl* control)
{
    m_control = control;
    m_model->setDataSource(control);
    m_roomForRows = roomForRows();
    if (control)
        control->setFirstRead(m_roomForRows);
}

int BoundGrid::roomForRows() const
{
    // The rows on screen, the last one partly: what a refresh reads at once for the grid.
    const int header = horizontalHeader()->isVisible() || !isVisible() ? horizontalHeader()->sizeHint().height() : 0;
    // Rounds up to count a partly visible row: 175 pixels below the header give (175 + 17) / 18 =
    // 10, nine whole rows and part of a tenth. Even a grid too low for any row asks for one.
    return std::max(1, (height() - header + kRowHeight - 1) / kRowHeight);
}

void BoundGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    m_roomForRows = roomForRows();
    if (m_control)
        m_control->setFirstRead(m_roomForRows);
}

store::DataControl* BoundGrid::dataSource() const
{
    return m_control;
}

void BoundGrid::setCols(int cols)
{
    // Never fewer than the fixed columns, so the model's share cannot be negative.
    m_cols = std::max(cols, m_fixedCols);
    m_model->setDataColumns(m_cols - m_fixedCols);
}

void BoundGrid::setFixedCols(int fixedCols)
{
    m_fixedCols = std::clamp(fixedCols, 0, 1);
    verticalHeader()->setVisible(m_fixedCols == 1);
    // The model's share depends on the fixed column: 2 columns give it 1 with a fixed one and 2
    // without.
    setCols(m_cols);
}

void BoundGrid::setColWidth(int col, int twips)
{
    const int width = platform::pixels(twips);
    // The leading column is the vertical header, not a model column; with it, column 3 of the grid
    // is section 2 of the view.
    if (m_fixedCols == 1 && col == 0) {
        verticalHeader()->setFixedWidth(width);
        return;
    }
    setColumnWidth(col - m_fixedCols, width);
}

int BoundGrid::colWidth(int col) const
{
    if (m_fixedCols == 1 && col == 0)
        return verticalHeader()->width();
    return columnWidth(col - m_fixedCols);
}

void BoundGrid::setBackColorBkg(const QColor& color)
{
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

int BoundGrid::rows() const
{
    return m_control && m_control->isOpen() ? m_control->recordCount() + 1 : 1;
}

QString BoundGrid::textMatrix(int row, int col) const
{
    const int column = col - m_fixedCols;
    if (column < 0 || col >= m_cols)
        return QString();
    if (row == 0)
        return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The row must be listed before index() can find it. A row past the end still gets an invalid
    // index, and data() then yields an empty text.
    m_model->listRows(row);
    return m_model->data(m_model->index(row - 1, column), Qt::DisplayRole).toString();
}
