#pragma once

#include "listmodel.h"
#include "store/loans.h"

#include <vector>

namespace report {

// The borrowers, one row per member number and name, with their counts; sorted by the
// statement that reads them, again at a click on a header.
class MemberTableModel : public ReportListModel {
    Q_OBJECT

public:
    MemberTableModel(store::LoanReader& reader, QObject* parent = nullptr);

    // Failures throw store::Error and leave the list as it was.
    void load(const store::MemberSelection& selection);
    const store::MemberSelection& selection() const { return m_selection; }
    const store::MemberLoans& member(int row) const { return m_members[size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    int sortColumn() const override { return int(m_selection.sortColumn); }
    bool sortDescending() const override { return m_selection.descending; }
    void sortBy(int column, bool descending) override;

private:
    store::LoanReader& m_reader;
    store::MemberSelection m_selection;
    std::vector<store::MemberLoans> m_members;
};

} // namespace report
