// SPDX-License-Identifier: GPL-3.0-or-later

#include "check.h"

#include "store/connection.h"
#include "store/error.h"
#include "store/tables.h"

#include <QDir>
#include <sqlite3.h>

namespace backup {

// Vets one database file in stages, each relying on the one before: open it, run the integrity
// check, confirm the table and its columns, then count the rows. The first stage that fails ends
// the check with an error, so a returned count also means the file passed.
qint64 checkDatabase(const QString& path, const store::TableDescriptor& table)
{
    const std::shared_ptr<store::Connection> connection = store::Connection::open(path);
    const QString problem = connection->integrityProblem();
    if (!problem.isEmpty())
        throw store::Error(store::Error::Kind::Corrupt,
                           QStringLiteral("数据库文件“%1”已损坏（%2）。").arg(QDir::toNativeSeparators(path), problem));
    connection->requireTable(table);
    sqlite3_stmt* count = connection->prepare(QStringLiteral("SELECT count(*) FROM %1").arg(store::quoted(table.name)));
    const int rc = sqlite3_step(count);
    const qint64 records = sqlite3_column_int64(count, 0);
    // The count is read before this reset ends the row; rc still holds the step's own result for
    // the test below.
    sqlite3_reset(count);
    if (rc != SQLITE_ROW)
        connection->fail(rc, QString());
    return records;
}

} // namespace backup
