#pragma once

#include "tables.h"

#include <QDateTime>

namespace store {

class DataControl;

// The overdue sweep of every start-up, one pass per table. The control is given the whole
// table for the pass (and holds it afterwards).
//
// A pass is one transaction of a few statements: it flags every loan whose flag must change by
// the pass's rules, reading each stored due date with the program's own date reader (the SQL
// function borvik_date), and writes no other record, so a start-up on files swept before writes
// nothing at all. "Today" is the start of the day: a due date of today, at any time, is not
// overdue. What the pass found is then kept in the connection's temporary store, read like any
// other table (see below), so that saves made afterwards do not change it.
//
// A failed pass leaves its table as it was and throws store::Error, whose description names the
// file, the table, the record (its number and its place) and the column, and says that the
// table was kept as it was.

// The CD pass: a CD due before today gets "是"; a CD is never given "否", and a "是" is never
// taken back. Afterwards overdueCds() holds every CD flagged "是", in table order.
void sweepCds(DataControl& control, const QDateTime& today);

// The book pass: a lent book gets "是" when it is due before today, else "否". Afterwards
// overdueBookNumbers() holds the number of every book the pass found overdue, in table order.
void sweepBooks(DataControl& control, const QDateTime& today);

// What the passes found, as tables of the temporary store of the file's connection: every
// column of the overdue CDs, and the numbers of the overdue books. Read them with
// Query::wholeTable on the file's path.
const TableDescriptor& overdueCds();
const TableDescriptor& overdueBookNumbers();

} // namespace store
