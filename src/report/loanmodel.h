#pragma once

#include "listmodel.h"
#include "store/loans.h"

#include <QHash>
#include <deque>
#include <vector>

namespace report {

// A list of loans for a grid. It holds the records' keys in the list's order, read by one
// statement that sorts and filters; the rows themselves are read in blocks as the grid shows
// them, and only the last few blocks are kept. A click on a header sorts the list again.
class LoanTableModel : public SelectedListModel<store::LoanSelection> {
    Q_OBJECT

public:
    LoanTableModel(store::LoanReader& reader, QObject* parent = nullptr);

    void load(const store::LoanSelection& selection) override;

    // The row as it stands in the files now (its block read when not kept); never throws: a
    // failure is reported through failed() and gives an empty row.
    store::Loan loanAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const std::vector<store::Loan>* block(int index) const;

    store::LoanReader& m_reader;
    std::vector<store::LoanKey> m_keys;
    mutable QHash<int, std::vector<store::Loan>> m_blocks;
    mutable std::deque<int> m_blockOrder; // the least recently read first
    mutable bool m_failing = false;
};

} // namespace report
