// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace store {

class Connection;
class DataControl;

// The overdue sweep of every start-up, one pass per table. The control is given the whole
// table for the pass (and holds it afterwards).
//
// A pass flags every loan whose flag must change by the pass's rules, reading each stored due
// date with the program's own date reader, and writes no other record, so a start-up on files
// swept before writes nothing at all (a read-only file is fine then). "Today" is the start of
// the day: a due date of today, at any time, is not overdue.
//
// A file made by this program holds the sweep's indexes (sweepIndexSql): the pass then asks
// them which records may need a new flag, a few range look-ups that find nothing on most
// mornings, and reads no other record. A file without them (made by another program, or one
// that could not be brought up to date) is read whole, with the same rules.
//
// What the pass found is held by the file's connection as rowids (FoundRecords) and shown
// through temporary views, so that saves this program makes afterwards do not change it.
//
// A failed pass leaves its table as it was and throws store::Error, whose description names the
// file, the table, the record (its number and its place) and the column, and says that the
// table was kept as it was.

// The CD pass: a CD due before today gets "是"; a CD is never given "否", and a "是" is never
// taken back. Afterwards the view overdueCds() shows every CD flagged "是", in table order.
void sweepCds(DataControl& control, const QDateTime& today);

// The book pass: a lent book gets "是" when it is due before today, else "否". Afterwards the
// view overdueBookNumbers() shows the number of every book the pass found overdue, in table order.
void sweepBooks(DataControl& control, const QDateTime& today);

// The flags of loans whose due date has just changed (a renewal), set again at once by the same
// rules, as the pass sets the flag of a loan it meets for the first time: a CD gets "是" when its
// new due date lies before today and no flag otherwise, a book "是" or "否". The records are the
// rowids given (a JSON array) in the table of the connection's schema; in the caller's
// transaction.
void reflagRenewed(Connection& connection, const QString& schema, const TableDescriptor& table,
                   const QByteArray& rowids, const QDateTime& today);

// What the passes found, as views of the temporary store of the file's connection: every
// column of the overdue CDs, and the numbers of the overdue books, as they were found. Read
// them with Query::wholeTable on the file's path.
const TableDescriptor& overdueCds();
const TableDescriptor& overdueBookNumbers();

// The statements that make the sweep's indexes in a file of the table (where it has none of the
// same name): one over the records with a due date or a flag, by flag and due date; one over the
// due dates not in the stored form (normally none). Only built-in SQL: any SQLite reads and
// writes the files. A step of the files' schema (upgrade.h).
QString sweepIndexSql(const TableDescriptor& table);
// Whether the file of the connection holds those indexes as sweepIndexSql makes them.
bool hasSweepIndexes(Connection& connection, const TableDescriptor& table);

} // namespace store
