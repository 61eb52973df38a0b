// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/history.h"
#include "store/loans.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

inline const QString kWindowTitle = QStringLiteral("Borvik 借阅管理");

// The views of the window, in the order of its tabs.
enum class View { Overdue, Loans, Members, History, Deleted, Returns, Figures, Holds };
// Their tab names.
QString viewName(View view);

// What a CSV holds: a tab's list, or one of the figures of 统计. The figures' pages are in this
// order on that tab.
enum class Sheet { Overdue, Loans, Members, History, Deleted, Returns, Months, MostLent, NotLent, Items, Holds };
// The names --view takes (every sheet but Returns, MostLent and NotLent, which only the window
// writes), the sheet for each, and the tab that shows it.
QString sheetArgument(Sheet sheet);
QList<Sheet> sheetsWithArgument();
View viewOf(Sheet sheet);
QString sheetName(Sheet sheet);

// The column names: the header row of the grids, the CSV and the printed pages.
QStringList loanHeaders();
QStringList memberHeaders();

QString kindName(bool book); // 光盘 or 图书

// The column names of the history's lists and of the figures, as the CSV writes them (a grid may
// show more: historyGridHeaders() adds the notes).
QStringList historyHeaders();
QStringList historyGridHeaders();
QStringList deletedHeaders();
QStringList deletedGridHeaders();
QStringList returnHeaders();
QStringList monthHeaders();
QStringList mostLentHeaders();
QStringList notLentHeaders();
QStringList itemHeaders();

// A loan of the history as the grids and the printed pages show it: the columns of
// historyGridHeaders(), the last the notes (deleted while lent, a return undone, renewals).
QString historyCell(const store::HistoryLoan& loan, int column);

// The cells of a loan or a member as the report shows and prints them (dates in the locale's
// form, a stored text that is no date as it is).
QString loanCell(const store::Loan& loan, store::LoanColumn column);
QString memberCell(const store::MemberLoans& member, store::MemberColumn column);

} // namespace report
