// SPDX-License-Identifier: GPL-3.0-or-later

#include "jetdate.h"

#include <QDate>
#include <cmath>
#include <cstdio>

namespace legacy {

namespace {
// The Julian day of 1899-12-30, day 0 of the old files.
const qint64 kDayZero = QDate(1899, 12, 30).toJulianDay();
} // namespace

std::optional<std::string> jetDateText(double days)
{
    // Beyond any year 9999 can reach (and not a number at all): no date.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return std::nullopt;
    const double whole = std::trunc(days);
    qint64 day = qint64(whole);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds == 86400) {
        // Rounded up to the next midnight.
        seconds = 0;
        ++day;
    }
    const QDate date = QDate::fromJulianDay(kDayZero + day);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                  int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    return std::string(text);
}

} // namespace legacy
