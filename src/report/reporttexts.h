#pragma once

#include "store/loans.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

inline const QString kWindowTitle = QStringLiteral("Borvik 借出报表");

// The three views of the report, in the order of the window's tabs.
enum class View { Overdue, Loans, Members };
// Their tab names, and the names --view takes.
QString viewName(View view);
QString viewArgument(View view);

// The column names: the header row of the grids, the CSV and the printed pages.
QStringList loanHeaders();
QStringList memberHeaders();

QString kindName(bool book); // 光盘 or 图书

// The cells of a loan or a member as the report shows and prints them (dates in the locale's
// form, a stored text that is no date as it is).
QString loanCell(const store::Loan& loan, store::LoanColumn column);
QString memberCell(const store::MemberLoans& member, store::MemberColumn column);

} // namespace report
