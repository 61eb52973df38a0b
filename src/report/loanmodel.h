#pragma once

#include "store/loans.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <deque>
#include <vector>

namespace report {

// A list of loans for a grid. It holds the records' keys in the list's order, read by one
// statement that sorts and filters; the rows themselves are read in blocks as the grid shows
// them, and only the last few blocks are kept. A click on a header sorts the list again.
class LoanTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    LoanTableModel(store::LoanReader& reader, QObject* parent = nullptr);

    // Reads the list (again); failures throw store::Error and leave the list as it was.
    void load(const store::LoanSelection& selection);
    void reload() { load(m_selection); }
    // Empties the list without reading anything.
    void clear();
    bool isLoaded() const { return m_loaded; }
    const store::LoanSelection& selection() const { return m_selection; }

    // The row as it stands in the files now (its block read when not kept); never throws: a
    // failure is reported through failed() and gives an empty row.
    store::Loan loanAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A read failed (the description names the file); sent once per failure, queued, so that
    // a box is never shown from inside a paint.
    void failed(const QString& description) const;

private:
    const std::vector<store::Loan>* block(int index) const;

    store::LoanReader& m_reader;
    store::LoanSelection m_selection;
    std::vector<store::LoanKey> m_keys;
    bool m_loaded = false;
    const QStringList m_headers;
    mutable QHash<int, std::vector<store::Loan>> m_blocks;
    mutable std::deque<int> m_blockOrder; // the least recently read first
    mutable bool m_failing = false;
};

} // namespace report
