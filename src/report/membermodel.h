#pragma once

#include "store/loans.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace report {

// The borrowers, one row per member number and name, with their counts; sorted by the
// statement that reads them, again at a click on a header.
class MemberTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    MemberTableModel(store::LoanReader& reader, QObject* parent = nullptr);

    // Failures throw store::Error and leave the list as it was.
    void load(const store::MemberSelection& selection);
    void reload() { load(m_selection); }
    bool isLoaded() const { return m_loaded; }
    const store::MemberSelection& selection() const { return m_selection; }
    const store::MemberLoans& member(int row) const { return m_members[size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void failed(const QString& description) const;

private:
    store::LoanReader& m_reader;
    store::MemberSelection m_selection;
    std::vector<store::MemberLoans> m_members;
    bool m_loaded = false;
    const QStringList m_headers;
};

} // namespace report
