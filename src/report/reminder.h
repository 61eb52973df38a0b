// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/loans.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace report {

// A reminder to one member: a template whose fields in braces are filled in. Fields:
//   {姓名} {会员号} {联系方式}   the member
//   {物品}                      the member's loans, one line each, with due date and days overdue
//   {件数} {超期件数} {超期天数}  items lent, items overdue, most days overdue (0 when none)
//   {今天}                      today's date
// A name in braces that is no field stays as it is. The values are put in as they are: a
// field's name inside a value (a title "{今天}") is not filled in again.
QStringList reminderFields();
// A template with each field in braces that values has filled in, in one pass: a name in braces
// that is no field stays as it is, and what is put in is never read again.
QString filledTemplate(const QString& text, const QHash<QString, QString>& values);
QString defaultReminderTemplate();

// One line of {物品}.
QString reminderItem(int position, const store::Loan& loan);
QString reminderText(const QString& reminderTemplate, const store::MemberLoans& member,
                     const std::vector<store::Loan>& loans, const QDate& today);

} // namespace report
