// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric test of the day boxes on arbitrary text, and the due date computed from what it
// accepts. A number is accepted only in the plain form (sign, ASCII digits, one point, spaces
// around), converted as the C library converts it, and a due date is either in the storable
// years and exactly base + days to the second, or refused.

#include "fuzzsetup.h"
#include "platform/text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void checkDueDate(const QDateTime& base, double days)
{
    const auto due = platform::addDays(base, days);
    if (!std::isfinite(days) || std::fabs(days) > 4.0e6) {
        fuzz::require(!due.has_value(), "no due date beyond ten thousand years");
        return;
    }
    const QDateTime utcBase(base.date(), base.time(), Qt::UTC);
    const QDateTime expected = utcBase.addSecs(std::llround(days * 86400.0));
    const bool storable = expected.date().year() >= 100 && expected.date().year() <= 9999;
    fuzz::require(due.has_value() == storable, "a due date is given exactly when it is storable");
    if (due) {
        fuzz::require(due->isValid(), "a due date is valid");
        fuzz::require(due->date() == expected.date() && due->time() == expected.time(),
                      "a due date is base plus the days, to the second");
    }
}

const QDateTime kBases[] = {
    QDateTime(QDate(2026, 12, 22), QTime(9, 30)),
    QDateTime(QDate(100, 1, 1), QTime(0, 0)),
    QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pinSetting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return -1;
    const char* bytes = reinterpret_cast<const char*>(data);
    const QString text = QString::fromUtf8(bytes, qsizetype(size));

    const auto number = platform::toNumber(text);
    fuzz::require(platform::isNumeric(text) == number.has_value(), "isNumeric is toNumber succeeding");

    static const QRegularExpression plain(QStringLiteral("\\A *([+-]?)([0-9]*\\.?[0-9]*) *\\z"));
    const QRegularExpressionMatch form = plain.match(text);
    const QString digits = form.captured(2);
    const bool hasDigit = digits.contains(QRegularExpression(QStringLiteral("[0-9]")));
    if (number) {
        fuzz::require(form.hasMatch() && hasDigit, "only the plain form is numeric");
        fuzz::require(std::isfinite(*number), "a number is finite");
    }
    if (form.hasMatch() && hasDigit) {
        const QByteArray ascii =
            (form.captured(1) == QStringLiteral("-") ? QStringLiteral("-") : QString()).toLatin1() + digits.toLatin1();
        const double expected = std::strtod(ascii.constData(), nullptr);
        // Qt refuses a number too small to be told from zero in a double (strtod gives 0):
        // "not numeric" for a few hundred zeros after the point is fine for a number of days.
        const bool underflows = expected == 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
        if (std::isfinite(expected) && !underflows)
            fuzz::require(number.has_value() && *number == expected, "a plain number converts as strtod does");
    }
    if (number)
        for (const QDateTime& base : kBases)
            checkDueDate(base, *number);

    // Any double at all, from the raw bytes: NaN, infinities, huge and tiny values.
    if (size >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        for (const QDateTime& base : kBases)
            checkDueDate(base, raw);
    }
    return 0;
}
