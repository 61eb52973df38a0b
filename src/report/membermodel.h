// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "listmodel.h"
#include "store/loans.h"

#include <vector>

namespace report {

// The borrowers, one row per member number and name, with their counts; sorted by the
// statement that reads them, again at a click on a header.
class MemberTableModel : public SelectedListModel<store::MemberSelection> {
    Q_OBJECT

public:
    MemberTableModel(store::LoanReader& reader, QObject* parent = nullptr);

    void load(const store::MemberSelection& selection) override;
    const store::MemberLoans& member(int row) const { return m_members[size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    store::LoanReader& m_reader;
    std::vector<store::MemberLoans> m_members;
};

} // namespace report
