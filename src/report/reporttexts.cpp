// SPDX-License-Identifier: GPL-3.0-or-later

#include "reporttexts.h"

#include "store/dates.h"

namespace report {

// Turns the enumerators and stored records of the report into the text that the grids, the CSV,
// the printed pages and the command line use. Header lists and cells meet only by position: a
// caller walks the column numbers and asks for the heading and the cell of the same number, so a
// column added or moved in one must be moved in the other. Sheets lead to views and views to
// names, so a list with its own tab is named in one place. Nothing here reads a file or keeps
// state.
QString viewName(View view)
{
    switch (view) {
    case View::Overdue:
        return QStringLiteral("超时未还");
    case View::Loans:
        return QStringLiteral("全部借出");
    case View::Members:
        return QStringLiteral("按会员");
    case View::History:
        return QStringLiteral("借阅历史");
    case View::Deleted:
        return QStringLiteral("已删除");
    case View::Returns:
        return QStringLiteral("撤销归还");
    case View::Holds:
        return QStringLiteral("预约");
    case View::Figures:
        break;
    }
    return QStringLiteral("统计");
}

// Returns, MostLent and NotLent give an empty string, which stands for "no argument". The cases
// that return a word have to agree with sheetsWithArgument(), which lists the same eight sheets.
QString sheetArgument(Sheet sheet)
{
    switch (sheet) {
    case Sheet::Overdue:
        return QStringLiteral("overdue");
    case Sheet::Loans:
        return QStringLiteral("loans");
    case Sheet::Members:
        return QStringLiteral("members");
    case Sheet::History:
        return QStringLiteral("history");
    case Sheet::Deleted:
        return QStringLiteral("deleted");
    case Sheet::Months:
        return QStringLiteral("months");
    case Sheet::Items:
        return QStringLiteral("items");
    case Sheet::Holds:
        return QStringLiteral("holds");
    case Sheet::Returns:
    case Sheet::MostLent:
    case Sheet::NotLent:
        break;
    }
    return QString();
}

// A hand-kept list: a sheet given a word in sheetArgument() is not offered here until it is added
// as well.
QList<Sheet> sheetsWithArgument()
{
    return {Sheet::Overdue, Sheet::Loans,  Sheet::Members, Sheet::History,
            Sheet::Deleted, Sheet::Months, Sheet::Items,   Sheet::Holds};
}

// The four figures, Months, MostLent, NotLent and Items, share one tab and fall through to
// View::Figures, so this mapping can't be turned round: the view alone doesn't tell which of them
// is meant.
View viewOf(Sheet sheet)
{
    switch (sheet) {
    case Sheet::Overdue:
        return View::Overdue;
    case Sheet::Loans:
        return View::Loans;
    case Sheet::Members:
        return View::Members;
    case Sheet::History:
        return View::History;
    case Sheet::Deleted:
        return View::Deleted;
    case Sheet::Returns:
        return View::Returns;
    case Sheet::Holds:
        return View::Holds;
    case Sheet::Months:
    case Sheet::MostLent:
    case Sheet::NotLent:
    case Sheet::Items:
        break;
    }
    return View::Figures;
}

// Only the figures have names of their own. The other sheets take the name of their tab, so
// Sheet::Holds goes through View::Holds to 预约.
QString sheetName(Sheet sheet)
{
    switch (sheet) {
    case Sheet::Months:
        return QStringLiteral("每月借出");
    case Sheet::MostLent:
        return QStringLiteral("借出最多");
    case Sheet::NotLent:
        return QStringLiteral("很少借出");
    case Sheet::Items:
        return QStringLiteral("每件物品的借出次数");
    default:
        return viewName(viewOf(sheet));
    }
}

QStringList loanHeaders()
{
    return {QStringLiteral("类别"),     QStringLiteral("编号"),     QStringLiteral("名称"),
            QStringLiteral("会员号"),   QStringLiteral("借用人"),   QStringLiteral("联系方式"),
            QStringLiteral("借用日期"), QStringLiteral("归还日期"), QStringLiteral("超期天数")};
}

QStringList memberHeaders()
{
    return {QStringLiteral("会员号"),   QStringLiteral("借用人"),   QStringLiteral("联系方式"),
            QStringLiteral("借用件数"), QStringLiteral("超期件数"), QStringLiteral("最长超期天数")};
}

QString kindName(bool book)
{
    return book ? QStringLiteral("图书") : QStringLiteral("光盘");
}

QStringList historyHeaders()
{
    return {QStringLiteral("类别"),     QStringLiteral("编号"),     QStringLiteral("名称"),
            QStringLiteral("会员号"),   QStringLiteral("借用人"),   QStringLiteral("联系方式"),
            QStringLiteral("借用日期"), QStringLiteral("归还日期"), QStringLiteral("实际归还"),
            QStringLiteral("续借次数")};
}

// The notes go after the ten columns of historyHeaders(), which keeps columns 0 to 9 the same in
// the CSV and the grid and makes the notes column 10 in historyCell().
QStringList historyGridHeaders()
{
    return historyHeaders() << QStringLiteral("备注");
}

QStringList deletedHeaders()
{
    return {QStringLiteral("类别"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("删除时间")};
}

// The four added columns come last, so that the first four stand where deletedHeaders() has them.
QStringList deletedGridHeaders()
{
    return deletedHeaders() << QStringLiteral("会员号") << QStringLiteral("借用人") << QStringLiteral("借用日期")
                            << QStringLiteral("归还日期");
}

QStringList returnHeaders()
{
    return {QStringLiteral("类别"),     QStringLiteral("编号"),    QStringLiteral("名称"),
            QStringLiteral("会员号"),   QStringLiteral("借用人"),  QStringLiteral("借用日期"),
            QStringLiteral("归还日期"), QStringLiteral("实际归还")};
}

QStringList monthHeaders()
{
    return {QStringLiteral("月份"), QStringLiteral("光盘借出"), QStringLiteral("图书借出"), QStringLiteral("借用人数")};
}

QStringList mostLentHeaders()
{
    return {QStringLiteral("名次"), QStringLiteral("类别"), QStringLiteral("名称"), QStringLiteral("借出次数")};
}

QStringList notLentHeaders()
{
    return {QStringLiteral("类别"),     QStringLiteral("编号"),     QStringLiteral("名称"),
            QStringLiteral("来馆日期"), QStringLiteral("借出次数"), QStringLiteral("最近借出")};
}

QStringList itemHeaders()
{
    return {QStringLiteral("类别"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("借出次数"),
            QStringLiteral("最近借出")};
}

// Columns 0 to 9 follow historyHeaders() and return at once; any other number gets the notes. A
// loan never renewed has an empty cell in column 9 rather than a 0.
QString historyCell(const store::HistoryLoan& loan, int column)
{
    switch (column) {
    case 0:
        return kindName(loan.key.book);
    case 1:
        return loan.number;
    case 2:
        return loan.title;
    case 3:
        return loan.memberNumber;
    case 4:
        return loan.memberName;
    case 5:
        return loan.contact;
    case 6:
        return store::displayValue(loan.lentOn);
    case 7:
        return store::displayValue(loan.dueOn);
    case 8:
        return store::displayValue(loan.returnedAt);
    case 9:
        return loan.renewals > 0 ? QString::number(loan.renewals) : QString();
    default:
        break;
    }
    // An entry that is no longer found gets the one sentence below in place of its notes.
    // Otherwise the notes that apply are joined in a fixed order: a running loan renewed once,
    // with a valid earlier due date, reads 借出中；续借前应还 and that date. With none the cell is empty.
    QStringList notes;
    if (!loan.found)
        return QStringLiteral("列出之后已从借阅历史中清除");
    if (loan.running())
        notes << QStringLiteral("借出中");
    if (loan.recordDeleted)
        notes << QStringLiteral("借出中被删除");
    if (loan.renewals > 0 && loan.dueBefore.isValid())
        notes << QStringLiteral("续借前应还 %1").arg(store::displayValue(loan.dueBefore));
    if (loan.undoneAt.isValid())
        notes << QStringLiteral("%1撤销过归还").arg(store::displayValue(loan.undoneAt));
    return notes.join(QStringLiteral("；"));
}

namespace {
// Zero or less gives an empty cell, so that only loans past their due date show a number: 3 gives
// "3", 0 gives "".
QString days(int count)
{
    return count > 0 ? QString::number(count) : QString();
}
} // namespace

// DaysOverdue leaves the switch and is answered after it, so a value outside the enumerators would
// show the days too.
QString loanCell(const store::Loan& loan, store::LoanColumn column)
{
    using store::LoanColumn;
    switch (column) {
    case LoanColumn::Kind:
        return kindName(loan.key.book);
    case LoanColumn::Number:
        return loan.number;
    case LoanColumn::Title:
        return loan.title;
    case LoanColumn::MemberNumber:
        return loan.memberNumber;
    case LoanColumn::MemberName:
        return loan.memberName;
    case LoanColumn::Contact:
        return loan.contact;
    case LoanColumn::LentOn:
        return store::displayValue(loan.lentOn);
    case LoanColumn::DueOn:
        return store::displayValue(loan.dueOn);
    case LoanColumn::DaysOverdue:
        break;
    }
    return days(loan.daysOverdue);
}

// The counts of loans and of overdue loans are written even when 0, while the longest time overdue
// is left empty then: a member with two loans, both in time, reads 2, 0 and an empty cell.
QString memberCell(const store::MemberLoans& member, store::MemberColumn column)
{
    using store::MemberColumn;
    switch (column) {
    case MemberColumn::Number:
        return member.number;
    case MemberColumn::Name:
        return member.name;
    case MemberColumn::Contact:
        return member.contact;
    case MemberColumn::Lent:
        return QString::number(member.lent);
    case MemberColumn::Overdue:
        return QString::number(member.overdue);
    case MemberColumn::MostDaysOverdue:
        break;
    }
    return days(member.mostDaysOverdue);
}

} // namespace report
