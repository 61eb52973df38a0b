// SPDX-License-Identifier: GPL-3.0-or-later

#include "historytables.h"

#include <QStringList>

namespace store::history {

namespace {

// The time a trigger writes: the machine's local time in the stored form, as every date of the
// desk is stored.
const QString kNow = QStringLiteral("datetime('now', 'localtime')");

// The loan columns of borvik_loans, and the table's columns they copy, in the same order.
const QStringList kLoanColumns{
    QStringLiteral("number"),      QStringLiteral("title"),   QStringLiteral("member_number"),
    QStringLiteral("member_name"), QStringLiteral("contact"), QStringLiteral("lent_on"),
    QStringLiteral("due_on"),
};

QStringList copiedColumns(const TableDescriptor& table)
{
    return {table.columns[0], table.columns[1], kMemberNumber, kMemberName, kContact, kLentOn, kDueOn};
}

// One column of the record before (OLD) or after (NEW) the change, for a trigger.
QString of(const char* row, const QString& column)
{
    return QLatin1String(row) + QLatin1Char('.') + quoted(column);
}

// The values a new loan takes from the record after the change.
QString newLoanValues(const TableDescriptor& table)
{
    QStringList values{QStringLiteral("NEW.rowid")};
    for (const QString& column : copiedColumns(table))
        values << of("NEW", column);
    return values.join(QLatin1String(", "));
}

QString loanInsert(const TableDescriptor& table, const QString& condition)
{
    return QStringLiteral("INSERT INTO %1 (item, %2) SELECT %3 WHERE %4;\n")
        .arg(kLoans, kLoanColumns.join(QLatin1String(", ")), newLoanValues(table), condition);
}

// The running loan of the record before the change: the one holding its number, member and
// lending date, this record's own first when two records hold the same.
QString runningLoanOfOld(const TableDescriptor& table)
{
    // Found through the index by item (the other two columns with a unary plus, which keeps the
    // engine from choosing their index).
    return QStringLiteral("(SELECT id FROM %1 WHERE %2 AND number IS %3 AND +member_number IS %4 AND +lent_on IS %5 "
                          "ORDER BY item IS OLD.rowid DESC, id DESC LIMIT 1)")
        .arg(kLoans, runningCondition(), of("OLD", table.columns[0]), of("OLD", kMemberNumber), of("OLD", kLentOn));
}

} // namespace

QString runningCondition()
{
    return QStringLiteral("returned_at IS NULL AND deleted_id IS NULL");
}

QString schemaSql(const TableDescriptor& table)
{
    const QString name = quoted(table.name);
    const QString member = quoted(kMemberNumber);
    QString sql;

    sql += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, item INTEGER, %2, renewals INTEGER NOT NULL "
                          "DEFAULT 0, due_before, returned_at TEXT, flag_at_return, deleted_id INTEGER, undone_at "
                          "TEXT);\n")
               .arg(kLoans, kLoanColumns.join(QLatin1String(", ")));
    QStringList recordColumns;
    for (const QString& column : table.columns)
        recordColumns << quoted(column);
    sql += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, deleted_at TEXT NOT NULL, restored_at TEXT, "
                          "item INTEGER, %2);\n")
               .arg(kDeleted, recordColumns.join(QLatin1String(", ")));
    sql += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, item INTEGER, number, title, added_at TEXT NOT "
                          "NULL);\n")
               .arg(kAdded);
    sql += QStringLiteral("CREATE TABLE %1 (name TEXT PRIMARY KEY, value);\n").arg(kMeta);
    sql += QStringLiteral("INSERT INTO %1 VALUES ('%2', %3);\n").arg(kMeta, kBeganKey, kNow);

    // Every save pays for each index a loan is in, so there are few: by item (the triggers find a
    // record's running loan by its number and state at every return; the loans of one item), in
    // lending order (the history, most recent first), and the returns, newest first and before a
    // day (a running loan is not in it). A member's loans are found by reading them all.
    sql += QStringLiteral("CREATE INDEX %1_number ON %1 (number, returned_at, deleted_id);\n").arg(kLoans);
    sql += QStringLiteral("CREATE INDEX %1_lent ON %1 (lent_on);\n").arg(kLoans);
    sql += QStringLiteral("CREATE INDEX %1_returned ON %1 (returned_at) WHERE returned_at IS NOT NULL;\n").arg(kLoans);
    sql += QStringLiteral("CREATE INDEX %1_number ON %1 (number COLLATE NOCASE);\n").arg(kAdded);

    // The loans running now are the history's first open loans.
    QStringList seeded{QStringLiteral("rowid")};
    for (const QString& column : copiedColumns(table))
        seeded << quoted(column);
    sql += QStringLiteral("INSERT INTO %1 (item, %2) SELECT %3 FROM %4 WHERE %5 IS NOT NULL ORDER BY rowid;\n")
               .arg(kLoans, kLoanColumns.join(QLatin1String(", ")), seeded.join(QLatin1String(", ")), name, member);

    const QString oldLent = of("OLD", kMemberNumber) + QLatin1String(" IS NOT NULL");
    const QString newLent = of("NEW", kMemberNumber) + QLatin1String(" IS NOT NULL");
    // Another loan in place of the running one: another member, or another lending date.
    const QString another =
        QStringLiteral("(%1 IS NOT %2 OR %3 IS NOT %4)")
            .arg(of("NEW", kMemberNumber), of("OLD", kMemberNumber), of("NEW", kLentOn), of("OLD", kLentOn));
    const QString sameLoan =
        QStringLiteral("%1 IS %2 AND %3 IS %4")
            .arg(of("NEW", kMemberNumber), of("OLD", kMemberNumber), of("NEW", kLentOn), of("OLD", kLentOn));

    // An added record: its day, and its loan when it comes lent.
    sql += QStringLiteral("CREATE TRIGGER borvik_history_insert AFTER INSERT ON %1 BEGIN\n").arg(name);
    sql += QStringLiteral("INSERT INTO %1 (item, number, title, added_at) VALUES (NEW.rowid, %2, %3, %4);\n")
               .arg(kAdded, of("NEW", table.columns[0]), of("NEW", table.columns[1]), kNow);
    sql += loanInsert(table, newLent);
    sql += QStringLiteral("END;\n");

    // A changed record. Only the columns of a loan and the number and title count: a write of
    // the overdue flag alone does not run the trigger.
    QStringList watched;
    for (const QString& column : copiedColumns(table))
        watched << quoted(column);
    const QString due = of("NEW", kDueOn) + QLatin1String(" IS NOT ") + of("OLD", kDueOn);
    sql += QStringLiteral("CREATE TRIGGER borvik_history_update AFTER UPDATE OF %1 ON %2 BEGIN\n")
               .arg(watched.join(QLatin1String(", ")), name);
    // The running loan ends: returned, or another in its place.
    sql += QStringLiteral("UPDATE %1 SET returned_at = %2, flag_at_return = %3 WHERE %4 AND (NOT %5 OR %6) AND id = "
                          "%7;\n")
               .arg(kLoans, kNow, of("OLD", kOverdue), oldLent, newLent, another, runningLoanOfOld(table));
    // The running loan goes on: what changed is written into it; a new due date is a renewal.
    QStringList amended{QStringLiteral("item = NEW.rowid")};
    for (int i = 0; i < kLoanColumns.size(); ++i) {
        if (kLoanColumns[i] != QLatin1String("member_number") && kLoanColumns[i] != QLatin1String("lent_on") &&
            kLoanColumns[i] != QLatin1String("due_on"))
            amended << kLoanColumns[i] + QLatin1String(" = ") + of("NEW", copiedColumns(table)[i]);
    }
    amended << QStringLiteral("renewals = renewals + (%1)").arg(due)
            << QStringLiteral("due_before = CASE WHEN %1 THEN %2 ELSE due_before END").arg(due, of("OLD", kDueOn))
            << QStringLiteral("due_on = %1").arg(of("NEW", kDueOn));
    sql += QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND %4 AND id = %5;\n")
               .arg(kLoans, amended.join(QLatin1String(", ")), oldLent, sameLoan, runningLoanOfOld(table));
    // A loan begins.
    sql += loanInsert(table, QStringLiteral("%1 AND (NOT %2 OR %3)").arg(newLent, oldLent, another));
    sql += QStringLiteral("END;\n");

    // A deleted record: kept whole; its running loan ends with it.
    QStringList oldValues{kNow, QStringLiteral("OLD.rowid")};
    for (const QString& column : table.columns)
        oldValues << of("OLD", column);
    sql += QStringLiteral("CREATE TRIGGER borvik_history_delete AFTER DELETE ON %1 BEGIN\n").arg(name);
    sql += QStringLiteral("INSERT INTO %1 (deleted_at, item, %2) VALUES (%3);\n")
               .arg(kDeleted, recordColumns.join(QLatin1String(", ")), oldValues.join(QLatin1String(", ")));
    sql += QStringLiteral("UPDATE %1 SET deleted_id = last_insert_rowid() WHERE %2 AND id = %3;\n")
               .arg(kLoans, oldLent, runningLoanOfOld(table));
    sql += QStringLiteral("END;\n");
    return sql;
}

} // namespace store::history
