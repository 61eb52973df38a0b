#include "store/connection.h"
#include "store/dates.h"
#include "store/paths.h"
#include "store/query.h"
#include "support/testdesk.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

class DateCheck : public QObject {
    Q_OBJECT

private slots:
    void storageRoundTrip()
    {
        const QDateTime value(QDate(2026, 12, 23), QTime(12, 0, 5));
        QCOMPARE(store::toStorageText(value), QStringLiteral("2026-12-23 12:00:05"));
        QCOMPARE(*store::fromStorageText(QStringView(u"2026-12-23 12:00:05")), value);
        QCOMPARE(*store::fromStorageText(QStringView(u"0100-01-01")), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    }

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

    void display()
    {
        QCOMPARE(store::displayText(QDateTime(QDate(2026, 12, 22), QTime(0, 0))), QStringLiteral("2026/12/22"));
        QCOMPARE(store::displayText(QDateTime(QDate(2026, 12, 23), QTime(12, 0))), QStringLiteral("2026/12/23 12:00"));
    }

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

    void parseTwoDigitYear_data()
    {
        // A locale whose short date has a two-digit year: the text shown today must come back
        // as today, not a hundred years ago.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("this year") << "12/22/26" << QDateTime(QDate(2026, 12, 22), QTime(0, 0));
        QTest::newRow("last of the window") << "12/31/29" << QDateTime(QDate(2029, 12, 31), QTime(0, 0));
        QTest::newRow("first of the window") << "1/1/30" << QDateTime(QDate(1930, 1, 1), QTime(0, 0));
        QTest::newRow("with a time") << "12/23/26 12:00" << QDateTime(QDate(2026, 12, 23), QTime(12, 0));
    }
    void parseTwoDigitYear()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QLocale pinned;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto parsed = store::parseDateText(text);
        const QString shownToday = store::displayDate(QDate(2026, 12, 22));
        QLocale::setDefault(pinned);
        QCOMPARE(shownToday, QStringLiteral("12/22/26"));
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, expected);
    }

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
    // Null for Null and for a text that no form reads.
    void sqlFunction_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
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
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto connection = store::Connection::open(path);
        sqlite3_stmt* statement = connection->prepare(
            QStringLiteral("SELECT coalesce(%1(%2), 'NULL')").arg(QLatin1String(store::kDateFunction), argument));
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), expected);
        sqlite3_reset(statement);
    }
};

BORVIK_TEST(DateCheck)
#include "datecheck.moc"
