// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QStyledItemDelegate>

class QLabel;
class QScreen;
class QSplitter;
class QTableView;
class QWidget;

// How the report's window and grids fit the screen they open on, down to a netbook's 1024 × 600.
namespace report {

// The size a window first gets: the size wanted, within the screen's available area (the room the
// window system leaves for its frame taken off), and no smaller than what its layout needs.
QSize firstSizeOn(const QScreen& screen, const QSize& wanted, const QSize& least, const QSize& frame);

// How many pixels of the grid's height a row would be cut at: what to take off the height for
// whole rows only.
int cutRow(const QTableView& view);

// Keeps the columns of a grid within its width. The columns are given their widths; when the
// grid is narrower, the columns that give way (names, contacts) narrow first, each to no less than
// its least width, and every other column keeps its width, so that the last ones (the days
// overdue) stay in sight without scrolling sideways. A text cut short in a column that gave way
// shows whole in its tooltip.
class ColumnFit : public QObject {
public:
    ColumnFit(QTableView* view, const QList<int>& widths, const QList<int>& givingWay, int leastWidth);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_view;
    QList<int> m_widths;
    QList<int> m_givingWay;
    int m_leastWidth;
    int m_fittedTo = -1;
};

// The grids of a splitter show whole rows: whenever the splitter is resized, each grid gives the
// part of a row it would cut to the pane after it (a pane that is no grid takes it).
class WholeRows : public QObject {
public:
    explicit WholeRows(QSplitter* splitter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void snap();
    QSplitter* m_splitter;
};

// A label that lists words (the reminder's fields) in lines of its width, breaking only between
// two words: a field in braces is never split over two lines.
class WordLines : public QObject {
public:
    WordLines(QLabel* label, const QStringList& words);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void flow();
    QLabel* m_label;
    QStringList m_words;
    int m_flowedTo = -1;
};

// Shows a cell's whole text in its tooltip when the column cuts it short.
class CutTextTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace report
