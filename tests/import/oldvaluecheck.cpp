// SPDX-License-Identifier: GPL-3.0-or-later
// How single values of the old files come across: dates from the stored number, and texts kept
// in a code page (Access 97) through mdbtools' own conversion.

#include "legacy/accesstable.h"
#include "legacy/jetdate.h"
#include "support/testdesk.h"

#include <QTest>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

const QString kFixtures = QStringLiteral(BORVIK_LEGACY_DATA);

std::optional<std::string> some(const char* text)
{
    return std::string(text);
}

} // namespace

class OldValueCheck : public QObject {
    Q_OBJECT

private slots:
    void datesFromTheStoredNumber_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<std::optional<std::string>>("stored");
        constexpr double second = 1.0 / 86400;
        QTest::newRow("day zero") << 0.0 << some("1899-12-30 00:00:00");
        QTest::newRow("noon") << 46377.5 << some("2026-12-21 12:00:00");
        // A second short of midnight, as the file holds it (not a whole number of seconds).
        QTest::newRow("last second of 1999") << 36525.999988426 << some("1999-12-31 23:59:59");
        QTest::newRow("more than half a second rounds up") << 45000 + 59.6 * second << some("2023-03-15 00:01:00");
        QTest::newRow("less than half rounds down") << 45000 + 59.4 * second << some("2023-03-15 00:00:59");
        QTest::newRow("rounds up to the next midnight") << 45000.9999999 << some("2023-03-16 00:00:00");
        // Before day zero the days count back and the fraction still forward from midnight.
        QTest::newRow("before day zero, with a time") << -1.25 << some("1899-12-29 06:00:00");
        QTest::newRow("between -1 and 0 is day zero") << -0.5 << some("1899-12-30 12:00:00");
        QTest::newRow("before day zero, rounds up to midnight") << -1.9999999 << some("1899-12-30 00:00:00");
        QTest::newRow("first day of the year 100") << -657434.0 << some("0100-01-01 00:00:00");
        QTest::newRow("last second of 9999") << 2958465 + 86399 * second << some("9999-12-31 23:59:59");
        QTest::newRow("before the year 100") << -657435.0 << std::optional<std::string>();
        QTest::newRow("rounds into the year 10000") << 2958465.9999999 << std::optional<std::string>();
        QTest::newRow("far beyond") << 1e300 << std::optional<std::string>();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << std::optional<std::string>();
        QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << std::optional<std::string>();
    }
    void datesFromTheStoredNumber()
    {
        QFETCH(double, days);
        QFETCH(std::optional<std::string>, stored);
        const std::optional<std::string> text = legacy::jetDateText(days);
        QCOMPARE(text.value_or("(none)"), stored.value_or("(none)"));
    }

    // Access 97 keeps texts in a code page. The library's handle of an Access 2000 file is set
    // to read them as the reader sets it for an Access 97 file.
    void textsInACodePage_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<std::optional<std::string>>("read");
        QTest::newRow("GBK, the default")
            << QByteArray("\xba\xec\xc2\xa5\xc3\xce") << legacy::kDefaultCharset << some("红楼梦");
        QTest::newRow("spaces kept") << QByteArray("  \xce\xa7\xb3\xc7 ") << legacy::kDefaultCharset << some("  围城 ");
        QTest::newRow("a question mark of its own") << QByteArray("Who?") << legacy::kDefaultCharset << some("Who?");
        QTest::newRow("Big5 when asked for")
            << QByteArray("\xac\xf5\xbc\xd3\xb9\xda") << QStringLiteral("BIG5") << some("紅樓夢");
        QTest::newRow("GBK read as Big5 is another text")
            << QByteArray("\xba\xec\xc2\xa5\xc3\xce") << QStringLiteral("BIG5") << some("綻瞼襞");
        QTest::newRow("a byte GBK has no character for")
            << QByteArray("\xba\xec\xff\xff") << legacy::kDefaultCharset << std::optional<std::string>();
    }
    void textsInACodePage()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, charset);
        QFETCH(std::optional<std::string>, read);
        const auto text =
            legacy::readCodePageText(kFixtures + QStringLiteral("/access2000/光盘借用管理.mdb"), stored, charset);
        QCOMPARE(text.value_or("(none)"), read.value_or("(none)"));
    }
};

BORVIK_TEST(OldValueCheck)
#include "oldvaluecheck.moc"
