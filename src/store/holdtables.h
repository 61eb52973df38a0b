// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QString>

// The holds each database file keeps for its own items, in a table of its own beside the desk's
// (so a backup carries them and the stock sqlite3 shell reads them). The trigger that ends a hold
// is in the file, so a lending by any writer ends it, in the same transaction as the lending;
// it uses only what the stock shell has.
//
// borvik_holds: one row per hold, waiting or ended.
//   id             the hold, in the order the holds were placed
//   number         the item's number as the record held it when the hold was placed; a hold is
//                  on every record of that number, letter case of A to Z aside (NOCASE), the
//                  first of them in the table's order being the item shown
//   member_number, member_name, contact
//                  the member, trimmed as typed
//   placed_on      the day it was placed, in the stored form ("YYYY-MM-DD 00:00:00")
//   position       its place in the item's queue while it waits (the waiting holds of a number in
//                  the order of position, then id); Null once it has ended
//   notified_on    the day the member was told the item is ready, in the stored form; Null until
//   lent_at        when the item was lent to the hold's member (local time, "YYYY-MM-DD
//                  HH:MM:SS"): the hold has ended; Null while it waits
//   loan_id        the borvik_loans row of that lending (a hint: the history may be purged)
// A hold waits while lent_at is Null. A loan of the item to the hold's member number, however
// it begins (the desk's lending, another member put in place, a record added lent, the sqlite3
// shell), ends it: the holds behind it move up one place. Two waiting holds of one member on one
// number are refused by the file itself.
namespace store::holds {

inline const QString kHolds = QStringLiteral("borvik_holds");

// The statements that give a file holding table its holds: the table, its indexes and the
// trigger that ends a hold when the loan history opens a loan (historytables.h), which must be
// in the file already. Each is made where the file has nothing of the same name.
QString schemaSql(const TableDescriptor& table);

// The condition of a waiting hold (on borvik_holds, no alias), as the index of waiting holds is
// made: a statement that names it so can use that index.
QString waitingCondition();

} // namespace store::holds
