// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

namespace store {

// Dates are stored as text "YYYY-MM-DD HH:MM:SS" (local time, no zone), years 100 to 9999.
QString toStorageText(const QDateTime& value);
std::optional<QDateTime> fromStorageText(QStringView text);
std::optional<QDateTime> fromStorageText(const char* utf8, int length);

bool inStorableRange(const QDateTime& value);

// Whether a text is a date in the whole stored form "YYYY-MM-DD HH:MM:SS" (years 100 to 9999):
// what nearly every stored date is, told without making a date of it. Such texts compare as
// their dates do.
bool isWholeStorageText(std::string_view text);

// What the operator sees: the locale's short date with a four-digit year, then, when not
// midnight, the time of day in 24-hour form, with seconds when they are not zero. It reads back
// as the value shown.
QString displayText(const QDateTime& value);
QString displayDate(const QDate& value);
// The format displayDate writes a date in (for a date box that shows dates as the lists do).
QString shownDateFormat();
// A field value as a box shows it: text as stored, a date as displayText; Null is empty.
QString displayValue(const QVariant& value);

// A text written into a date column: the locale's short or long date with an optional time, or
// ISO. A two-digit year is the year that puts the date nearest today (within 50 years of it).
std::optional<QDateTime> parseDateText(const QString& text);

// A value stored in a date column: the stored form, else any form parseDateText reads (a date
// written with the sqlite3 shell as the program shows it, say).
std::optional<QDateTime> readStoredDate(const char* utf8, int length);

// Today, for reading a two-digit year: the program's clock, handed in by whoever owns it.
void setClock(std::function<QDate()> today); // empty: the system date

} // namespace store
