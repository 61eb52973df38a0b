// SPDX-License-Identifier: GPL-3.0-or-later

#include "holdmodel.h"

#include <algorithm>
#include <numeric>

namespace report {

namespace {

// Letter case of A to Z folded, as the other lists' filters fold it.
QString folded(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return result;
}

// The text must come in folded, as load passes it: only the hold's own fields are folded here, so
// a capital A to Z left in it would match nothing.
bool matches(const store::Hold& hold, const QString& text)
{
    if (text.isEmpty())
        return true;
    for (const QString* field : {&hold.number, &hold.title, &hold.memberNumber, &hold.memberName})
        if (folded(*field).contains(text))
            return true;
    return false;
}

// The order of two holds by a column, Qt's ordering of the values (0 when equal).
int compare(const store::Hold& a, const store::Hold& b, HoldColumn column)
{
    switch (column) {
    case HoldColumn::Place:
        // Holds that do not wait have no place to show, so they count as INT_MAX and come after
        // the waiting ones: place 2 against such a hold gives 2 - INT_MAX, which is negative. Two
        // of them give 0 and keep the holds' own order.
        return (a.waiting() ? a.place : INT_MAX) - (b.waiting() ? b.place : INT_MAX);
    case HoldColumn::PlacedOn:
        return a.placedOn < b.placedOn ? -1 : (b.placedOn < a.placedOn ? 1 : 0);
    default:
        return QString::compare(holdCell(a, column), holdCell(b, column), Qt::CaseInsensitive);
    }
}

} // namespace

HoldTableModel::HoldTableModel(store::HoldStore& holds, QObject* parent)
    : SelectedListModel(holdGridHeaders(), parent), m_store(holds)
{
}

void HoldTableModel::load(const HoldSelection& selection)
{
    // The read comes before the reset: if it throws, the model still has its former rows and
    // selection.
    std::vector<store::Hold> all = m_store.holds();
    const QString text = folded(selection.text.trimmed());
    std::erase_if(all, [&](const store::Hold& hold) { return !matches(hold, text); });
    // The holds' own order breaks every tie; by number it is the order itself.
    if (selection.sortColumn != HoldColumn::Number && selection.sortColumn != HoldColumn::Kind)
        std::stable_sort(all.begin(), all.end(), [&](const store::Hold& a, const store::Hold& b) {
            return compare(a, b, selection.sortColumn) < 0;
        });
    // Reversing the sorted list turns ties round as well: by number, descending, a queue of three
    // runs 3, 2, 1.
    if (selection.descending)
        std::reverse(all.begin(), all.end());
    beginResetModel();
    // Rows, selection and loaded flag are all set before endResetModel, because its modelReset
    // signal makes HoldsPage read them at once.
    m_selection = selection;
    m_holds = std::move(all);
    m_loaded = true;
    endResetModel();
}

int HoldTableModel::rowOf(const store::HoldKey& key) const
{
    for (int row = 0; row < int(m_holds.size()); ++row)
        if (m_holds[size_t(row)].key == key)
            return row;
    return -1;
}

int HoldTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, which has no rows under it.
    return parent.isValid() ? 0 : int(m_holds.size());
}

QVariant HoldTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_holds.size()))
        return {};
    if (role != Qt::DisplayRole)
        return {};
    return holdCell(m_holds[size_t(index.row())], HoldColumn(index.column()));
}

} // namespace report
