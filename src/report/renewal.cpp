// SPDX-License-Identifier: GPL-3.0-or-later

#include "renewal.h"

#include "platform/text.h"

namespace report {

namespace {

// Works out a loan's new due date from the chosen term. A stored value counts as a date only when
// it holds a QDateTime; anything else becomes an empty optional, which renewedDue turns into a
// problem text where that date is needed. Each term that yields a result passes the same year
// check at the end, so a caller gets either a due date or a problem.
std::optional<QDateTime> dateOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    return std::nullopt;
}

// Whole and part days from one date to another, as the desk's date arithmetic counts them.
double daysBetween(const QDateTime& from, const QDateTime& to)
{
    // The time part may be negative: from the 1st at 18:00 to the 3rd at 06:00 is 2 - 0.5 = 1.5
    // days.
    return double(from.date().daysTo(to.date())) +
           double(to.time().msecsSinceStartOfDay() - from.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace

RenewedDue renewedDue(const store::Loan& loan, const RenewalTerm& term, const QDate& today)
{
    RenewedDue renewed;
    const std::optional<QDateTime> due = dateOf(loan.dueOn);
    std::optional<QDateTime> result;
    switch (term.from) {
    case RenewalTerm::From::OwnLength: {
        const std::optional<QDateTime> lent = dateOf(loan.lentOn);
        if (!due || !lent) {
            renewed.problem = QStringLiteral("借用日期或归还日期不是日期，算不出借期");
            return renewed;
        }
        const double length = daysBetween(*lent, *due);
        // A length of zero or less would leave the due date in place or move it back.
        if (length <= 0) {
            renewed.problem = QStringLiteral("归还日期不在借用日期之后，算不出借期");
            return renewed;
        }
        // Lent on 1 March and due on the 15th, the length is 14 days and the new date 29 March.
        result = platform::addDays(*due, length);
        break;
    }
    case RenewalTerm::From::DueDate:
        if (!due) {
            renewed.problem = QStringLiteral("归还日期不是日期");
            return renewed;
        }
        result = platform::addDays(*due, term.days);
        break;
    case RenewalTerm::From::Today:
        result = platform::addDays(QDateTime(today, QTime(0, 0)), term.days);
        break;
    case RenewalTerm::From::Date:
        // An invalid date leaves the result empty, which the check below reports.
        if (term.date.isValid())
            result = QDateTime(term.date, QTime(0, 0));
        break;
    }
    if (!result || result->date().year() < 100 || result->date().year() > 9999) {
        renewed.problem = QStringLiteral("新的归还日期不在 100 年到 9999 年之间");
        return renewed;
    }
    renewed.due = *result;
    return renewed;
}

} // namespace report
