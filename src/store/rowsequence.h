// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <vector>

namespace store {

// The rowids of a result, in result order. A sorted result is read whole and kept as a list;
// a result in the table's own order is read as far as it is needed, in rising rowids, and kept
// as runs of consecutive rowids, so a table of a million records costs a few bytes.
class RowSequence {
public:
    // A result read whole.
    void assign(std::vector<qint64> rowids);
    // A result in rowid order up to bound (inclusive), of which nothing has been read yet.
    void startReading(qint64 bound);

    // Rows known so far; every row of the result once complete().
    int size() const { return m_size; }
    bool complete() const { return m_complete; }
    bool reading() const { return m_reading; }
    qint64 bound() const { return m_bound; }
    // Where reading goes on: the highest rowid read so far (rows are read above it).
    qint64 readTo() const { return m_readTo; }

    qint64 at(int index) const;
    // Reading: the next row of the result (rowids rise), and the end of the result.
    void append(qint64 rowid);
    void finish() { m_complete = true; }
    void erase(int index);

private:
    struct Run {
        qint64 rowid; // of the run's first row
        int index;    // of the run's first row in the result
        int length;
    };
    int runOf(int index) const;

    std::vector<qint64> m_list; // a result read whole
    std::vector<Run> m_runs;    // a result read in rowid order
    bool m_reading = false;
    bool m_complete = true;
    int m_size = 0;
    qint64 m_bound = 0;
    qint64 m_readTo = 0;
    mutable size_t m_lastRun = 0;
};

} // namespace store
