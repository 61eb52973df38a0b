// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "listmodel.h"
#include "store/error.h"

#include <QHash>
#include <QMetaObject>
#include <deque>
#include <vector>

namespace report {

// A list for a grid that holds only its records' keys, in the list's order, read by one
// statement that sorts and filters; the rows themselves are read in blocks as the grid shows
// them, and only the last few blocks are kept. A click on a header reads the keys again.
template <typename Selection, typename Key, typename Row> class KeyedListModel : public SelectedListModel<Selection> {
public:
    using SelectedListModel<Selection>::SelectedListModel;

    void load(const Selection& selection) override
    {
        std::vector<Key> keys = readKeys(selection);
        this->beginResetModel();
        this->m_selection = selection;
        m_keys = std::move(keys);
        m_blocks.clear();
        m_blockOrder.clear();
        this->m_loaded = true;
        m_failing = false;
        this->endResetModel();
    }

    // No rows, until the next load.
    void clear()
    {
        this->beginResetModel();
        m_keys.clear();
        m_blocks.clear();
        m_blockOrder.clear();
        this->endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_keys.size());
    }

    // The row as it stands in the files now (its block read when not kept); never throws: a
    // failure is reported through failed() and gives missing(key).
    Row rowAt(int row) const
    {
        if (row < 0 || row >= int(m_keys.size()))
            return {};
        const Row* found = cachedRow(row);
        return found ? *found : missing(m_keys[size_t(row)]);
    }

protected:
    virtual std::vector<Key> readKeys(const Selection& selection) = 0;
    virtual std::vector<Row> readRows(const Key* keys, int count) const = 0;
    virtual Row missing(const Key& key) const = 0;

    // The row for a cell: nullptr when its block could not be read.
    const Row* cachedRow(int row) const
    {
        const std::vector<Row>* rows = block(row / kBlockRows);
        return rows ? &(*rows)[size_t(row % kBlockRows)] : nullptr;
    }

private:
    static constexpr int kBlockRows = 128;
    static constexpr int kKeptBlocks = 16;

    const std::vector<Row>* block(int index) const
    {
        const auto found = m_blocks.constFind(index);
        if (found != m_blocks.constEnd())
            return &*found;
        const int first = index * kBlockRows;
        const int count = std::min(kBlockRows, int(m_keys.size()) - first);
        try {
            std::vector<Row> rows = readRows(m_keys.data() + first, count);
            if (m_blockOrder.size() >= size_t(kKeptBlocks)) {
                m_blocks.remove(m_blockOrder.front());
                m_blockOrder.pop_front();
            }
            m_blockOrder.push_back(index);
            m_failing = false;
            return &*m_blocks.insert(index, std::move(rows));
        } catch (const store::Error& error) {
            // Every cell of the block asks again: say it once, until a read succeeds.
            if (!m_failing) {
                m_failing = true;
                auto* self = const_cast<KeyedListModel*>(this);
                QMetaObject::invokeMethod(
                    self, [self, text = error.description()] { emit self->failed(text); }, Qt::QueuedConnection);
            }
            return nullptr;
        }
    }

    std::vector<Key> m_keys;
    mutable QHash<int, std::vector<Row>> m_blocks;
    mutable std::deque<int> m_blockOrder; // the least recently read first
    mutable bool m_failing = false;
};

} // namespace report
