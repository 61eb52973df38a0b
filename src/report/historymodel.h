// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "keyedmodel.h"
#include "store/history.h"

#include <QVariantList>
#include <vector>

namespace report {

// The loans of the history for a grid, read as KeyedListModel reads: the keys at once, the rows as
// they are shown. Its columns are historyGridHeaders().
class HistoryTableModel : public KeyedListModel<store::HistorySelection, store::HistoryKey, store::HistoryLoan> {
    Q_OBJECT

public:
    HistoryTableModel(store::HistoryStore& history, QObject* parent = nullptr);

    store::HistoryLoan loanAt(int row) const { return rowAt(row); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    std::vector<store::HistoryKey> readKeys(const store::HistorySelection& selection) override;
    std::vector<store::HistoryLoan> readRows(const store::HistoryKey* keys, int count) const override;
    store::HistoryLoan missing(const store::HistoryKey& key) const override;

private:
    store::HistoryStore& m_history;
};

// A short list held whole (deleted records, returns, figures): the cells as shown, and for each a
// value to sort by (a date as a date, a count as a number). A click on a header sorts the rows
// held; a row's source() is its place in the list as it was given.
class RowsModel : public ReportListModel {
    Q_OBJECT

public:
    struct Row {
        QStringList cells;
        QVariantList keys; // invalid: empty, sorted last
        int source = 0;
    };

    RowsModel(QStringList headers, QList<bool> alignRight, QObject* parent = nullptr);

    // The rows in the order given (then in the order last chosen by a header, if any).
    void setRows(std::vector<Row> rows);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const Row& row(int index) const { return m_rows[size_t(index)]; }

protected:
    int sortColumn() const override { return m_sortColumn; }
    bool sortDescending() const override { return m_descending; }
    void sortBy(int column, bool descending) override;

private:
    void sortRows();

    QList<bool> m_alignRight;
    std::vector<Row> m_rows;
    int m_sortColumn = -1;
    bool m_descending = false;
};

} // namespace report
