// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>

namespace store {
class BulkInserter;
struct TableDescriptor;
} // namespace store

// The records of a new file, written into it before it is put in place.
// The sample records: dates counted from today, so a fresh sample always has loans due
// later, due today and overdue.
void writeSampleCds(store::BulkInserter& file, const QDateTime& today);
void writeSampleBooks(store::BulkInserter& file, const QDateTime& today);

// count synthetic records: 30% lent, a third of those overdue; names repeat in runs of 1 to
// 100 so that a search by name finds between 1 and 100 records.
void writeSyntheticRecords(store::BulkInserter& file, const store::TableDescriptor& table, const QDateTime& today,
                           qint64 count);
