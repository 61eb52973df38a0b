// SPDX-License-Identifier: GPL-3.0-or-later

#include "upgrade.h"

#include "connection.h"
#include "historytables.h"
#include "holdtables.h"
#include "schema.h"
#include "sweep.h"

#include <iterator>
#include <sqlite3.h>

namespace store {

namespace {

// One step: the statements that add its objects to a file holding the table. A step that has
// reached the files is never changed: what a later version adds is a step of its own, appended
// with the next number. Its statements run in the same transaction as every other step of the
// upgrade and may read what the file holds (a step that fills a new table from the desk's).
struct Step {
    int version;
    QString (*sql)(const TableDescriptor& table);
};

const Step kSteps[] = {
    // The number and name indexes borvik-mkdb has always made; a file made otherwise may lack
    // them, or hold an index of its own under the same name, which is kept.
    {1, indexSql},
    // The history of the table: loans, deleted and added records (historytables.h).
    {2, history::schemaSql},
    // The indexes the overdue sweep asks instead of reading the table (sweep.h); an index of
    // the file's own under the same name is kept, and the sweep then reads the table.
    {3, sweepIndexSql},
    // The holds on the table's items, ended by a loan the history opens (holdtables.h).
    {4, holds::schemaSql},
};

} // namespace

int currentSchemaVersion()
{
    return std::prev(std::end(kSteps))->version;
}

QString schemaSql(const TableDescriptor& table, int version)
{
    QString sql;
    for (const Step& step : kSteps) {
        if (step.version > version)
            sql += step.sql(table);
    }
    return sql + QStringLiteral("PRAGMA user_version = %1;\n").arg(currentSchemaVersion());
}

int schemaVersion(Connection& connection)
{
    sqlite3_stmt* statement = connection.prepare(QStringLiteral("PRAGMA user_version"));
    const int rc = sqlite3_step(statement);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW)
        connection.fail(rc, QString());
    return version;
}

void upgradeFile(Connection& connection, const TableDescriptor& table)
{
    // A file of a later version holds what this one needs, and more.
    if (schemaVersion(connection) >= currentSchemaVersion())
        return;
    try {
        connection.begin();
        // Another program may have upgraded it while this one waited for the lock.
        const int version = schemaVersion(connection);
        if (version < currentSchemaVersion()) {
            const int rc = sqlite3_exec(connection.handle(), schemaSql(table, version).toUtf8().constData(), nullptr,
                                        nullptr, nullptr);
            if (rc != SQLITE_OK)
                connection.fail(rc, QString());
        }
        connection.commit();
    } catch (const Error& error) {
        connection.rollback();
        throw Error(
            error.kind(),
            error.description() + QLatin1Char('\n') +
                QStringLiteral("这个文件是以前的 Borvik 生成的。这一版第一次打开它时，要在其中加上借阅历史"
                               "、预约和检查超时用的索引（只加一次，表“%1”中的记录保持原样），为此必须能写入这个"
                               "文件。")
                    .arg(table.name));
    }
}

} // namespace store
