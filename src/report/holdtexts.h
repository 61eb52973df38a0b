// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/holds.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace report {

// The holds as the report shows and writes them.

// The header of the CSV (--view holds) and the columns of the 预约 tab's grid, which adds the
// place in the queue.
QStringList holdHeaders();
QStringList holdGridHeaders();
enum class HoldColumn { Kind, Number, Title, Place, MemberNumber, MemberName, Contact, PlacedOn, State };
inline constexpr int kHoldColumnCount = 9;

// What the hold's item is doing, with its date: 借出中（归还日期 …）, 在库，可以通知, 已通知（…）,
// 已借给预约人（…）, …; dates in the locale's form, or as YYYY-MM-DD for the CSV.
enum class DateForm { Shown, Csv };
QString holdState(const store::Hold& hold, DateForm form = DateForm::Shown);
QString holdCell(const store::Hold& hold, HoldColumn column);

// Every hold, CDs then books, by number and each item's queue in order: UTF-8 with a byte-order
// mark, CR LF, RFC 4180 quoting, as the other CSV files. Written to a temporary file beside the
// target and put in place whole; a failure of the file written throws FileError, of the files
// read store::Error. Returns the rows written.
qint64 writeHoldsCsv(store::HoldStore& holds, const QString& path);
// The holds given (a tab's list with its filter and order), the same way.
qint64 writeHoldsCsv(const std::vector<store::Hold>& holds, const QString& path);
// A hold's cells as the CSV writes them (and the printed pages show them).
QStringList holdCsvCells(const store::Hold& hold);

// A notice for holds from a template of its own, like the reminders: {姓名} {会员号} {联系方式}
// the member, {物品} the items held, one line each, {件数} how many, {今天} today's date.
QStringList holdNoticeFields();
QString defaultHoldNoticeTemplate();
// One text per member of the holds given (in their order, a member once), each listing that
// member's holds among them.
QString holdNoticeTexts(const QString& noticeTemplate, const std::vector<store::Hold>& holds, const QDate& today);

} // namespace report
