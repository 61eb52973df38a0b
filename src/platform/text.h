// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace platform {

// The text with its leading and trailing spaces removed (spaces only, as the desk has always
// trimmed: tabs and other characters stay).
// Never null: an empty box gives the empty text.
QString trimmed(const QString& text);

// The numeric test of the day boxes: a whole or decimal number in the locale's notation,
// optionally signed, spaces around it allowed. Empty is not numeric; no exponent, no
// thousands separators, ASCII digits only.
bool isNumeric(const QString& text);
std::optional<double> toNumber(const QString& text);

// base plus a number of days by date arithmetic: a fraction gives a time of day. Empty when
// the result falls outside the years 100 to 9999.
std::optional<QDateTime> addDays(const QDateTime& base, double days);

} // namespace platform
