// SPDX-License-Identifier: GPL-3.0-or-later

#include "rowsequence.h"

#include <algorithm>
#include <limits>

namespace store {

// Maps a place in a result to its rowid, from a plain list after assign() or from runs after
// startReading() and append(). The runs stay sorted by place and cover 0 to m_size - 1 without
// gaps; at() depends on this, and erase() restores it by shifting the later runs. m_lastRun is
// only a hint for where a lookup starts.
void RowSequence::assign(std::vector<qint64> rowids)
{
    m_list = std::move(rowids);
    m_runs.clear();
    m_reading = false;
    m_complete = true;
    m_size = int(m_list.size());
    m_bound = 0;
    m_readTo = 0;
    m_lastRun = 0;
}

void RowSequence::startReading(qint64 bound)
{
    m_list.clear();
    m_list.shrink_to_fit();
    m_runs.clear();
    m_reading = true;
    m_complete = false;
    m_size = 0;
    m_bound = bound;
    // The lowest value, as rowids may be negative and reading goes on above this one.
    m_readTo = std::numeric_limits<qint64>::min();
    m_lastRun = 0;
}

int RowSequence::runOf(int index) const
{
    // Reads go forward or stay put: try the run of the last lookup and the one after it first.
    for (size_t candidate : {m_lastRun, m_lastRun + 1}) {
        if (candidate < m_runs.size()) {
            const Run& run = m_runs[candidate];
            if (index >= run.index && index < run.index + run.length) {
                m_lastRun = candidate;
                return int(candidate);
            }
        }
    }
    // Finds the first run that starts after index and steps back one: with runs starting at 0, 5
    // and 9, place 7 gives the second. The index must be within the result, or there may be no run
    // to step back to.
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), index, [](int i, const Run& run) { return i < run.index; });
    m_lastRun = size_t(after - m_runs.begin()) - 1;
    return int(m_lastRun);
}

qint64 RowSequence::at(int index) const
{
    if (!m_reading)
        return m_list[size_t(index)];
    const Run& run = m_runs[size_t(runOf(index))];
    return run.rowid + (index - run.index);
}

void RowSequence::append(qint64 rowid)
{
    if (!m_runs.empty()) {
        Run& last = m_runs.back();
        // A run of rowids 10 to 12 grows when 13 comes; 15 would start a new run.
        if (last.rowid + last.length == rowid && last.index + last.length == m_size) {
            ++last.length;
            ++m_size;
            m_readTo = rowid;
            return;
        }
    }
    m_runs.push_back({rowid, m_size, 1});
    ++m_size;
    m_readTo = rowid;
}

// Leaves m_readTo alone, so reading goes on above the rows already read even when the last of them
// is erased.
void RowSequence::erase(int index)
{
    --m_size;
    if (!m_reading) {
        m_list.erase(m_list.begin() + index);
        return;
    }
    const size_t r = size_t(runOf(index));
    Run& run = m_runs[r];
    const int offset = index - run.index;
    size_t firstShifted = r + 1;
    if (run.length == 1) {
        m_runs.erase(m_runs.begin() + std::ptrdiff_t(r));
        // The next run has moved into slot r, so the shift starts there.
        firstShifted = r;
    } else if (offset == 0) {
        ++run.rowid;
        --run.length;
    } else if (offset == run.length - 1) {
        --run.length;
    } else {
        // The run splits around the row; the second half moves up by one place.
        const Run tail{run.rowid + offset + 1, run.index + offset + 1, run.length - offset - 1};
        run.length = offset;
        m_runs.insert(m_runs.begin() + std::ptrdiff_t(r + 1), tail);
    }
    for (size_t i = firstShifted; i < m_runs.size(); ++i)
        --m_runs[i].index;
    m_lastRun = 0;
}

} // namespace store
