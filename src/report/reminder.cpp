// SPDX-License-Identifier: GPL-3.0-or-later

#include "reminder.h"

#include "reporttexts.h"
#include "store/dates.h"

#include <QHash>

namespace report {

// Builds the reminder for one member: reminderText numbers the loans still out, has reminderItem
// write a line for each, and gathers the member's values under their field names for
// filledTemplate to put into the template. The names listed here and the keys in reminderText are
// separate literals and must be kept equal, since a name without a key stays in the text with its
// braces.
QStringList reminderFields()
{
    return {QStringLiteral("姓名"), QStringLiteral("会员号"),   QStringLiteral("联系方式"), QStringLiteral("物品"),
            QStringLiteral("件数"), QStringLiteral("超期件数"), QStringLiteral("超期天数"), QStringLiteral("今天")};
}

QString defaultReminderTemplate()
{
    return QStringLiteral("{姓名}您好（会员号：{会员号}）：\n"
                          "截至{今天}，您从俱乐部借用的以下物品尚未归还：\n"
                          "{物品}\n"
                          "已过归还日期的请尽快归还，其余的请在归还日期前归还。谢谢！");
}

QString reminderItem(int position, const store::Loan& loan)
{
    // The four texts go in with a single arg call, so a title containing "%5" is printed as it is;
    // chained calls would put the date into it.
    QString line = QStringLiteral("%1. %2 %3《%4》，归还日期 %5")
                       .arg(position)
                       .arg(kindName(loan.key.book), loan.number, loan.title, store::displayValue(loan.dueOn));
    if (loan.daysOverdue > 0)
        line += QStringLiteral("，已超期 %1 天").arg(loan.daysOverdue);
    return line;
}

QString reminderText(const QString& reminderTemplate, const store::MemberLoans& member,
                     const std::vector<store::Loan>& loans, const QDate& today)
{
    QStringList items;
    // Counts only the loans still lent: lent, returned, lent are numbered 1 and 2, without a gap.
    int position = 0;
    for (const store::Loan& loan : loans)
        if (loan.lent)
            items << reminderItem(++position, loan);
    // The counts come from the member's record, not from the loans passed in, so a partial list
    // does not change them.
    const QHash<QString, QString> values{
        {QStringLiteral("姓名"), member.name},
        {QStringLiteral("会员号"), member.number},
        {QStringLiteral("联系方式"), member.contact},
        {QStringLiteral("物品"), items.join(QLatin1Char('\n'))},
        {QStringLiteral("件数"), QString::number(member.lent)},
        {QStringLiteral("超期件数"), QString::number(member.overdue)},
        {QStringLiteral("超期天数"), QString::number(member.mostDaysOverdue)},
        {QStringLiteral("今天"), store::displayDate(today)},
    };
    return filledTemplate(reminderTemplate, values);
}

QString filledTemplate(const QString& text, const QHash<QString, QString>& values)
{
    // One pass over the template: what is put in is never read again.
    QString filled;
    // Everything before this position has already been copied or replaced.
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        // The name must match a key exactly, spaces included.
        const QString name = text.mid(open + 1, close - open - 1);
        const auto value = values.constFind(name);
        if (value == values.constEnd()) {
            // Not a field: keep the brace and look for a field after it.
            filled += text.mid(from, open + 1 - from);
            // Stepping over just the brace matters for "{a{姓名}": the first try reads the name
            // "a{姓名", the second starts at the inner brace and finds the field.
            from = open + 1;
            continue;
        }
        filled += text.mid(from, open - from);
        filled += *value;
        from = close + 1;
    }
    // Copies what follows the last field, including an opening brace that is never closed.
    filled += text.mid(from);
    return filled;
}

} // namespace report
