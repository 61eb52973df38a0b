// SPDX-License-Identifier: GPL-3.0-or-later

#include "holdtables.h"

#include "historytables.h"

namespace store::holds {

QString waitingCondition()
{
    return QStringLiteral("lent_at IS NULL");
}

QString schemaSql(const TableDescriptor&)
{
    QString sql;
    sql +=
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, number TEXT NOT NULL, member_number TEXT NOT NULL, "
            "member_name TEXT, contact TEXT, placed_on TEXT NOT NULL, position INTEGER, notified_on "
            "TEXT, lent_at TEXT, loan_id INTEGER);\n")
            .arg(kHolds);
    // The queue of a number, as the lookups by number fold letter case; one waiting hold of a
    // member on a number.
    sql += QStringLiteral("CREATE INDEX IF NOT EXISTS %1_queue ON %1 (number COLLATE NOCASE, position);\n").arg(kHolds);
    sql += QStringLiteral(
               "CREATE UNIQUE INDEX IF NOT EXISTS %1_waiting ON %1 (number COLLATE NOCASE, member_number) WHERE %2;\n")
               .arg(kHolds, waitingCondition());

    // A loan begins: the member's waiting hold on that number ends, and those behind it move up.
    const QString hold = QStringLiteral("%1 AND number = NEW.number COLLATE NOCASE").arg(waitingCondition());
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1_lent AFTER INSERT ON %2 WHEN NEW.member_number IS NOT NULL AND EXISTS "
               "(SELECT 1 FROM %1 WHERE %3 AND member_number = NEW.member_number) BEGIN\n")
               .arg(kHolds, history::kLoans, hold);
    sql +=
        QStringLiteral("UPDATE %1 SET position = position - 1 WHERE %2 AND position > (SELECT position FROM %1 WHERE "
                       "%2 AND member_number = NEW.member_number);\n")
            .arg(kHolds, hold);
    sql += QStringLiteral("UPDATE %1 SET lent_at = datetime('now', 'localtime'), loan_id = NEW.id, position = NULL "
                          "WHERE %2 AND member_number = NEW.member_number;\n")
               .arg(kHolds, hold);
    sql += QStringLiteral("END;\n");
    return sql;
}

} // namespace store::holds
