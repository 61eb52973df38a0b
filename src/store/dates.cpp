// SPDX-License-Identifier: GPL-3.0-or-later

#include "dates.h"

#include <QCalendar>
#include <QLocale>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <limits>

namespace store {

namespace {

constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

template <typename Char> bool readDigits(const Char* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + int(c - '0');
    }
    return true;
}

// The slot of a key among 2^bits: the key's bits well mixed (dates at midnight end in zero bits).
size_t slotOf(qint64 key, int bits)
{
    return size_t((quint64(key) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// A local date and time. Making one asks the C library for the zone's offset, which looks at
// the zone file each time; a pass over many records or a grid meets the same few dates again
// and again, so the last ones made are kept.
QDateTime localDateTime(const QDate& date, const QTime& time)
{
    struct Made {
        qint64 key = -1;
        QDateTime value;
    };
    thread_local std::array<Made, 256> made;
    const qint64 key = date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
    Made& entry = made[slotOf(key, 8)];
    if (entry.key != key) {
        entry.value = QDateTime(date, time);
        entry.key = key;
    }
    return entry.value;
}

template <typename Char> std::optional<QDateTime> parseStorage(const Char* text, int length)
{
    // YYYY-MM-DD or YYYY-MM-DD HH:MM:SS
    if (length != 10 && length != 19)
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 4, year) || text[4] != '-' || !readDigits(text + 5, 2, month) || text[7] != '-' ||
        !readDigits(text + 8, 2, day))
        return std::nullopt;
    if (length == 19) {
        if (text[10] != ' ' || !readDigits(text + 11, 2, hour) || text[13] != ':' ||
            !readDigits(text + 14, 2, minute) || text[16] != ':' || !readDigits(text + 17, 2, second))
            return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid() || year < kFirstYear)
        return std::nullopt;
    return localDateTime(date, time);
}

// The format with each year in it made four-digit: "M/d/yy" becomes "M/d/yyyy". Quoted text
// stays as it is.
QString withFourDigitYears(const QString& format)
{
    QString result;
    result.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('y')) {
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        result += run == 2 || run == 3 ? QStringLiteral("yyyy") : format.mid(i, run);
        i += run;
    }
    return result;
}

bool hasTwoDigitYear(const QString& format)
{
    return withFourDigitYears(format) != format;
}

// The locale's short date with a four-digit year, made once per locale.
const QString& shownDateFormat(const QLocale& locale)
{
    thread_local QLocale formatLocale(QLocale::C);
    thread_local QString format;
    if (format.isEmpty() || !(formatLocale == locale)) {
        format = withFourDigitYears(locale.dateFormat(QLocale::ShortFormat));
        formatLocale = locale;
    }
    return format;
}

// The time of day as the program shows it in every locale: 24-hour, seconds when there are some.
QString timeFormat(const QTime& time)
{
    return time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
}

QStringList dateFormats(const QLocale& locale)
{
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    QStringList formats;
    // The forms the program shows come first; then the locale's own, a two-digit year as typed.
    for (const QString& date : {withFourDigitYears(shortDate), shortDate, withFourDigitYears(longDate), longDate}) {
        formats << date + QLatin1String(" HH:mm:ss") << date + QLatin1String(" HH:mm")
                << date + QLatin1Char(' ') + longTime << date + QLatin1Char(' ') + shortTime
                << date + QLatin1String(" H:mm:ss") << date + QLatin1String(" H:mm") << date;
    }
    formats << QStringLiteral("yyyy-MM-dd HH:mm:ss") << QStringLiteral("yyyy-MM-ddTHH:mm:ss")
            << QStringLiteral("yyyy-MM-dd HH:mm") << QStringLiteral("yyyy-MM-dd");
    formats.removeDuplicates();
    return formats;
}

std::function<QDate()>& dateClock()
{
    static std::function<QDate()> function;
    return function;
}

QDate clockToday()
{
    return dateClock() ? dateClock()() : QDate::currentDate();
}

// The year that ends in the two digits and puts the day nearest today (within 50 years of it).
int nearestYear(int twoDigits, int month, int day, const QDate& today)
{
    int nearest = 0;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (int century = today.year() / 100 - 1; century <= today.year() / 100 + 1; ++century) {
        const int year = century * 100 + twoDigits;
        if (year < 1)
            continue;
        // Counted from the first of the month, so that a 29 February of a common year has a place.
        const qint64 distance = qAbs(today.daysTo(QDate(year, month, 1).addDays(day - 1)));
        if (distance < nearestDistance) {
            nearest = year;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The text read with one format. Qt reads a two-digit year into 1900 to 1999, which has no
// 29 February 1900: where the Gregorian reading fails, the Julian calendar (every fourth year a
// leap year) reads the day and the month, and the year is then chosen near today.
std::optional<QDateTime> readWith(const QLocale& locale, const QString& text, const QString& format)
{
    const auto read = [&](QCalendar calendar) {
        QDateTime value = locale.toDateTime(text, format, calendar);
        if (!value.isValid()) {
            const QDate date = locale.toDate(text, format, calendar);
            if (date.isValid())
                value = QDateTime(date, QTime(0, 0));
        }
        return value;
    };
    QCalendar calendar;
    QDateTime value = read(calendar);
    if (!hasTwoDigitYear(format))
        return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
    if (!value.isValid()) {
        calendar = QCalendar(QCalendar::System::Julian);
        value = read(calendar);
        if (!value.isValid())
            return std::nullopt;
    }
    const QCalendar::YearMonthDay parts = calendar.partsFromDate(value.date());
    const QDate date(nearestYear(parts.year % 100, parts.month, parts.day, clockToday()), parts.month, parts.day);
    if (!date.isValid())
        return std::nullopt;
    return localDateTime(date, value.time());
}

} // namespace

void setClock(std::function<QDate()> today)
{
    dateClock() = std::move(today);
}

bool isWholeStorageText(std::string_view text)
{
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return false;
    int parts[6];
    const int at[6] = {0, 5, 8, 11, 14, 17};
    for (int p = 0; p < 6; ++p) {
        if (!readDigits(text.data() + at[p], p == 0 ? 4 : 2, parts[p]))
            return false;
    }
    return parts[0] >= kFirstYear && QDate::isValid(parts[0], parts[1], parts[2]) && parts[3] < 24 && parts[4] < 60 &&
           parts[5] < 60;
}

bool inStorableRange(const QDateTime& value)
{
    return value.isValid() && value.date().year() >= kFirstYear && value.date().year() <= kLastYear;
}

QString toStorageText(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

std::optional<QDateTime> fromStorageText(QStringView text)
{
    return parseStorage(text.utf16(), int(text.size()));
}

std::optional<QDateTime> fromStorageText(const char* utf8, int length)
{
    return parseStorage(utf8, length);
}

QString displayDate(const QDate& value)
{
    const QLocale locale;
    return locale.toString(value, shownDateFormat(locale));
}

QString displayText(const QDateTime& value)
{
    // A grid shows the same few dates on many rows: the texts made last are kept, with the
    // locale they were made in.
    struct Shown {
        qint64 key = -1;
        QLocale locale;
        QString text;
    };
    thread_local std::array<Shown, 64> shown;
    const QLocale locale;
    const qint64 key = value.date().toJulianDay() * 86400 + value.time().msecsSinceStartOfDay() / 1000;
    Shown& entry = shown[slotOf(key, 6)];
    if (entry.key == key && entry.locale == locale)
        return entry.text;
    QString text = locale.toString(value.date(), shownDateFormat(locale));
    if (value.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(value.time(), timeFormat(value.time()));
    entry.key = key;
    entry.locale = locale;
    entry.text = text;
    return text;
}

QString displayValue(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    if (value.typeId() == QMetaType::QDateTime)
        return displayText(value.toDateTime());
    return value.toString();
}

std::optional<QDateTime> parseDateText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto stored = fromStorageText(QStringView(trimmed)))
        return stored;
    const QLocale locale;
    // The formats of the locale, made once per locale; a text without a time of day is tried
    // against the forms without one first (a failed try costs as much as a success).
    thread_local QLocale formatsLocale(QLocale::C);
    thread_local QStringList withTime;
    thread_local QStringList dateOnly;
    if (withTime.isEmpty() || !(formatsLocale == locale)) {
        withTime.clear();
        dateOnly.clear();
        for (const QString& format : dateFormats(locale))
            (format.contains(QLatin1Char('h'), Qt::CaseInsensitive) ? withTime : dateOnly) << format;
        formatsLocale = locale;
    }
    const bool hasTime = trimmed.contains(QLatin1Char(':'));
    for (const QStringList* formats : {hasTime ? &withTime : &dateOnly, hasTime ? &dateOnly : &withTime}) {
        for (const QString& format : *formats) {
            if (const auto value = readWith(locale, trimmed, format))
                return inStorableRange(*value) ? value : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> readStoredDate(const char* utf8, int length)
{
    if (auto stored = fromStorageText(utf8, length))
        return stored;
    return parseDateText(QString::fromUtf8(utf8, length));
}

QString shownDateFormat()
{
    return shownDateFormat(QLocale());
}

} // namespace store
