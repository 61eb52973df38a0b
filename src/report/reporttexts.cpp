#include "reporttexts.h"

#include "store/dates.h"

namespace report {

QString viewName(View view)
{
    switch (view) {
    case View::Overdue:
        return QStringLiteral("超时未还");
    case View::Loans:
        return QStringLiteral("全部借出");
    case View::Members:
        break;
    }
    return QStringLiteral("按会员");
}

QString viewArgument(View view)
{
    switch (view) {
    case View::Overdue:
        return QStringLiteral("overdue");
    case View::Loans:
        return QStringLiteral("loans");
    case View::Members:
        break;
    }
    return QStringLiteral("members");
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

namespace {
QString days(int count)
{
    return count > 0 ? QString::number(count) : QString();
}
} // namespace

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
