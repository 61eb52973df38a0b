// SPDX-License-Identifier: GPL-3.0-or-later
// Notices on paper, read back from the PDF with pdftotext: one member a page in member order,
// each with their loans, days overdue, reminder and ready holds; a member whose loans do not fit
// goes on over the next page with the name repeated; the file appears only whole.

#include "report/csv.h"
#include "report/notices.h"
#include "reportdesk.h"
#include "store/dates.h"
#include "store/holds.h"
#include "store/paths.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

// The text of each page of a PDF.
QStringList pdfPages(const QString& path)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        qFatal("pdftotext is missing (scripts/setup installs poppler-utils)");
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!text.waitForFinished() || text.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(path));
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// M1 two overdue loans and a hold that is ready; M2 one overdue loan; M3 nothing overdue; M4
// 55 overdue books.
void addMembers(ReportDesk& report)
{
    report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                   QStringLiteral("王小明"), QStringLiteral("138 0000"), at(12, 1), at(12, 15));
    report.addLoan(true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138 0000"), at(12, 1), at(12, 20));
    report.addLoan(false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("M2"), QStringLiteral("李华"),
                   QVariant(), at(12, 5), at(12, 19));
    report.addLoan(false, QStringLiteral("C3"), QStringLiteral("茶花女"), QStringLiteral("M3"), QStringLiteral("赵六"),
                   QStringLiteral("139"), at(12, 10), at(12, 30));
    for (int i = 1; i <= 55; ++i)
        report.addLoan(true, QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("丛书第%1卷").arg(i),
                       QStringLiteral("M4"), QStringLiteral("钱七"), QStringLiteral("135"), at(11, 1), at(11, 30));
    report.desk().insertCd(QStringLiteral("C9"), QStringLiteral("费加罗的婚礼"));
    store::HoldStore(store::cdDatabasePath(), store::bookDatabasePath(), store::HoldStore::Access::ReadWrite)
        .add({false, QStringLiteral("C9"), QStringLiteral("M1"), QStringLiteral("王小明"), QStringLiteral("138 0000")},
             QDate(2026, 12, 20));
}

report::NoticeSettings settingsOf(QPageSize::PageSizeId paper)
{
    report::NoticeSettings settings;
    settings.club = QStringLiteral("维拉马拉音乐俱乐部");
    settings.address = QStringLiteral("幸福路 8 号\n邮编 100000");
    settings.reminderTemplate = QStringLiteral("{姓名}您好：请在下次聚会时归还。");
    settings.paper = paper;
    return settings;
}

void writeNotices(const QString& path, QPageSize::PageSizeId paper, const QDate& today = QDate(2026, 12, 22))
{
    store::LoanReader reader(store::cdDatabasePath(), store::bookDatabasePath());
    reader.setToday(today);
    store::HoldStore holds(store::cdDatabasePath(), store::bookDatabasePath(), store::HoldStore::Access::ReadOnly);
    const report::NoticeSettings settings = settingsOf(paper);
    report::writeNoticesPdf(
        path, report::notices(reader, &holds, report::membersWithOverdueLoans(reader), settings.reminderTemplate),
        settings, reader.today());
    store::Connection::setReadOnly(false);
}

} // namespace

