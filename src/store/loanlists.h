// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "loans.h"

#include <QDate>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

namespace store {

// The lists the loans report opens its tabs with, made here from one read of the loans of each
// file, rather than by the engine's sorter: at a million records per file its statement spent
// most of half a second sorting 600,000 loans by a key computed per record. They are exactly
// what LoanReader's statements give (the order, the ties, a date in another form, one no form
// reads), for the selections these take; any other is nullopt, and the statements make it.
// The reads are made on the CD file's connection, the book file attached as schema, in one read
// transaction; a read that fails is handed to fail (which throws) with the engine's code.

// Every loan, or the overdue ones, in the default order (超期天数 descending, then 类别, 编号).
std::optional<std::vector<LoanKey>> listedLoans(sqlite3* db, const char* bookSchema, const LoanSelection& selection,
                                                const QDate& today, const std::function<void(int)>& fail);

// Every borrower, in the order asked for, without a text to look for.
std::optional<std::vector<MemberLoans>> listedMembers(sqlite3* db, const char* bookSchema,
                                                      const MemberSelection& selection, const QDate& today,
                                                      const std::function<void(int)>& fail);

} // namespace store
