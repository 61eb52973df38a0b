// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class QTableView;

namespace report {

// What the report's grids share: the column names as the header, and a sort at a click on a
// header that reads the list again in the new order (a failure reported through failed()).
class ReportListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    ReportListModel(QStringList headers, QObject* parent);

    bool isLoaded() const { return m_loaded; }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A read failed (the description names the file); a grid's reads send it queued, so that a
    // box is never shown from inside a paint.
    void failed(const QString& description) const;

protected:
    virtual int sortColumn() const = 0;
    virtual bool sortDescending() const = 0;
    // Keeps the order for the first read, or reads the list again in it; throws store::Error.
    virtual void sortBy(int column, bool descending) = 0;

    bool m_loaded = false;

private:
    const QStringList m_headers;
};

// A grid's list as read by a selection (the rows chosen and their order): a click on a header
// reads it again with that selection's order changed.
template <typename Selection> class SelectedListModel : public ReportListModel {
public:
    using ReportListModel::ReportListModel;

    // Reads the list (again); failures throw store::Error and leave the list as it was.
    virtual void load(const Selection& selection) = 0;
    const Selection& selection() const { return m_selection; }

protected:
    int sortColumn() const override { return int(m_selection.sortColumn); }
    bool sortDescending() const override { return m_selection.descending; }
    void sortBy(int column, bool descending) override
    {
        Selection selection = m_selection;
        selection.sortColumn = decltype(selection.sortColumn)(column);
        selection.descending = descending;
        if (m_loaded)
            load(selection);
        else
            m_selection = selection;
    }

    Selection m_selection;
};

// A grid of the report as every tab has it: whole rows chosen, the keyboard's Tab leaving it,
// columns as wide as widths (in average characters), those of givingWay narrowing first when the
// grid is narrower (screenfit.h), sorted by a click on a header, the first sort by sortColumn in
// the order given.
void setUpGrid(QTableView* view, const QList<int>& widths, int sortColumn, const QList<int>& givingWay = {},
               Qt::SortOrder order = Qt::DescendingOrder);

// The wait cursor while a list is read.
class Waiting {
public:
    Waiting();
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

} // namespace report
