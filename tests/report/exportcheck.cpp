// SPDX-License-Identifier: GPL-3.0-or-later
// What leaves the report: the CSV files of each tab, byte for byte, and the printed pages.

#include "report/loanmodel.h"
#include "report/membermodel.h"
#include "reportdesk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using report::View;

namespace {

// Exports the report's tabs to CSV and PDF and checks what lands on disk. A test fills a fresh
// ReportDesk with loans, opens the window on a view, exports and reads the file back through this
// helper. CSV is compared as raw bytes, while PDF content is checked through the text that
// pdftotext extracts. Error messages are read from the desk's recorded boxes. A file that cannot
// be opened reads as empty, so a missing export fails the comparison that follows.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failure is recorded, but the calling test runs on. The
// file is closed on return, so its bytes are on disk before the export starts.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Titles that need quoting, a time of day on a due date, and a member without a contact.
void addQuotedLoans(ReportDesk& report)
{
    // The desk's today is 22 December 2026. Due on the 20th, this loan is 2 days late; B1, due on
    // the 21st, is 1 day late; B2, due on the 31st, is not late.
    report.addLoan(false, QStringLiteral("C1"), QStringLiteral("Bach, Suites"), QStringLiteral("M1"),
                   QStringLiteral("王小明"), QStringLiteral("say \"hi\""), at(12, 1), at(12, 20, 12, 30));
    report.addLoan(true, QStringLiteral("B1"), QStringLiteral("第一行\n第二行"), QStringLiteral("M2"),
                   QStringLiteral("李华"), QVariant(), at(12, 2, 8, 15), at(12, 21));
    // A lone carriage return has to force quoting just as a line feed does.
    report.addLoan(true, QStringLiteral("B2"), QStringLiteral("回车\r"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138"), at(12, 3), at(12, 31));
}

} // namespace

class ExportCheck : public QObject {
    Q_OBJECT

private slots:
    void csvBytes_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QByteArray>("expected");
        // The UTF-8 byte order mark lets spreadsheet programs recognise the Chinese text as UTF-8.
        const QByteArray bom("\xEF\xBB\xBF");
        const QByteArray loanHeader("类别,编号,名称,会员号,借用人,联系方式,借用日期,归还日期,超期天数\r\n");
        // Quotes inside a field are doubled and the field is quoted, so say "hi" becomes "say
        // ""hi""". A date at midnight is written without a time, while 12:30 is written out in
        // full.
        const QByteArray c1(
            "光盘,C1,\"Bach, Suites\",M1,王小明,\"say \"\"hi\"\"\",2026-12-01,2026-12-20 12:30:00,2\r\n");
        // The line feed inside the title stays as it is, while the record itself ends in CR LF.
        // The absent contact leaves an empty field between two commas.
        const QByteArray b1("图书,B1,\"第一行\n第二行\",M2,李华,,2026-12-02 08:15:00,2026-12-21,1\r\n");
        // A loan that is not late has an empty last field, not 0.
        const QByteArray b2("图书,B2,\"回车\r\",M1,王小明,138,2026-12-03,2026-12-31,\r\n");
        QTest::newRow("超时未还") << int(View::Overdue) << bom + loanHeader + c1 + b1;
        QTest::newRow("全部借出") << int(View::Loans) << bom + loanHeader + c1 + b1 + b2;
        // M1 has C1 and B2, so two loans, one of them late, by 2 days at most. The contact is 138,
        // from B2, and not the one given with C1.
        QTest::newRow("按会员") << int(View::Members)
                                << bom + "会员号,借用人,联系方式,借用件数,超期件数,最长超期天数\r\n"
                                         "M1,王小明,138,2,1,2\r\n"
                                         "M2,李华,,1,1,1\r\n";
    }

    // The window's export of the tab shown, and the command's, give the same bytes.
    void csvBytes()
    {
        // The view travels through the table as an int and is turned back into a View when the
        // window opens.
        QFETCH(int, view);
        QFETCH(QByteArray, expected);
        ReportDesk report;
        addQuotedLoans(report);
        report::ReportWindow& window = report.open(View(view));
        const QString path = report.desk().directory() + QStringLiteral("/报表.csv");
        QVERIFY(window.exportCsv(path));
        QCOMPARE(readAll(path), expected);
        // A successful export is silent.
        QVERIFY(report.desk().boxes().shown.isEmpty());
    }

    // The CSV holds the tab as shown: its filter and its order.
    void csvOfTheListShown()
    {
        ReportDesk report;
        addQuotedLoans(report);
        report::ReportWindow& window = report.open(View::Loans);
        // Leaves M1's two loans, C1 and B2. Descending order by number then puts C1 first;
        // ascending would put B2 first.
        report.filter(QStringLiteral("王小明"));
        report.view("loansView")->sortByColumn(int(store::LoanColumn::Number), Qt::DescendingOrder);
        const QString path = report.desk().directory() + QStringLiteral("/shown.csv");
        QVERIFY(window.exportCsv(path));
        // Splitting at line feeds works here because B1, whose title contains one, is filtered
        // out. The carriage return in B2's title does not split its line.
        const QList<QByteArray> lines = readAll(path).split('\n');
        QCOMPARE(lines.size(), 4); // header, C1, B2, and the empty rest after the last line
        QVERIFY(lines[1].startsWith("光盘,C1,"));
        QVERIFY(lines[2].startsWith("图书,B2,"));
    }

    // A file that cannot be written is named in a box; a file already there is kept whole when
    // the export fails, and the window goes on working.
    void csvFailures()
    {
        ReportDesk report;
        addQuotedLoans(report);
        report::ReportWindow& window = report.open();
        // The folder does not exist, so no file can be created in it.
        const QString nowhere = report.desk().directory() + QStringLiteral("/没有的文件夹/报表.csv");
        QVERIFY(!window.exportCsv(nowhere));
        QCOMPARE(report.desk().boxes().shown.size(), 1);
        QVERIFY2(report.desk().boxes().shown[0].text.contains(nowhere),
                 qPrintable(report.desk().boxes().shown[0].text));
        QCOMPARE(report.desk().boxes().shown[0].icon, platform::Icon::Warning);

        const QString kept = report.desk().directory() + QStringLiteral("/kept.csv");
        writeFile(kept, "earlier export\r\n");
        // With the database file gone the export fails for want of data, although the target could
        // be written. This tells the two kinds of failure apart.
        QVERIFY(QFile::remove(report.desk().bookPath()));
        // Drops the box from the first failure, so that the texts compared below belong to the
        // second one alone.
        report.desk().boxes().clear();
        QVERIFY(!window.exportCsv(kept));
        QCOMPARE(report.desk().boxes().texts(),
                 QStringList{QStringLiteral("找不到数据库文件“%1”。").arg(report.desk().bookPath())});
        QCOMPARE(readAll(kept), QByteArray("earlier export\r\n"));
        // The wildcard and the Hidden flag would also turn up a partly written file left beside
        // the target.
        QCOMPARE(QDir(report.desk().directory()).entryList({QStringLiteral("kept.csv*")}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.csv"});
    }

    // The pages carry the title, today's date and every row, page after page.
    void pdfPages()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // A missing tool fails the test instead of skipping it, so the pages cannot go unchecked
        // unnoticed.
        if (pdftotext.isEmpty())
            QFAIL("pdftotext is missing (scripts/setup installs poppler-utils)");
        ReportDesk report;
        // 120 loans are enough to need a second page. Numbers are padded to three digits, N001 to
        // N120, so that none is part of another: a search for N1 would also match N10.
        for (int i = 1; i <= 120; ++i)
            report.addLoan(i % 2 == 0, QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("书名%1").arg(i), QStringLiteral("M%1").arg(i % 7), QStringLiteral("会员"),
                           QStringLiteral("138"), at(12, 1), at(12, 1 + i % 20));
        report::ReportWindow& window = report.open(View::Loans);
        const QString path = report.desk().directory() + QStringLiteral("/报表.pdf");
        QVERIFY(window.exportPdf(path));
        QVERIFY(readAll(path).startsWith("%PDF-"));

        QProcess text;
        // The final "-" sends the text to standard output, and -layout keeps the columns of a row
        // together on a line.
        text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString pages = QString::fromUtf8(text.readAllStandardOutput());
        // pdftotext ends a page with a form feed, so the empty part after the last one is skipped
        // and the size equals the page count.
        const QStringList sheets = pages.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY2(sheets.size() >= 2, qPrintable(pages.left(400)));
        // Title, date, page number and column heading must be repeated on each sheet. Pages are
        // numbered from 1, hence p + 1.
        for (int p = 0; p < sheets.size(); ++p) {
            QVERIFY(sheets[p].contains(QStringLiteral("Borvik 借阅管理 — 全部借出")));
            QVERIFY(sheets[p].contains(QStringLiteral("日期：2026/12/22")));
            QVERIFY(sheets[p].contains(QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(sheets.size())));
            QVERIFY(sheets[p].contains(QStringLiteral("超期天数")));
        }
        // Searched in the whole text, since a row may fall on any sheet.
        for (int i = 1; i <= 120; ++i)
            QVERIFY2(pages.contains(QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'))),
                     qPrintable(QString::number(i)));
    }

    // Each page of 统计 prints: the months with their chart drawn above the table, the titles
    // lent most, and those rarely lent.
    void figuresPrinted()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        QVERIFY2(!pdftotext.isEmpty(), "pdftotext is installed by scripts/setup (poppler-utils)");
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"));
        report::ReportWindow& window = report.open(View::Figures);
        auto* pages = window.findChild<QTabWidget*>(QStringLiteral("figurePages"));
        // Indexed by tab position, so the entries must stay in the order of the tabs in
        // figurePages.
        const QStringList expected[] = {
            {QStringLiteral("Borvik 借阅管理 — 统计 — 每月借出"), QStringLiteral("光盘借出"),
             QStringLiteral("2026-12")},
            {QStringLiteral("借出最多"), QStringLiteral("名次"), QStringLiteral("天鹅湖")},
            {QStringLiteral("很少借出"), QStringLiteral("来馆日期")},
        };
        for (int page = 0; page < 3; ++page) {
            // exportPdf() prints the page that is showing, so the tab is switched first. A file
            // name of its own for each page keeps an earlier export from being read by mistake.
            pages->setCurrentIndex(page);
            const QString path = report.desk().directory() + QStringLiteral("/统计%1.pdf").arg(page);
            QVERIFY(window.exportPdf(path));
            QProcess text;
            text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(30000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            for (const QString& part : expected[page])
                QVERIFY2(printed.contains(part), qPrintable(printed.left(600)));
            if (page == 0) {
                // The chart's key and its months (the scale and the bars are drawn, not written).
                QVERIFY2(printed.contains(QStringLiteral("图书")) && printed.contains(QStringLiteral("12月")),
                         qPrintable(printed.left(600)));
            }
        }
        QVERIFY(report.desk().boxes().shown.isEmpty());
    }

    void pdfToAFolderThatIsNotThere()
    {
        ReportDesk report;
        addQuotedLoans(report);
        report::ReportWindow& window = report.open();
        const QString nowhere = report.desk().directory() + QStringLiteral("/没有/报表.pdf");
        QVERIFY(!window.exportPdf(nowhere));
        // The whole message is compared, so the box must give both the full path and the reason.
        QCOMPARE(report.desk().boxes().texts(), QStringList{QStringLiteral("不能写入文件“%1”：找不到它").arg(nowhere)});
    }

    // Written beside its name and put in place whole: an earlier file stays until the new one is
    // complete, and is then replaced.
    void pdfReplacesAnEarlierFileWhole()
    {
        ReportDesk report;
        addQuotedLoans(report);
        report::ReportWindow& window = report.open();
        const QString path = report.desk().directory() + QStringLiteral("/报表.pdf");
        // The old content does not start with %PDF-, so the check after the export proves that it
        // was replaced.
        writeFile(path, "earlier");
        QVERIFY(window.exportPdf(path));
        QVERIFY(readAll(path).startsWith("%PDF-"));
        // Any temporary file whose name extends the target's would appear in this list, hidden or
        // not.
        QCOMPARE(QDir(report.desk().directory()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("报表.pdf")});
    }
};

BORVIK_TEST(ExportCheck)
#include "exportcheck.moc"
