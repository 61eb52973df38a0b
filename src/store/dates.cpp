#include "dates.h"

#include <QLocale>
#include <QStringList>
#include <QVariant>
#include <array>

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

QStringList dateFormats(const QLocale& locale)
{
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    QStringList formats;
    for (const QString& date : {shortDate, longDate}) {
        formats << date + QLatin1Char(' ') + longTime << date + QLatin1Char(' ') + shortTime
                << date + QLatin1String(" HH:mm:ss") << date + QLatin1String(" H:mm:ss")
                << date + QLatin1String(" HH:mm") << date + QLatin1String(" H:mm") << date;
    }
    formats << QStringLiteral("yyyy-MM-dd HH:mm:ss") << QStringLiteral("yyyy-MM-ddTHH:mm:ss")
            << QStringLiteral("yyyy-MM-dd HH:mm") << QStringLiteral("yyyy-MM-dd");
    formats.removeDuplicates();
    return formats;
}

// A format with a two-digit year reads it into 1900 to 1999. The system's own date conversion
// takes 00 to 29 as 2000 to 2029: a date shown as "12/22/26" must come back as 2026, not 1926.
constexpr int kTwoDigitYearsFrom = 1930;

bool hasTwoDigitYear(const QString& format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

} // namespace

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
    return QLocale().toString(value, QLocale::ShortFormat);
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
    QString text = locale.toString(value.date(), QLocale::ShortFormat);
    if (value.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(value.time(), QLocale::ShortFormat);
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
            QDateTime value = locale.toDateTime(trimmed, format);
            if (!value.isValid()) {
                const QDate date = locale.toDate(trimmed, format);
                if (date.isValid())
                    value = QDateTime(date, QTime(0, 0));
            }
            if (value.isValid()) {
                if (hasTwoDigitYear(format) && value.date().year() < kTwoDigitYearsFrom)
                    value = value.addYears(100);
                if (!inStorableRange(value))
                    return std::nullopt;
                return value;
            }
        }
    }
    return std::nullopt;
}

} // namespace store
