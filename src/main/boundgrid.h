// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace store {
class DataControl;
}

// The grid of a bound data control: a header row of column names, one row per record of the
// control's result, read-only; with or without one fixed leading column that holds no data.
// Only the rows on screen are read from the store. A result in the table's order is listed as
// far as it has been scrolled: a refresh lists the rows the grid has room for, and the view
// asks for more (fetchMore) as the operator scrolls towards the end, until every record is listed.
class BoundGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit BoundGridModel(QObject* parent = nullptr);

    void setDataSource(store::DataControl* control);
    void setDataColumns(int columns);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // How many rows a refresh lists at first: the rows the grid has room for.
    void setFirstRows(std::function<int()> firstRows) { m_firstRows = std::move(firstRows); }
    // Lists at least the first rows records (or all there are).
    void listRows(int rows);

private:
    void reset();
    int knownRows() const;

    QPointer<store::DataControl> m_control;
    int m_columns = 0;
    int m_listed = 0;
    std::function<int()> m_firstRows;
};

class BoundGrid : public QTableView {
    Q_OBJECT

public:
    explicit BoundGrid(QWidget* parent = nullptr);

    void setDataSource(store::DataControl* control);
    store::DataControl* dataSource() const;

    // Cols counts the fixed leading column too; ColWidth takes twips.
    void setCols(int cols);
    int cols() const { return m_cols; }
    void setFixedCols(int fixedCols);
    int fixedCols() const { return m_fixedCols; }
    void setColWidth(int col, int twips);
    int colWidth(int col) const; // in pixels
    // The colour of the area outside the cells.
    void setBackColorBkg(const QColor& color);

    // What the grid shows: row 0 is the header row, column 0 the leading column when it has one.
    // Rows counts every record of the result, listed or not yet.
    int rows() const;
    QString textMatrix(int row, int col) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int roomForRows() const;
    void fitDefaultColumnWidth();

    BoundGridModel* m_model;
    store::DataControl* m_control = nullptr;
    int m_cols = 2;
    int m_fixedCols = 1;
    int m_roomForRows = 1;
};
