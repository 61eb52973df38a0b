// SPDX-License-Identifier: GPL-3.0-or-later

#include "screenfit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace report {

// Fits the report's window, grids and labels to the room they get, in whole pixels. ColumnFit,
// WholeRows and WordLines are event filters owned by the widget they watch: each works its layout
// out again when that widget is resized and passes the event on. ColumnFit also gives the columns
// it may narrow a CutTextTips delegate, so that text it cuts can still be read. ColumnFit and
// WordLines remember the width they last worked for, so a resize that changes only the height
// costs nothing.
QSize firstSizeOn(const QScreen& screen, const QSize& wanted, const QSize& least, const QSize& frame)
{
    const QSize room = screen.availableGeometry().size() - frame;
    // The room wins over the least size too: with room 1024 × 560, wanted 1200 × 700 and least 900
    // × 600, the result is 1024 × 560.
    return wanted.boundedTo(room).expandedTo(least.boundedTo(room));
}

// Counts on rows of the header's default height: a viewport 317 high with rows of 30 gives 17. A
// row height of 0 gives 0 instead of a division by zero.
int cutRow(const QTableView& view)
{
    const int row = view.verticalHeader()->defaultSectionSize();
    return row > 0 ? view.viewport()->height() % row : 0;
}

// The view needs its model already: the header has no sections to size before that, and a later
// fit() at the same width returns early.
ColumnFit::ColumnFit(QTableView* view, const QList<int>& widths, const QList<int>& givingWay, int leastWidth)
    : QObject(view), m_view(view), m_widths(widths), m_givingWay(givingWay), m_leastWidth(leastWidth)
{
    view->viewport()->installEventFilter(this);
    // The view does not take ownership of a delegate set for a column; the parent given here does.
    auto* tips = new CutTextTips(view);
    for (int column : givingWay)
        view->setItemDelegateForColumn(column, tips);
    fit();
}

void ColumnFit::fit()
{
    const int room = m_view->viewport()->width();
    if (room == m_fittedTo)
        return;
    m_fittedTo = room;
    // Starts from the full widths, not the present ones, so that columns grow back when the grid
    // widens.
    QList<int> widths = m_widths;
    int excess = -room;
    for (int width : widths)
        excess += width;
    // What the columns that give way can spare, shared out in proportion to it.
    int spare = 0;
    for (int column : m_givingWay)
        spare += std::max(0, m_widths[column] - m_leastWidth);
    if (excess > 0 && spare > 0) {
        // Widths 200, 100 and 80 in a room of 320 are 60 too many. If the first two give way down
        // to 60, they can spare 140 and 40: the first loses 60 * 140 / 180 = 46, the last takes
        // the 14 left, and 154 + 86 + 80 fills the room.
        const int taken = std::min(excess, spare);
        int left = taken;
        for (qsizetype i = 0; i < m_givingWay.size(); ++i) {
            const int column = m_givingWay[i];
            const int canSpare = std::max(0, m_widths[column] - m_leastWidth);
            const int share = i + 1 == m_givingWay.size() ? left : int(qint64(taken) * canSpare / spare);
            // The cap keeps the last column, which also takes what rounding left over, from going
            // below the least width.
            widths[column] -= std::min(share, canSpare);
            left -= std::min(share, canSpare);
        }
    }
    QHeaderView* header = m_view->horizontalHeader();
    for (qsizetype column = 0; column < widths.size(); ++column)
        header->resizeSection(int(column), widths[column]);
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_view->viewport())
        fit();
    return QObject::eventFilter(watched, event);
}

WholeRows::WholeRows(QSplitter* splitter) : QObject(splitter), m_splitter(splitter)
{
    splitter->installEventFilter(this);
}

bool WholeRows::eventFilter(QObject* watched, QEvent* event)
{
    // After the splitter has shared out its new height among its panes.
    if (watched == m_splitter && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &WholeRows::snap);
    return QObject::eventFilter(watched, event);
}

// Goes from the first pane on, so that a grid is measured with what the one before it has just
// handed over. The last pane has none after it and is left as it is.
void WholeRows::snap()
{
    QList<int> sizes = m_splitter->sizes();
    bool changed = false;
    for (int i = 0; i + 1 < m_splitter->count(); ++i) {
        const auto* view = qobject_cast<const QTableView*>(m_splitter->widget(i));
        if (!view)
            continue;
        // What the grid's viewport will have of the pane's new size (the header and frame aside).
        const int row = view->verticalHeader()->defaultSectionSize();
        const int chrome = view->height() - view->viewport()->height();
        // A pane of 200 with 26 of chrome and rows of 30 cuts (200 - 26) % 30 = 24, and keeps 176
        // for five whole rows. A collapsed pane, of size 0, cuts nothing.
        const int cut = row > 0 && sizes[i] > chrome ? (sizes[i] - chrome) % row : 0;
        if (cut > 0 && sizes[i] - cut >= view->minimumSizeHint().height()) {
            sizes[i] -= cut;
            sizes[i + 1] += cut;
            changed = true;
        }
    }
    if (changed)
        m_splitter->setSizes(sizes);
}

WordLines::WordLines(QLabel* label, const QStringList& words) : QObject(label), m_label(label), m_words(words)
{
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    // Its width is the layout's to give; it takes the lines that width needs, and is never
    // narrower than its widest word.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    policy.setHorizontalStretch(1);
    label->setSizePolicy(policy);
    int widest = 0;
    for (const QString& word : words)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
    // At this width flow() has exactly the widest word's room, since it takes the same frame and
    // margins off again.
    label->setMinimumWidth(widest + 2 * label->margin() + 2 * label->frameWidth());
    label->installEventFilter(this);
    flow();
}

void WordLines::flow()
{
    const int room = m_label->contentsRect().width() - 2 * m_label->margin();
    if (room == m_flowedTo)
        return;
    // Set before the text changes: new lines can change the label's height and bring another
    // resize, which then stops at the check above.
    m_flowedTo = room;
    const QFontMetrics metrics = m_label->fontMetrics();
    QStringList lines;
    for (const QString& word : m_words) {
        // With a room of 100, words of 40 and spaces of 4, two words make 84 and fit; a third
        // would make 128 and starts a new line.
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= room)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    m_label->setText(lines.join(QLatin1Char('\n')));
}

bool WordLines::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::Resize)
        flow();
    return QObject::eventFilter(watched, event);
}

bool CutTextTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                            const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem shown = option;
    // Fills in the cell's text and font from the model, which the option passed in need not carry.
    initStyleOption(&shown, index);
    const QStyle* style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, view);
    // The text's own margins, as the style draws it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &shown, view) + 1;
    if (shown.fontMetrics.horizontalAdvance(shown.text) <= textRect.width() - 2 * margin) {
        QToolTip::hideText();
        return true;
    }
    // The cell's rectangle makes the tooltip go when the mouse leaves the cell.
    QToolTip::showText(event->globalPos(), shown.text, view->viewport(), option.rect);
    return true;
}

} // namespace report
