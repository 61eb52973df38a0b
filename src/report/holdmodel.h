// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "holdtexts.h"
#include "listmodel.h"
#include "store/holds.h"

#include <vector>

namespace report {

// What the 预约 tab lists: the holds whose number, title, member number or name holds the text
// (letter case of A to Z aside), in an order. By number (ascending) is the holds' own order:
// each item's queue in turn.
struct HoldSelection {
    QString text;
    HoldColumn sortColumn = HoldColumn::Number;
    bool descending = false;
};

// The holds of both files, read whole (a club keeps a few), filtered and sorted here.
class HoldTableModel : public SelectedListModel<HoldSelection> {
    Q_OBJECT

public:
    HoldTableModel(store::HoldStore& holds, QObject* parent = nullptr);

    void load(const HoldSelection& selection) override;
    const store::Hold& hold(int row) const { return m_holds[size_t(row)]; }
    // The row of a hold, -1 when it is not listed.
    int rowOf(const store::HoldKey& key) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    store::HoldStore& m_store;
    std::vector<store::Hold> m_holds;
};

} // namespace report
