#pragma once

#include <QString>
#include <array>

namespace store {
class Connection;
struct TableDescriptor;
} // namespace store

namespace backup {

// The two tables, CD first, each with the file that holds it.
std::array<const store::TableDescriptor*, 2> databaseTables();

// The first problem the engine's integrity check finds in the connection's file; empty when
// there is none.
QString integrityProblem(store::Connection& connection);

// Refuses, with store::Error naming the file, a database file that is missing, is no database,
// fails the engine's integrity check, or lacks the table and columns the desk requires; returns
// the number of records in the table.
qint64 checkDatabase(const QString& path, const store::TableDescriptor& table);

} // namespace backup
