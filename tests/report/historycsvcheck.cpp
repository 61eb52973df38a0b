// SPDX-License-Identifier: GPL-3.0-or-later
// The command's CSV of the history and the figures, byte for byte: the header rows, the order, the
// dates, and a field that needs quotes.

#include "reportdesk.h"

#include <QFile>
#include <QTest>

namespace {

QString pathOf(TestDesk& desk, bool book)
{
    return book ? desk.bookPath() : desk.cdPath();
}

// Writes a loan straight into the file's history and leaves the item's own record alone. The day
// lent also serves as the day due, and an empty returnedAt becomes an unquoted NULL, which means a
// loan still running. The texts go into the SQL as they are, so they must hold no apostrophe.
void pastLoan(TestDesk& desk, bool book, const QString& number, const QString& title, const QString& lentOn,
              const QString& returnedAt, int renewals = 0)
{
    desk.exec(pathOf(desk, book),
              QStringLiteral("INSERT INTO borvik_loans (number, title, member_number, member_name, contact, lent_on, "
                             "due_on, returned_at, renewals) VALUES ('%1', '%2', 'M1', '张三', '138', '%3', '%3', "
                             "%4, %5)")
                  .arg(number, title, lentOn,
                       returnedAt.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(returnedAt))
                  .arg(renewals));
}

// Midnight in the form the files keep: 1 February 2026 becomes "2026-02-01 00:00:00", which the
// CSV then shows as the day alone.
QString stored(const QDate& day)
{
    return day.toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
}

} // namespace

class HistoryCsvCheck : public QObject {
    Q_OBJECT

private slots:
    void csvOfEachView_data()
    {
        // The command counts from the real today: the months from it.
        const QDate today = QDate::currentDate();
        const QDate thisMonth(today.year(), today.month(), 1);
        const auto month = [&](int back) { return thisMonth.addMonths(-back).toString(QStringLiteral("yyyy-MM")); };

        QTest::addColumn<QString>("view");
        QTest::addColumn<QByteArray>("expected");
        // Both files in one list, the latest lending first. B1 is still out, so its return is
        // empty; midnight loses its time while 09:30:00 stays; the comma in C1's title puts quotes
        // around it.
        QTest::newRow("history")
            << QStringLiteral("history")
            << QByteArray("\xEF\xBB\xBF"
                          "类别,编号,名称,会员号,借用人,联系方式,借用日期,归还日期,实际归还,续借次数\r\n"
                          "图书,B1,红楼梦,M1,张三,138,2026-02-01,2026-02-01,,0\r\n"
                          "光盘,C1,\"天鹅湖, 第二版\",M1,张三,138,2026-01-05 09:30:00,2026-01-05 09:30:00,"
                          "2026-01-20 16:05:10,2\r\n"
                          "光盘,C2,卡门,M1,张三,138,2025-12-30,2025-12-30,2026-01-02 10:00:00,0\r\n");
        // A quote inside a field is doubled and the whole field quoted. The book deleted on 2
        // March precedes the CD of 1 March.
        QTest::newRow("deleted") << QStringLiteral("deleted")
                                 << QByteArray("\xEF\xBB\xBF"
                                               "类别,编号,名称,删除时间\r\n"
                                               "图书,B9,\"旧书 \"\"一\"\"\",2026-03-02 08:00:00\r\n"
                                               "光盘,C9,旧盘,2026-03-01 18:30:00\r\n");
        // Twelve lines, oldest first: the month eleven back with one CD, ten months of zeros, then
        // this month with a CD and a book lent to two members.
        QTest::newRow("months") << QStringLiteral("months")
                                << (QByteArray("\xEF\xBB\xBF月份,光盘借出,图书借出,借用人数\r\n") + month(11).toUtf8() +
                                    ",1,0,1\r\n" +
                                    [&] {
                                        QByteArray lines;
                                        for (int back = 10; back >= 1; --back)
                                            lines += month(back).toUtf8() + ",0,0,0\r\n";
                                        return lines;
                                    }() +
                                    month(0).toUtf8() + ",1,1,2\r\n");
        // C1 counts 2 because the loan written as c1 is added to it, under the newer title. C2 and
        // B1 tie at one, and the CD comes first although the book was lent later. C3, never lent,
        // ends the list with 0 and no date.
        QTest::newRow("items") << QStringLiteral("items")
                               << QByteArray("\xEF\xBB\xBF"
                                             "类别,编号,名称,借出次数,最近借出\r\n"
                                             "光盘,C1,\"天鹅湖, 第二版\",2,2026-01-05 09:30:00\r\n"
                                             "光盘,C2,卡门,1,2025-12-30\r\n"
                                             "图书,B1,红楼梦,1,2026-02-01\r\n"
                                             "光盘,C3,四季,0,\r\n");
    }

