// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/text.h"
#include "support/testdesk.h"

#include <QTest>

// Pins down the rules of the text, number and date helpers: which strings count as numbers, what
// trimming removes and how fractional days move a date. Data rows drive numericTest() and
// addDays(), while the other two tests hold their cases inline. The start date is fixed, so
// results do not depend on the day of the run.
class TextCheck : public QObject {
    Q_OBJECT

private slots:
    void numericTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<double>("value");
        QTest::newRow("spaces around") << " 7 " << true << 7.0;
        QTest::newRow("decimal") << "1.5" << true << 1.5;
        QTest::newRow("zero") << "0" << true << 0.0;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("plus") << "+3" << true << 3.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        // In the refused rows 0.0 is a filler, as numericTest() compares the value only when the
        // text is numeric.
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("spaces only") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        // General number parsers often take exponents, hex, inf and NaN. Here they are all
        // refused.
        QTest::newRow("exponent") << "1e6" << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        // These are digits to Unicode, but only ASCII digits count.
        QTest::newRow("full-width digits") << "１２" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("NaN") << "NaN" << false << 0.0;
        QTest::newRow("tab") << "\t7" << false << 0.0;
        QTest::newRow("space inside") << "1 2" << false << 0.0;
    }
    void numericTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(double, value);
        QCOMPARE(platform::isNumeric(text), numeric);
        // The result is dereferenced only for numeric text, where a value must be present.
        if (numeric)
            QCOMPARE(*platform::toNumber(text), value);
    }

    void trimmedRemovesSpacesOnly()
    {
        QCOMPARE(platform::trimmed(QStringLiteral("  a b  ")), QStringLiteral("a b"));
        QCOMPARE(platform::trimmed(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
        QCOMPARE(platform::trimmed(QStringLiteral("    ")), QString());
        // QCOMPARE treats a null and an empty QString as equal, so the null state needs its own
        // check. Even null input must give a non-null result.
        QVERIFY(!platform::trimmed(QStringLiteral("    ")).isNull());
        QVERIFY(!platform::trimmed(QString()).isNull());
    }

    void addDays_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QDateTime>("expected");
        const QDate d(2026, 12, 22);
        QTest::newRow("whole") << 7.0 << QDateTime(d.addDays(7), QTime(0, 0));
        // One whole day plus half of 24 hours leads from midnight to noon on 23 December.
        QTest::newRow("half") << 1.5 << QDateTime(d.addDays(1), QTime(12, 0));
        QTest::newRow("zero") << 0.0 << QDateTime(d, QTime(0, 0));
        QTest::newRow("negative") << -3.0 << QDateTime(d.addDays(-3), QTime(0, 0));
        // A quarter day back from midnight is 18:00 on 21 December.
        QTest::newRow("negative fraction") << -0.25 << QDateTime(d.addDays(-1), QTime(18, 0));
    }
    void addDays()
    {
        QFETCH(double, days);
        QFETCH(QDateTime, expected);
        QCOMPARE(*platform::addDays(QDateTime(QDate(2026, 12, 22), QTime(0, 0)), days), expected);
    }

    void addDaysRefusesUnstorableYears()
    {
        const QDateTime today(QDate(2026, 12, 22), QTime(0, 0));
        // 3e6 days is over 8200 years, which leads past year 9999, and -800000 days leads to
        // before year 1. 1e308 fits no integer type, so it has to be refused before any conversion
        // to whole days.
        QVERIFY(!platform::addDays(today, 3e6).has_value());
        QVERIFY(!platform::addDays(today, -800000).has_value());
        QVERIFY(!platform::addDays(today, 1e308).has_value());
        QVERIFY(platform::addDays(today, 2900000).has_value()); // about year 9966
    }
};

BORVIK_TEST(TextCheck)
#include "textcheck.moc"
