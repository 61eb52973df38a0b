// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "keyedmodel.h"
#include "store/loans.h"

namespace report {

// A list of loans for a grid, read as KeyedListModel reads: the keys at once, the rows as they
// are shown.
class LoanTableModel : public KeyedListModel<store::LoanSelection, store::LoanKey, store::Loan> {
    Q_OBJECT

public:
    LoanTableModel(store::LoanReader& reader, QObject* parent = nullptr);

    store::Loan loanAt(int row) const { return rowAt(row); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    std::vector<store::LoanKey> readKeys(const store::LoanSelection& selection) override;
    std::vector<store::Loan> readRows(const store::LoanKey* keys, int count) const override;
    store::Loan missing(const store::LoanKey& key) const override;

private:
    store::LoanReader& m_reader;
};

} // namespace report
