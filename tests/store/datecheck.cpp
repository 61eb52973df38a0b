// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/connection.h"
#include "store/dates.h"
#include "store/paths.h"
#include "store/query.h"
#include "support/testdesk.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// Covers three text forms of a date: the fixed one kept in the files, the one shown under the
// current locale, and whatever the operator types. The last test calls the same reading from SQL.
class DateCheck : public QObject {
    Q_OBJECT

private slots:
    // Storage text always has the same shape when written, but a date without a time is also read
    // and means midnight. Year 100 is the earliest one accepted.
    void storageRoundTrip()
    {
        const QDateTime value(QDate(2026, 12, 23), QTime(12, 0, 5));
        QCOMPARE(store::toStorageText(value), QStringLiteral("2026-12-23 12:00:05"));
        QCOMPARE(*store::fromStorageText(QStringView(u"2026-12-23 12:00:05")), value);
        QCOMPARE(*store::fromStorageText(QStringView(u"0100-01-01")), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    }

    // The storage reader is strict: the whole text must fit the form and be a real date and time.
    // "2026/12/22" is refused here although parseDateText accepts it, and one extra character at
    // the end is enough to fail.
    void storageRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("no date") << "昨天";
        QTest::newRow("bad day") << "2026-02-30 00:00:00";
        QTest::newRow("bad hour") << "2026-02-01 25:00:00";
        QTest::newRow("year 99") << "0099-12-31";
        QTest::newRow("short form") << "2026/12/22";
        QTest::newRow("trailing") << "2026-12-22 00:00:00x";
    }
    void storageRejects()
    {
        QFETCH(QString, text);
        QVERIFY(!store::fromStorageText(QStringView(text)).has_value());
    }

    // A time of exactly midnight is left out, and seconds of zero are left out of a time that is
    // shown.
    void display()
    {
        QCOMPARE(store::displayText(QDateTime(QDate(2026, 12, 22), QTime(0, 0))), QStringLiteral("2026/12/22"));
        QCOMPARE(store::displayText(QDateTime(QDate(2026, 12, 23), QTime(12, 0))), QStringLiteral("2026/12/23 12:00"));
    }

