// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace store {
struct TableDescriptor;
} // namespace store

namespace backup {

// Refuses, with store::Error naming the file, a database file that is missing, is no database,
// fails the engine's integrity check, or lacks the table and columns the desk requires; returns
// the number of records in the table.
qint64 checkDatabase(const QString& path, const store::TableDescriptor& table);

} // namespace backup
