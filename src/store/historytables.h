// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QString>

// The history each database file keeps of its own table, in tables of its own beside it. The
// triggers that write it are in the file, so every writer is recorded in the same transaction
// as its change: the desk, the companion programs, an import, a restore, the sqlite3 shell. They
// use only what the stock shell has. The desk's table keeps its columns and their meaning.
//
// borvik_loans: one row per loan, running or closed.
//   id             the loan, in the order the loans began
//   item           the record's rowid when the loan was last written (a hint: the rowids of a
//                  table without a key of its own change when the file is vacuumed)
//   number, title, member_number, member_name, contact, lent_on, due_on
//                  the loan as the record holds it, values exactly as stored (Null stays Null)
//   renewals       how many times its due date has changed while it ran
//   due_before     the due date before the last change
//   returned_at    when the return was saved (local time, "YYYY-MM-DD HH:MM:SS"); Null while the
//                  loan runs
//   flag_at_return 是否超时 as the record held it when it was returned
//   deleted_id     the borvik_deleted row of the record, when it was deleted while lent
//   undone_at      when a return of it was last undone
// A loan runs while returned_at and deleted_id are both Null. A lending opens one (a record's
// 借用人会员号 goes from Null to a value); a return closes it (back to Null); another member or
// another lending date in place of the running loan's closes it and opens the new one; any other
// change to a running loan's columns is written into it, a change of due date counted as a
// renewal. The overdue flag alone is no change of the loan: the sweep's writes record nothing.
//
// borvik_deleted: every record deleted, whole, as it was (the table's own columns, values
// exactly as stored), with its rowid, when it went (deleted_at) and, once put back, restored_at.
//
// borvik_added: every record added since the history began: its rowid, number and title, and
// added_at.
//
// borvik_meta: name and value; "history_began" holds when the history began in this file.
namespace store::history {

inline const QString kLoans = QStringLiteral("borvik_loans");
inline const QString kDeleted = QStringLiteral("borvik_deleted");
inline const QString kAdded = QStringLiteral("borvik_added");
inline const QString kMeta = QStringLiteral("borvik_meta");
inline const QString kBeganKey = QStringLiteral("history_began");

// The statements that give a file holding table its history: the tables, their indexes and the
// triggers, and every loan running in the table entered as an open loan.
QString schemaSql(const TableDescriptor& table);

// The condition of a running loan (on borvik_loans, no alias).
QString runningCondition();

} // namespace store::history
