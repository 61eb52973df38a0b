#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace store {

// Dates are stored as text "YYYY-MM-DD HH:MM:SS" (local time, no zone), years 100 to 9999.
QString toStorageText(const QDateTime& value);
std::optional<QDateTime> fromStorageText(QStringView text);
std::optional<QDateTime> fromStorageText(const char* utf8, int length);

bool inStorableRange(const QDateTime& value);

// What the operator sees: the locale's short date, then its short time when not midnight.
QString displayText(const QDateTime& value);
QString displayDate(const QDate& value);
// A field value as a box shows it: text as stored, a date as displayText; Null is empty.
QString displayValue(const QVariant& value);

// A text written into a date column: the locale's short date with an optional time, or ISO.
std::optional<QDateTime> parseDateText(const QString& text);

} // namespace store