    void csvOfEachView()
    {
        QFETCH(QString, view);
        QFETCH(QByteArray, expected);
        ReportDesk report;
        TestDesk& desk = report.desk();
        // The months shown move with the real day, so these loans are placed relative to it; the
        // other views take fixed dates.
        if (view == QLatin1String("months")) {
            // One loan eleven months back, two this month (a CD and a book, two members), one
            // twelve months back (before the first month shown).
            const QDate today = QDate::currentDate();
            const QDate first(today.year(), today.month(), 1);
            // Midnight on the first day of the oldest month shown must still count. The fixed
            // return time plays no part in the expected numbers.
            pastLoan(desk, false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), stored(first.addMonths(-11)),
                     QStringLiteral("2026-01-01 00:00:00"));
            // The 28th of the month twelve back, a day no month lacks. Run in March 2026 it is 28
            // March 2025, which must not be added to March 2026.
            pastLoan(desk, false, QStringLiteral("C1"), QStringLiteral("天鹅湖"),
                     stored(first.addMonths(-12).addDays(27)), QStringLiteral("2026-01-01 00:00:00"));
            pastLoan(desk, false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), stored(first), QString());
            // Not written by pastLoan, which lends to M1 only: this month's two borrowers need an
            // M2.
            desk.exec(desk.bookPath(),
                      QStringLiteral("INSERT INTO borvik_loans (number, member_number, lent_on) VALUES "
                                     "('B1', 'M2', '%1')")
                          .arg(stored(today)));
        } else {
            desk.insertCd(QStringLiteral("C1"), QStringLiteral("天鹅湖, 第二版"));
            desk.insertCd(QStringLiteral("C2"), QStringLiteral("卡门"));
            desk.insertCd(QStringLiteral("C3"), QStringLiteral("四季"));
            desk.insertBook(QStringLiteral("B1"), QStringLiteral("红楼梦"));
            pastLoan(desk, false, QStringLiteral("C1"), QStringLiteral("天鹅湖, 第二版"),
                     QStringLiteral("2026-01-05 09:30:00"), QStringLiteral("2026-01-20 16:05:10"), 2);
            pastLoan(desk, false, QStringLiteral("c1"), QStringLiteral("天鹅湖"), QStringLiteral("2025-06-01 00:00:00"),
                     QStringLiteral("2025-06-02 00:00:00"));
            pastLoan(desk, false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("2025-12-30 00:00:00"),
                     QStringLiteral("2026-01-02 10:00:00"));
            pastLoan(desk, true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("2026-02-01 00:00:00"),
                     QString());
            desk.insertCd(QStringLiteral("C9"), QStringLiteral("旧盘"));
            desk.insertBook(QStringLiteral("B9"), QStringLiteral("旧书 \"一\""));
            // The DELETE itself leaves a row in borvik_deleted, and the UPDATE then gives it a
            // fixed time. It has no WHERE, so this must stay the file's only deletion.
            desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM 光盘管理 WHERE 光盘编号 = 'C9'; UPDATE borvik_deleted "
                                                    "SET deleted_at = '2026-03-01 18:30:00'"));
            desk.exec(desk.bookPath(),
                      QStringLiteral("DELETE FROM 图书 WHERE 图书编号 = 'B9'; UPDATE borvik_deleted SET "
                                     "deleted_at = '2026-03-02 08:00:00'"));
            // The c1 loan serves the items view and would be a fourth line in the history. The
            // match minds upper and lower case, so C1's own loan stays.
            if (view == QLatin1String("history"))
                desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM borvik_loans WHERE number = 'c1'"));
        }
        const QString out = desk.directory() + QStringLiteral("/out.csv");
        const Run run = runReport(
            {QStringLiteral("--dir"), desk.directory(), QStringLiteral("--csv"), out, QStringLiteral("--view"), view});
        // Compared before the exit code, so that a failing run shows the command's own message.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), expected);
    }
};

BORVIK_TEST(HistoryCsvCheck)
#include "historycsvcheck.moc"