class NoticeCheck : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { store::Connection::setReadOnly(false); }

    void onePagePerMemberInOrder_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("longPages");
        QTest::newRow("A4") << int(QPageSize::A4) << 2;
        QTest::newRow("A5") << int(QPageSize::A5) << 3;
    }
    void onePagePerMemberInOrder()
    {
        QFETCH(int, paper);
        QFETCH(int, longPages);
        ReportDesk report;
        addMembers(report);
        const QString path = report.desk().directory() + QStringLiteral("/通知单.pdf");
        writeNotices(path, QPageSize::PageSizeId(paper));
        const QStringList pages = pdfPages(path);
        if (qEnvironmentVariableIsSet("NOTICE_KEEP"))
            QFile::copy(path, QStringLiteral("/tmp/notices-%1.pdf").arg(paper));
        QCOMPARE(pages.size(), 2 + longPages);

        // M1: the club, the date, the member, both loans with their days, the reminder, the hold.
        const QString first = pages[0];
        for (const QString& text :
             {QStringLiteral("维拉马拉音乐俱乐部"), QStringLiteral("幸福路 8 号"), QStringLiteral("邮编 100000"),
              QStringLiteral("2026/12/22"), QStringLiteral("王小明（会员号：M1）"), QStringLiteral("138 0000"),
              QStringLiteral("天鹅湖"), QStringLiteral("红楼梦"), QStringLiteral("王小明您好：请在下次聚会时归还。"),
              QStringLiteral("费加罗的婚礼"), QStringLiteral("第 1 页，共 1 页")})
            QVERIFY2(first.contains(text), qPrintable(text + QStringLiteral(" not on\n") + first));
        const auto line = [](const QString& page, const QString& number) {
            for (const QString& row : page.split(QLatin1Char('\n')))
                if (row.contains(number))
                    return row.simplified();
            return QString();
        };
        QVERIFY2(line(first, QStringLiteral("C1")).endsWith(QStringLiteral("2026/12/15 7")), qPrintable(first));
        QVERIFY2(line(first, QStringLiteral("B1")).endsWith(QStringLiteral("2026/12/20 2")), qPrintable(first));
        QVERIFY(!first.contains(QStringLiteral("李华")));

        QVERIFY(pages[1].contains(QStringLiteral("李华（会员号：M2）")));
        QVERIFY(!pages[1].contains(QStringLiteral("费加罗的婚礼")));
        // M3 has nothing overdue: no notice.
        QVERIFY(!pages.join(QString()).contains(QStringLiteral("赵六")));

        // M4 over its pages, the name on each, every book once, in the report's order.
        QString loans;
        for (int p = 2; p < pages.size(); ++p) {
            QVERIFY2(pages[p].contains(QStringLiteral("钱七（会员号：M4）")), qPrintable(pages[p]));
            QVERIFY(pages[p].contains(QStringLiteral("第 %1 页，共 %2 页").arg(p - 1).arg(longPages)));
            QCOMPARE(pages[p].contains(QStringLiteral("（续）")), p > 2);
            loans += pages[p];
        }
        int from = 0;
        for (int i = 1; i <= 55; ++i) {
            const QString number = QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'));
            const int at = int(loans.indexOf(number));
            QVERIFY2(at > from, qPrintable(number));
            QCOMPARE(loans.count(number), 1);
            from = at;
            QVERIFY(line(loans, number).endsWith(QStringLiteral("2026/11/30 22")));
        }
    }

    void onlyTheTitleGivesWay_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("A4") << int(QPageSize::A4);
        QTest::newRow("A5") << int(QPageSize::A5);
    }
    void onlyTheTitleGivesWay()
    {
        // A long title beside dates with their times: on A5 the title is cut, never the kind, the
        // number, a date or the days.
        QFETCH(int, paper);
        ReportDesk report;
        report.addLoan(true, QStringLiteral("TS-0005"), QStringLiteral("The Little Prince and Other Stories"),
                       QStringLiteral("M1"), QStringLiteral("张伟"), QStringLiteral("021-6543 2109"), at(12, 16, 9, 30),
                       at(12, 18, 12, 0));
        const QString path = report.desk().directory() + QStringLiteral("/通知单.pdf");
        writeNotices(path, QPageSize::PageSizeId(paper));
        const QStringList pages = pdfPages(path);
        QCOMPARE(pages.size(), 1);
        QString row;
        for (const QString& line : pages[0].split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("TS-0005")) && !line.contains(QStringLiteral("《")))
                row = line.simplified();
        QVERIFY2(row.startsWith(QStringLiteral("图书 TS-0005 The Little")), qPrintable(pages[0]));
        QVERIFY2(row.endsWith(QStringLiteral("2026/12/16 09:30 2026/12/18 12:00 4")), qPrintable(pages[0]));
        QVERIFY2(pages[0].contains(QStringLiteral("超期天数")), qPrintable(pages[0]));
    }

    void pdfCommand()
    {
        // The command writes what the window writes, for every member with an overdue loan, with
        // the club's name from the report's settings.
        ReportDesk report;
        addMembers(report);
        // The report's own settings, in the home the tests give every program they start.
        QSettings settings(QStringLiteral("Borvik"), QStringLiteral("borvik-report"));
        settingsOf(QPageSize::A5).write(settings);
        settings.setValue(QStringLiteral("reminder/template"), settingsOf(QPageSize::A5).reminderTemplate);
        settings.sync();
        const QString byWindow = report.desk().directory() + QStringLiteral("/窗口.pdf");
        // The command counts the days to the system's today.
        writeNotices(byWindow, QPageSize::A5, QDate::currentDate());
        const QString byCommand = report.desk().directory() + QStringLiteral("/命令.pdf");
        const Run run =
            runReport({QStringLiteral("--dir"), report.desk().directory(), QStringLiteral("--pdf"), byCommand});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
        QCOMPARE(pdfPages(byCommand), pdfPages(byWindow));
        // A4 asked for: fewer pages.
        QCOMPARE(runReport({QStringLiteral("--dir"), report.desk().directory(), QStringLiteral("--pdf"), byCommand,
                            QStringLiteral("--paper"), QStringLiteral("a4"), QStringLiteral("--view"),
                            QStringLiteral("notices")})
                     .exitCode,
                 0);
        QCOMPARE(pdfPages(byCommand).size(), pdfPages(byWindow).size() - 1);

        // A file that cannot be written: status 1, the file named, nothing there.
        const QString nowhere = report.desk().directory() + QStringLiteral("/没有/通知单.pdf");
        const Run failed =
            runReport({QStringLiteral("--dir"), report.desk().directory(), QStringLiteral("--pdf"), nowhere});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.startsWith(QStringLiteral("borvik-report: 不能写入文件“%1”").arg(nowhere)),
                 qPrintable(failed.err));
        QVERIFY(!QFile::exists(nowhere));
    }

    void pdfAppearsOnlyWhole()
    {
        ReportDesk report;
        addMembers(report);
        const QString path = report.desk().directory() + QStringLiteral("/通知单.pdf");
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        // A folder that is not there: nothing made, and the message names the file.
        const QString nowhere = report.desk().directory() + QStringLiteral("/没有/通知单.pdf");
        try {
            report::writeNoticesPdf(nowhere, {}, settingsOf(QPageSize::A4), QDate(2026, 12, 22));
            QFAIL("written");
        } catch (const report::FileError& error) {
            QVERIFY2(error.description().contains(nowhere), qPrintable(error.description()));
        }
        QVERIFY(!QFile::exists(nowhere));
        // An earlier file there is replaced whole.
        writeNotices(path, QPageSize::A4);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QVERIFY(earlier.readAll().startsWith("%PDF-"));
        QCOMPARE(pdfPages(path).size(), 4);
    }
};

BORVIK_TEST(NoticeCheck)
#include "noticecheck.moc"
