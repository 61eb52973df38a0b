// SPDX-License-Identifier: GPL-3.0-or-later

#include "text.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace platform {

QString trimmed(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    // Never a null string: an emptied box is still the empty text.
    return first == last ? QString(QLatin1String("")) : text.mid(first, last - first);
}

std::optional<double> toNumber(const QString& text)
{
    const QString t = trimmed(text);
    const QChar point = QLocale().decimalPoint().isEmpty() ? QLatin1Char('.') : QLocale().decimalPoint().at(0);
    qsizetype i = 0;
    QString normal;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        if (t[i] == QLatin1Char('-'))
            normal += QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    bool seenPoint = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            normal += c;
            ++digits;
        } else if (c == point && !seenPoint) {
            normal += QLatin1Char('.');
            seenPoint = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    // A plain number all the same, only beyond a double: too big for any due date (so the day
    // boxes refuse it as out of range, not as "not a number"), or too close to zero to count.
    bool big = false;
    for (const QChar c : std::as_const(normal)) {
        if (c == QLatin1Char('.'))
            break;
        big = big || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    const double magnitude = big ? std::numeric_limits<double>::max() : 0.0;
    return normal.startsWith(QLatin1Char('-')) ? -magnitude : magnitude;
}

bool isNumeric(const QString& text)
{
    return toNumber(text).has_value();
}

std::optional<QDateTime> addDays(const QDateTime& base, double days)
{
    // Beyond ten thousand years either way no result can be storable; this also keeps the
    // arithmetic below far from overflow.
    if (!std::isfinite(days) || std::fabs(days) > 4.0e6)
        return std::nullopt;
    // Serial-date arithmetic, to the second: whole days move the date, the rest the time of day,
    // whatever the clock does in between (summer time).
    const qint64 total = qint64(base.time().msecsSinceStartOfDay() / 1000) + qint64(std::llround(days * 86400.0));
    const qint64 wholeDays = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    const qint64 rest = total - wholeDays * 86400;
    const QDate date = base.date().addDays(wholeDays);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    return QDateTime(date, QTime(0, 0).addSecs(int(rest)));
}

} // namespace platform