    // Typed dates may use the short or the dashed form, with or without a time, with single digits
    // and with spaces around them. A missing time gives midnight.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("short date") << "2026/12/22" << QDateTime(QDate(2026, 12, 22), QTime(0, 0));
        QTest::newRow("short date and time") << "2026/12/23 12:00" << QDateTime(QDate(2026, 12, 23), QTime(12, 0));
        QTest::newRow("single digits") << "2026/1/5" << QDateTime(QDate(2026, 1, 5), QTime(0, 0));
        QTest::newRow("iso") << "2026-12-22" << QDateTime(QDate(2026, 12, 22), QTime(0, 0));
        QTest::newRow("iso time") << "2026-12-22 08:15:30" << QDateTime(QDate(2026, 12, 22), QTime(8, 15, 30));
        QTest::newRow("spaces around") << "  2026/12/22  " << QDateTime(QDate(2026, 12, 22), QTime(0, 0));
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = store::parseDateText(text);
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, expected);
    }

    // Whatever the regional format, a date is shown with a four-digit year and a time of day in
    // 24-hour form, with its seconds when there are any; the text shown reads back as the value.
    void shownTextReadsBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("shown");
        // Builds a value to the second, so rows can tell midnight from 00:00:09, which must keep
        // its time.
        const auto at = [](int year, int month, int day, int hour, int minute, int second) {
            return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
        };
        QTest::newRow("zh_CN midnight") << "zh_CN" << at(2030, 1, 2, 0, 0, 0) << "2030/1/2";
        QTest::newRow("zh_CN seconds") << "zh_CN" << at(2030, 1, 2, 0, 0, 9) << "2030/1/2 00:00:09";
        QTest::newRow("zh_TW seconds") << "zh_TW" << at(2030, 1, 2, 0, 0, 9) << "2030/1/2 00:00:09";
        QTest::newRow("zh_TW afternoon") << "zh_TW" << at(2075, 6, 30, 13, 5, 0) << "2075/6/30 13:05";
        QTest::newRow("en_US midnight") << "en_US" << at(2030, 1, 2, 0, 0, 0) << "1/2/2030";
        QTest::newRow("en_US afternoon") << "en_US" << at(2030, 1, 2, 13, 5, 9) << "1/2/2030 13:05:09";
        QTest::newRow("en_US seconds") << "en_US" << at(2075, 6, 30, 0, 0, 9) << "6/30/2075 00:00:09";
        // The year is padded to four digits. Shown as "100" or "00" it might not read back as the
        // same year.
        QTest::newRow("en_US first year") << "en_US" << at(100, 1, 1, 0, 0, 0) << "1/1/0100";
        QTest::newRow("de_DE midnight") << "de_DE" << at(2030, 1, 2, 0, 0, 0) << "02.01.2030";
        QTest::newRow("de_DE seconds") << "de_DE" << at(2075, 6, 30, 23, 59, 59) << "30.06.2075 23:59:59";
        QTest::newRow("de_DE last year") << "de_DE" << at(9999, 12, 31, 12, 0, 0) << "31.12.9999 12:00";
        QTest::newRow("C seconds") << "C" << at(2030, 1, 2, 0, 0, 9) << "2 Jan 2030 00:00:09";
        QTest::newRow("C morning") << "C" << at(2030, 1, 2, 8, 30, 0) << "2 Jan 2030 08:30";
    }
    void shownTextReadsBack()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, shown);
        // The locale stays pinned until the test returns, so the text is read back under the same
        // one that produced it. Day and month would otherwise swap between formats.
        PinnedLocale pinned(locale);
        QCOMPARE(store::displayText(value), shown);
        // At midnight displayText shows only the date, so displayDate has to give the same text.
        if (value.time() == QTime(0, 0))
            QCOMPARE(store::displayDate(value.date()), shown);
        const auto parsed = store::parseDateText(shown);
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, value);
    }

    // A two-digit year as the operator types it is the year that puts the date nearest today.
    void twoDigitYearIsReadNearToday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("expected"); // invalid: no date
        const QDate in2030(2030, 1, 2);
        const QDate in2075(2075, 6, 30);
        const auto day = [](int year, int month, int dayOfMonth) {
            return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
        };
        QTest::newRow("today in 2030") << in2030 << "en_US"
                                       << "1/2/30" << day(2030, 1, 2);
        QTest::newRow("with a time") << in2030 << "en_US"
                                     << "1/2/30 13:05:09" << QDateTime(QDate(2030, 1, 2), QTime(13, 5, 9));
        // On 2 January 2030, 1 January 2080 is a day short of 50 years ahead, while the same day
        // of 1980 is a day more than 50 years back, so 2080 is nearer.
        QTest::newRow("just under 50 years ahead") << in2030 << "en_US"
                                                   << "1/1/80" << day(2080, 1, 1);
        // Two days later in the year the choice turns: 3 January 1980 is now less than 50 years
        // back and 2080 more than 50 years ahead.
        QTest::newRow("just under 50 years back") << in2030 << "en_US"
                                                  << "1/3/80" << day(1980, 1, 3);
        QTest::newRow("today in 2075") << in2075 << "de_DE"
                                       << "30.06.75" << day(2075, 6, 30);
        // On 30 June 2075 the year 25 can mean 2025 or 2125. 29 June is nearer in 2125, and 1 July
        // in the next row is nearer in 2025.
        QTest::newRow("next century") << in2075 << "de_DE"
                                      << "29.06.25" << day(2125, 6, 29);
        QTest::newRow("last century") << in2075 << "de_DE"
                                      << "01.07.25" << day(2025, 7, 1);
        // Seen from 2026, the year 00 is 2000, which has a 29 February.
        QTest::newRow("leap day of 2000") << QDate(2026, 12, 22) << "en_US"
                                          << "2/29/00" << day(2000, 2, 29);
        // Seen from 2075, the year 00 is 2100, which has no 29 February. The text is then refused;
        // it does not fall back to 2000.
        QTest::newRow("no leap day in 2100") << in2075 << "en_US"
                                             << "2/29/00" << QDateTime();
        // A full year is taken as typed, even 145 years from today.
        QTest::newRow("four digits stay") << in2075 << "en_US"
                                          << "1/2/1930" << day(1930, 1, 2);
    }
    void twoDigitYearIsReadNearToday()
    {
        QFETCH(QDate, today);
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QDateTime, expected);
        PinnedLocale pinned(locale);
        // Nearness depends on the current day, so the clock is fixed to the row's date before
        // parsing.
        store::setClock([today] { return today; });
        // QCOMPARE returns from the function when it fails, so the guard is what keeps the fixed
        // clock from leaking into later tests.
        const auto unsetClock = qScopeGuard([] { store::setClock({}); });
        const auto parsed = store::parseDateText(typed);
        // A refused text becomes an invalid QDateTime, which equals the invalid one that marks
        // such rows.
        QCOMPARE(parsed.value_or(QDateTime()), expected);
    }

    // Parsing is lenient about form but not about content: a lone number, a day 32 or a year
    // beyond 9999 gives no value, and nothing is rounded or guessed.
    void parseRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("words") << "明天";
        QTest::newRow("day 32") << "2026/12/32";
        QTest::newRow("number") << "7";
        QTest::newRow("year 10000") << "10000-01-01";
    }
    void parseRejects()
    {
        QFETCH(QString, text);
        QVERIFY(!store::parseDateText(text).has_value());
    }

    // The reader as statements see it: the stored form as it is, a typed form made stored, and
    // Null for Null and for a text that cannot be read as a date.
    void sqlFunction_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        // Arguments are SQL literals with their own quotes, because they are placed in the
        // statement as written; this also lets a row pass NULL itself.
        QTest::newRow("stored") << "'2026-12-20 08:00:09'"
                                << "2026-12-20 08:00:09";
        QTest::newRow("date only") << "'2026-12-20'"
                                   << "2026-12-20 00:00:00";
        QTest::newRow("shown form") << "'2026/12/20'"
                                    << "2026-12-20 00:00:00";
        QTest::newRow("shown with time") << "'2026/12/20 12:30'"
                                         << "2026-12-20 12:30:00";
        QTest::newRow("no date") << "'明天'"
                                 << "NULL";
        QTest::newRow("empty") << "''"
                               << "NULL";
        QTest::newRow("null") << "NULL"
                              << "NULL";
    }
    void sqlFunction()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(store::kCdFileName);
        {
            // SQLite reads a zero-length file as an empty database, and the SELECT below uses no
            // table, so nothing more is needed. The block closes the file before the connection
            // opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto connection = store::Connection::open(path);
        // coalesce turns a Null result into the text NULL. Without it sqlite3_column_text would
        // return a null pointer, and Null could not be told from empty text.
        sqlite3_stmt* statement = connection->prepare(
            QStringLiteral("SELECT coalesce(%1(%2), 'NULL')").arg(QLatin1String(store::kDateFunction), argument));
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), expected);
        // The reset comes after the comparison, since it ends the life of the text that
        // sqlite3_column_text points to.
        sqlite3_reset(statement);
    }
};

BORVIK_TEST(DateCheck)
#include "datecheck.moc"
