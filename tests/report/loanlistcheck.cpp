// SPDX-License-Identifier: GPL-3.0-or-later
// The report's lists as the operator sees them: which loans each tab holds, their days
// overdue, their order, every column's sort and the filter.

#include "report/loanmodel.h"
#include "report/membermodel.h"
#include "reportdesk.h"
#include "store/loans.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

using report::View;
using store::LoanColumn;

namespace {
// A loan is named by its number in nearly every expected list, so this is the column the tests
// read most. The casts are needed because Qt's models, headers and sorting take plain int columns.
constexpr int kNumber = int(LoanColumn::Number);
constexpr int kDays = int(LoanColumn::DaysOverdue);
} // namespace

// The tests build loans in a new ReportDesk, open the report window on them and compare the
// models' text with literal lists, so what a row says and where it stands are checked together. Qt
// Test runs the private slots; one named like a test plus _data runs first and supplies its rows,
// and its column names and types must match the QFETCH lines of that test. Loans are added before
// open(); the test that changes one later calls refresh(). The last test opens no window and asks
// store::LoanReader directly.
class LoanListCheck : public QObject {
    Q_OBJECT

private slots:
    // Today is 2026-12-22 (09:30): overdue means due before 2026-12-22 00:00.
    void loanCases_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QVariant>("member");
        QTest::addColumn<QVariant>("due");
        QTest::addColumn<QVariant>("flag");
        // Whether the loan belongs in the Loans and Members lists. It is separate from the days
        // because a loan can be lent without being overdue.
        QTest::addColumn<bool>("lent");
        QTest::addColumn<QString>("days"); // empty: not overdue
        // Text of the due cell: the date alone for midnight, hours and minutes added for any other
        // time, and the raw text where it cannot be read as a date.
        QTest::addColumn<QString>("dueShown");

        // A null QVariant and an empty string mean different things here: without a member the
        // loan counts as not lent, while an empty member number still counts as lent.
        const QVariant member = QStringLiteral("M1001");
        const QVariant none;
        struct Case {
            const char* name;
            QVariant member;
            QVariant due;
            QVariant flag;
            bool lent;
            const char* days;
            const char* dueShown;
        };
        // Days are calendar days, not spans of 24 hours: due 12-21 at 12:00 is only 21.5 hours
        // before 09:30 today, yet counts as 1. The flag must have no effect: flagged 是 with a due
        // date of 12-30 is not overdue, flagged 否 with 12-20 is overdue by 2.
        const Case cases[] = {
            {"due yesterday at 12:00", member, at(12, 21, 12), none, true, "1", "2026/12/21 12:00"},
            {"due ten days ago", member, at(12, 12), none, true, "10", "2026/12/12"},
            {"due today at midnight", member, at(12, 22), none, true, "", "2026/12/22"},
            {"due today at 23:59", member, at(12, 22, 23, 59), none, true, "", "2026/12/22 23:59"},
            {"due later", member, at(12, 30), none, true, "", "2026/12/30"},
            {"not lent, dates left", none, at(12, 1), none, false, "", ""},
            {"empty member number", QStringLiteral(""), at(12, 19), none, true, "3", "2026/12/19"},
            {"flagged overdue, due later", member, at(12, 30), QStringLiteral("是"), true, "", "2026/12/30"},
            {"flagged not overdue, due past", member, at(12, 20), QStringLiteral("否"), true, "2", "2026/12/20"},
            {"due typed in the locale's form", member, QStringLiteral("2026/12/20"), none, true, "2", "2026/12/20"},
            {"due that is no date", member, QStringLiteral("下周"), none, true, "", "下周"},
            {"lent without a due date", member, none, none, true, "", ""},
            {"due a year ago", member, QDateTime(QDate(2025, 12, 22), QTime(0, 0)), none, true, "365", "2025/12/22"},
        };
        // Every case runs once as a CD and once as a book, 26 rows from 13 cases. The prefix keeps
        // the row names distinct and tells which kind failed.
        for (bool book : {false, true}) {
            for (const Case& c : cases)
                QTest::addRow("%s: %s", book ? "book" : "CD", c.name)
                    << book << c.member << c.due << c.flag << c.lent << QString::fromUtf8(c.days)
                    << QString::fromUtf8(c.dueShown);
        }
    }

    void loanCases()
    {
        QFETCH(bool, book);
        QFETCH(QVariant, member);
        QFETCH(QVariant, due);
        QFETCH(QVariant, flag);
        QFETCH(bool, lent);
        QFETCH(QString, days);
        QFETCH(QString, dueShown);

        ReportDesk report;
        // A neighbour that is never lent, so that a mix-up of records shows.
        report.addLoan(!book, QStringLiteral("N1"), QStringLiteral("邻居"), QVariant(), QVariant(), QVariant(),
                       QVariant(), QVariant());
        // Name, contact and lending date go null together with the member, so the case that is not
        // lent keeps nothing but its due date. The test is isValid(), not emptiness, so the empty
        // member number still gets a name, a contact and a lending date.
        const QVariant name = member.isValid() ? QVariant(QStringLiteral("王小明")) : QVariant();
        const QVariant contact = member.isValid() ? QVariant(QStringLiteral("138 0013 4521")) : QVariant();
        report.addLoan(book, QStringLiteral("X1"), QStringLiteral("测试"), member, name, contact,
                       member.isValid() ? QVariant(at(12, 1)) : QVariant(), due, flag);
        report::ReportWindow& window = report.open();
        // The days column serves twice: as the text of the cell and, by being empty or not, as the
        // expectation whether the loan is in the overdue list at all.
        const bool overdue = !days.isEmpty();

        const QString kind = book ? QStringLiteral("图书") : QStringLiteral("光盘");
        // Cells in column order, joined with the same separator as the text from rows(). The fixed
        // borrower cells fit lent loans only; for the case that is not lent this string is built
        // but never compared, as both lists must be empty.
        const QString row = QStringList{kind,
                                        QStringLiteral("X1"),
                                        QStringLiteral("测试"),
                                        member.toString(),
                                        QStringLiteral("王小明"),
                                        QStringLiteral("138 0013 4521"),
                                        QStringLiteral("2026/12/1"),
                                        dueShown,
                                        days}
                                .join(QLatin1Char('|'));
        // Read before any showView(), so this also requires the window to open with the overdue
        // list filled. The other two lists are shown first and read afterwards.
        QCOMPARE(ReportDesk::rows(window.loanModel(View::Overdue)), overdue ? QStringList{row} : QStringList{});
        window.showView(View::Loans);
        QCOMPARE(ReportDesk::rows(window.loanModel(View::Loans)), lent ? QStringList{row} : QStringList{});
        window.showView(View::Members);
        // With a single loan the borrower has 1 lent, 1 or 0 overdue, and a longest delay equal to
        // that loan's own days. The last cell is blank, not 0, when nothing is overdue.
        const QString memberRow = QStringList{member.toString(),
                                              QStringLiteral("王小明"),
                                              QStringLiteral("138 0013 4521"),
                                              QStringLiteral("1"),
                                              overdue ? QStringLiteral("1") : QStringLiteral("0"),
                                              days}
                                      .join(QLatin1Char('|'));
        QCOMPARE(ReportDesk::rows(window.memberModel()), lent ? QStringList{memberRow} : QStringList{});
    }

    // B0 is 5 days overdue and leads. cd009, CD010 and B1 tie at 3, although CD010 is due at
    // 18:00, so the hour must not break the tie. cd009 comes before CD010 only when letter case is
    // ignored, since a plain character comparison puts C before c.
    void defaultOrder()
    {
        ReportDesk report;
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("书一"), QStringLiteral("M1"), QStringLiteral("甲"),
                       QStringLiteral("1"), at(12, 1), at(12, 19));
        report.addLoan(false, QStringLiteral("C5"), QStringLiteral("盘五"), QStringLiteral("M1"), QStringLiteral("甲"),
                       QStringLiteral("1"), at(12, 1), at(12, 29));
        report.addLoan(false, QStringLiteral("CD010"), QStringLiteral("盘十"), QStringLiteral("M2"),
                       QStringLiteral("乙"), QStringLiteral("2"), at(12, 1), at(12, 19, 18));
        report.addLoan(true, QStringLiteral("B0"), QStringLiteral("书零"), QStringLiteral("M2"), QStringLiteral("乙"),
                       QStringLiteral("2"), at(12, 1), at(12, 17));
        report.addLoan(true, QStringLiteral("B9"), QStringLiteral("书九"), QStringLiteral("M3"), QStringLiteral("丙"),
                       QStringLiteral("3"), at(12, 1), at(12, 25));
        report.addLoan(false, QStringLiteral("cd009"), QStringLiteral("盘九"), QStringLiteral("M3"),
                       QStringLiteral("丙"), QStringLiteral("3"), at(12, 1), at(12, 19));
        report::ReportWindow& window = report.open();

        // Days overdue, most first; then CDs before books; then the number, letter case aside.
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), kNumber),
                 QStringList({"B0", "cd009", "CD010", "B1"}));
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), kDays), QStringList({"5", "3", "3", "3"}));
        window.showView(View::Loans);
        // The loans that are not overdue follow the overdue ones. C5 stands before B9 although it
        // is due later (12-29 against 12-25), so among them the kind decides and not the due date.
        QCOMPARE(ReportDesk::column(window.loanModel(View::Loans), kNumber),
                 QStringList({"B0", "cd009", "CD010", "B1", "C5", "B9"}));
        // The header must show the order the list opens with, although nobody has clicked it.
        QCOMPARE(report.view("loansView")->horizontalHeader()->sortIndicatorSection(), kDays);
        QCOMPARE(report.view("loansView")->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // Both directions are spelled out because one is not always the other reversed. By kind, C2
    // stands before c1 both ways: they tie as CDs, and the default order, 2 days overdue before
    // not overdue, is not turned round with the column.
    void sortsByEveryColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        // The three loans of sortsByEveryColumn; ties fall back to the default order.
        QTest::newRow("类别") << int(LoanColumn::Kind) << QStringList{"C2", "c1", "B1"}
                              << QStringList{"B1", "C2", "c1"};
        // c1 lies between B1 and C2, which holds only with letter case ignored. The member numbers
        // M1, m2, M3 and the contacts c1, C2, c3 are mixed in the same way for the same reason.
        QTest::newRow("编号") << int(LoanColumn::Number) << QStringList{"B1", "c1", "C2"}
                              << QStringList{"C2", "c1", "B1"};
        QTest::newRow("名称") << int(LoanColumn::Title) << QStringList{"B1", "C2", "c1"}
                              << QStringList{"c1", "C2", "B1"};
        QTest::newRow("会员号") << int(LoanColumn::MemberNumber) << QStringList{"c1", "B1", "C2"}
                                << QStringList{"C2", "B1", "c1"};
        // Names follow their code points: 丙 (U+4E19), 乙 (U+4E59), 甲 (U+7532). An order by
        // pronunciation would put 甲 before 乙 and fail here.
        QTest::newRow("借用人") << int(LoanColumn::MemberName) << QStringList{"c1", "C2", "B1"}
                                << QStringList{"B1", "C2", "c1"};
        QTest::newRow("联系方式") << int(LoanColumn::Contact) << QStringList{"C2", "B1", "c1"}
                                  << QStringList{"c1", "B1", "C2"};
        // Must sort as dates, not as the text shown: 12/1, 12/5, 12/10 gives c1, C2, B1, whereas
        // text order would put 2026/12/10 ahead of 2026/12/5.
        QTest::newRow("借用日期") << int(LoanColumn::LentOn) << QStringList{"c1", "C2", "B1"}
                                  << QStringList{"B1", "C2", "c1"};
        QTest::newRow("归还日期") << int(LoanColumn::DueOn) << QStringList{"B1", "C2", "c1"}
                                  << QStringList{"c1", "C2", "B1"};
        // Empty cells (not overdue) last either way.
        QTest::newRow("超期天数") << int(LoanColumn::DaysOverdue) << QStringList{"C2", "B1", "c1"}
                                  << QStringList{"B1", "C2", "c1"};
    }

    // Days overdue are 2 for C2, 7 for B1 and blank for c1. The three loans differ in every column
    // but the kind, so that is the one column where the fallback order shows.
    void sortsByEveryColumn()
    {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C2"), QStringLiteral("b-title"), QStringLiteral("M3"),
                       QStringLiteral("乙"), QStringLiteral("c1"), at(12, 5), at(12, 20));
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("A-title"), QStringLiteral("m2"),
                       QStringLiteral("甲"), QStringLiteral("C2"), at(12, 10), at(12, 15));
        report.addLoan(false, QStringLiteral("c1"), QStringLiteral("c-title"), QStringLiteral("M1"),
                       QStringLiteral("丙"), QStringLiteral("c3"), at(12, 1), at(12, 30));
        report::ReportWindow& window = report.open(View::Loans);
        QTableView* view = report.view("loansView");
        // The direction is given outright, so the result does not hang on the indicator's state.
        // The descending sort then starts from the ascending list, in the same window.
        view->sortByColumn(column, Qt::AscendingOrder);
        QCOMPARE(ReportDesk::column(window.loanModel(View::Loans), kNumber), ascending);
        view->sortByColumn(column, Qt::DescendingOrder);
        QCOMPARE(ReportDesk::column(window.loanModel(View::Loans), kNumber), descending);
    }

    // A click on a header sorts by that column, a second click the other way.
    void headerClickSorts()
    {
        ReportDesk report;
        // Added out of order, so a list left unsorted matches neither of the accepted results.
        for (const char* number : {"B2", "B3", "B1"})
            report.addLoan(true, QString::fromLatin1(number), QStringLiteral("书"), QStringLiteral("M1"));
        report::ReportWindow& window = report.open(View::Loans);
        QHeaderView* header = report.view("loansView")->horizontalHeader();
        // A point a few pixels inside the number column, in the coordinates of the header's
        // viewport, which is the widget that gets the click.
        const QPoint section(header->sectionViewportPosition(kNumber) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
        const QStringList first = ReportDesk::column(window.loanModel(View::Loans), kNumber);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
        const QStringList second = ReportDesk::column(window.loanModel(View::Loans), kNumber);
        // Which way the first click sorts is left open; the set accepts either. If the second
        // click changed nothing, the two equal lists would collapse into one entry and the
        // comparison would fail.
        QCOMPARE(QSet<QStringList>({first, second}),
                 QSet<QStringList>({QStringList{"B1", "B2", "B3"}, QStringList{"B3", "B2", "B1"}}));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("number, letter case aside") << QStringLiteral("cd-1") << QStringList{"CD-100"};
        QTest::newRow("title") << QStringLiteral("梁祝") << QStringList{"CD-100"};
        // The loan holds m2002, so this needs both a match on part of the number and letter case
        // ignored.
        QTest::newRow("member number") << QStringLiteral("M200") << QStringList{"TS-7"};
        QTest::newRow("member name") << QStringLiteral("李华") << QStringList{"TS-7"};
        QTest::newRow("spaces around") << QStringLiteral("  梁祝  ") << QStringList{"CD-100"};
        // In an SQL LIKE pattern % and _ are wildcards and would match all four loans. Taken
        // literally, % is only in the title of TS-7 and _ only in the number TS_8.
        QTest::newRow("percent as typed") << QStringLiteral("%") << QStringList{"TS-7"};
        QTest::newRow("underscore as typed") << QStringLiteral("_") << QStringList{"TS_8"};
        // A quote would end an SQL string literal, so the typed text has to arrive as data. It is
        // found in the borrower's name of X1 and in the title of TS_8; the whole statement in the
        // next row is found nowhere.
        QTest::newRow("quote") << QStringLiteral("'") << QStringList{"X1", "TS_8"};
        QTest::newRow("statement") << QStringLiteral("' OR 1=1 --") << QStringList{};
        // Every loan in the test has a contact starting with 139, so a single hit would show that
        // contacts are searched.
        QTest::newRow("contact is not looked at") << QStringLiteral("139") << QStringList{};
        // No text means no filter, and all loans come in default order: 12, 4 and 2 days overdue,
        // then TS_8, which is not overdue.
        QTest::newRow("nothing typed") << QString() << QStringList{"X1", "TS-7", "CD-100", "TS_8"};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        ReportDesk report;
        report.addLoan(false, QStringLiteral("CD-100"), QStringLiteral("梁祝"), QStringLiteral("M1001"),
                       QStringLiteral("王小明"), QStringLiteral("139 1"), at(12, 1), at(12, 20));
        report.addLoan(true, QStringLiteral("TS-7"), QStringLiteral("50% 折扣指南"), QStringLiteral("m2002"),
                       QStringLiteral("李华"), QStringLiteral("139 2"), at(12, 1), at(12, 18));
        report.addLoan(true, QStringLiteral("TS_8"), QStringLiteral("It's fine"), QStringLiteral("M3003"),
                       QStringLiteral("张伟"), QStringLiteral("139 3"), at(12, 1), at(12, 27));
        report.addLoan(false, QStringLiteral("X1"), QStringLiteral("abc"), QStringLiteral("M4"),
                       QStringLiteral("O'Brien"), QStringLiteral("139 4"), at(12, 1), at(12, 10));
        report::ReportWindow& window = report.open(View::Loans);
        report.filter(text);
        QCOMPARE(ReportDesk::column(window.loanModel(View::Loans), kNumber), numbers);
        // The tab shown next is read with the same filter.
        window.showView(View::Overdue);
        QStringList overdue = numbers;
        // TS_8, due 12-27, is the only one of the four not overdue. Removing it keeps the order of
        // the rest and does nothing where the filter had already dropped it.
        overdue.removeAll(QStringLiteral("TS_8"));
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), kNumber), overdue);
    }

    // Typing alone filters, shortly after the last key.
    void filterWithoutEnter()
    {
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M1"));
        report.addLoan(false, QStringLiteral("C2"), QStringLiteral("天鹅湖"), QStringLiteral("M2"));
        report::ReportWindow& window = report.open(View::Loans);
        typeText(window.findChild<QWidget*>(QStringLiteral("filterEdit")), QStringLiteral("天鹅"));
        // No Enter is sent, so the list changes only once the event loop has run for a while.
        // QTRY_COMPARE keeps processing events and compares again until it matches or times out; a
        // plain QCOMPARE could still see both loans.
        QTRY_COMPARE(ReportDesk::column(window.loanModel(View::Loans), kNumber), QStringList{"C2"});
    }

    // The keyboard reaches the tabs and the filter; Tab leaves a grid.
    void keyboard()
    {
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M1"));
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("活着"), QStringLiteral("M2"),
                       QStringLiteral("李华"));
        report::ReportWindow& window = report.open();
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks below would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The window opens on the overdue tab, so Ctrl+3 and then Ctrl+2 each have to make a real
        // change of tab.
        QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(window.currentView(), View::Members);
        QCOMPARE(window.memberModel()->rowCount(), 2);
        QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(window.currentView(), View::Loans);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QWidget* filter = window.findChild<QWidget*>(QStringLiteral("filterEdit"));
        QCOMPARE(QApplication::focusWidget(), filter);
        typeText(filter, QStringLiteral("李华"));
        // Enter has to apply the filter at once: the next line compares without waiting, unlike
        // filterWithoutEnter.
        pressEnter(filter);
        QCOMPARE(ReportDesk::column(window.loanModel(View::Loans), kNumber), QStringList{"B1"});

        QTableView* loans = report.view("loansView");
        loans->setFocus();
        // By default a QTableView uses Tab to step from cell to cell, which would hold the focus
        // in the grid. The check asks only that the focus leaves, not where it goes.
        QTest::keyClick(loans, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != loans);
    }

    // One member number given with two names: two borrowers, each with their own loans.
    void twoMembersOfOneNumber()
    {
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M7"),
                       QStringLiteral("王小明"), QStringLiteral("138"), at(12, 1), at(12, 12));
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("活着"), QStringLiteral("M7"),
                       QStringLiteral("王晓明"), QStringLiteral("139"), at(12, 1), at(12, 30));
        report.addLoan(true, QStringLiteral("B2"), QStringLiteral("围城"), QStringLiteral("M7"),
                       QStringLiteral("王小明"), QStringLiteral(""), at(12, 3), at(12, 20));
        report::ReportWindow& window = report.open(View::Members);
        // The contact of a member is the last one given (an empty one is no contact).
        QCOMPARE(ReportDesk::rows(window.memberModel()), QStringList({"M7|王小明|138|2|2|10", "M7|王晓明|139|1|0|"}));
        QTableView* members = report.view("membersView");
        // Choosing row 1 and then row 0 shows that the loans below follow the selection, with the
        // reminder text checked for the first choice. The loans of one borrower keep the default
        // order: C1 with 10 days before B2 with 2.
        members->selectRow(1);
        QCOMPARE(ReportDesk::column(window.memberLoanModel(), kNumber), QStringList{"B1"});
        QVERIFY(window.reminderTexts().startsWith(QStringLiteral("王晓明您好")));
        members->selectRow(0);
        QCOMPARE(ReportDesk::column(window.memberLoanModel(), kNumber), QStringList({"C1", "B2"}));
    }

    // A refresh lists the files as they are now.
    void refreshSeesAReturn()
    {
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M1"),
                       QStringLiteral("王小明"), QStringLiteral("138"), at(12, 1), at(12, 12));
        report.addLoan(false, QStringLiteral("C2"), QStringLiteral("天鹅湖"), QStringLiteral("M2"),
                       QStringLiteral("李华"), QStringLiteral("139"), at(12, 1), at(12, 13));
        report::ReportWindow& window = report.open();
        // Written straight to the CD file while the window is open, so the window learns of it
        // only through refresh(). Clearing the member number is what makes C1 count as not lent.
        report.desk().exec(
            report.desk().cdPath(),
            QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = NULL, 借用人姓名 = NULL, 借用人联系方式 = "
                           "NULL, 借用日期 = NULL, 归还日期 = NULL WHERE 光盘编号 = 'C1'"));
        window.refresh();
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), kNumber), QStringList{"C2"});
    }

    // The lists the tabs open with are made from one read of the loans; they must be exactly
    // what the statements of every other list give, ties and odd values included.
    void listsMadeFromOneReadAgreeWithTheStatements_data()
    {
        // For the two negative values the descending flag is ignored; it matters only for the
        // borrower lists.
        QTest::addColumn<int>("list"); // -1: every loan, -2: the overdue ones, else a borrower column
        QTest::addColumn<bool>("descending");
        QTest::newRow("every loan") << -1 << true;
        QTest::newRow("overdue loans") << -2 << true;
        // Indexed by the borrower column, so it needs an entry for every value below
        // kMemberColumnCount, in the same order. A column added there needs a name here too.
        const char* names[] = {"会员号", "姓名", "联系方式", "借出", "超期", "最多超期天数"};
        for (int column = 0; column < store::kMemberColumnCount; ++column)
            for (const bool descending : {false, true})
                QTest::addRow("borrowers by %s, %s", names[column], descending ? "descending" : "ascending")
                    << column << descending;
    }

    // The same reader lists the same files twice, once in each way, and the two results must match
    // line by line. No expected order is written out, so the test shows agreement only; the orders
    // themselves are pinned by the tests above.
    void listsMadeFromOneReadAgreeWithTheStatements()
    {
        QFETCH(int, list);
        QFETCH(bool, descending);
        ReportDesk report;
        const QVariant none;
        int n = 0;
        // Adds one loan with a running title (题1, 题2 and so on), so that records alike in number
        // and borrower still differ.
        const auto add = [&](bool book, const QVariant& number, const QVariant& member, const QVariant& name,
                             const QVariant& contact, const QVariant& lentOn, const QVariant& dueOn) {
            report.addLoan(book, number.isValid() ? number.toString() : QString(), QStringLiteral("题%1").arg(++n),
                           member, name, contact, lentOn, dueOn);
            // The number is passed to addLoan as text, so a missing one goes in as an empty string
            // and is set to NULL afterwards. The largest rowid is the row just added, so this must
            // run before the next loan is added.
            if (!number.isValid())
                report.desk().exec(
                    book ? report.desk().bookPath() : report.desk().cdPath(),
                    QStringLiteral("UPDATE \"%1\" SET \"%2\" = NULL WHERE rowid = (SELECT max(rowid) FROM "
                                   "\"%1\")")
                        .arg(book ? store::bookTable().name : store::cdTable().name,
                             book ? store::kBookNumber : store::kCdNumber));
        };
        // Both files get the same ten records, so every tie within a file is also a tie between a
        // CD and a book. N1 has no member and must stay out of the lists, although its due date of
        // 12-01 is past.
        for (const bool book : {false, true}) {
            // Ties of the same day at other times, numbers alike but for letter case, a number
            // twice, none, and due dates in other forms, unreadable or missing.
            add(book, QStringLiteral("b2"), QStringLiteral("M1"), QStringLiteral("甲"), QStringLiteral("1"), at(12, 1),
                at(12, 20, 8));
            add(book, QStringLiteral("B2"), QStringLiteral("M1"), QStringLiteral("甲"), QStringLiteral(""), at(12, 2),
                at(12, 20));
            add(book, QStringLiteral("B10"), QStringLiteral("M1"), QStringLiteral("甲"), QStringLiteral("2"), none,
                at(12, 20, 23));
            add(book, QStringLiteral("a1"), QStringLiteral("m1"), none, none, QStringLiteral("2026/12/3"), at(12, 21));
            add(book, none, QStringLiteral("M2"), QStringLiteral("乙"), QStringLiteral("3"), at(12, 4),
                QStringLiteral("2026/12/15"));
            add(book, QStringLiteral("B2"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("4"), at(12, 5),
                QStringLiteral("下周"));
            add(book, QStringLiteral("Z9"), QStringLiteral("M2"), QStringLiteral("乙"), QStringLiteral("5"),
                QStringLiteral("不是日期"), none);
            add(book, QStringLiteral("C7"), QStringLiteral("M3"), QStringLiteral("丙"), QStringLiteral("6"), at(12, 6),
                at(12, 30));
            add(book, QStringLiteral("c7"), QStringLiteral("M3"), QStringLiteral("丁"), QStringLiteral("7"), at(12, 6),
                QStringLiteral("2026-12-10"));
            add(book, QStringLiteral("N1"), none, none, none, none, at(12, 1));
        }
        auto reader = std::make_unique<store::LoanReader>(report.desk().cdPath(), report.desk().bookPath());
        // The reader is made here and not by the window, so it needs the fixed day too; otherwise
        // the overdue lists would change with the date of the run.
        reader->setToday(QDate(2026, 12, 22));
        const auto listed = [&] {
            QStringList lines;
            if (list < 0) {
                store::LoanSelection selection;
                selection.overdueOnly = list == -2;
                // A loan is written as its kind and rowid because its number may be missing or
                // occur twice, and the same rowids can occur in both files. Two tied loans that
                // swap places therefore show as a difference.
                for (const store::LoanKey& key : reader->keys(selection))
                    lines << QStringLiteral("%1 %2")
                                 .arg(key.book ? QStringLiteral("book") : QStringLiteral("CD"))
                                 .arg(key.rowid);
                return lines;
            }
            store::MemberSelection selection;
            selection.sortColumn = store::MemberColumn(list);
            selection.descending = descending;
            // Null names and contacts are written as ∅ to keep them apart from empty ones; a1 has
            // a null name and one B2 an empty one, which would otherwise look alike. The
            // borrower's CD and book rows are compared too, not just the counts.
            for (const store::MemberLoans& member : reader->members(selection))
                lines << QStringList{member.number,
                                     member.name.isNull() ? QStringLiteral("∅") : member.name,
                                     member.contact.isNull() ? QStringLiteral("∅") : member.contact,
                                     QString::number(member.lent),
                                     QString::number(member.overdue),
                                     QString::number(member.mostDaysOverdue),
                                     QString::fromUtf8(member.cdRows),
                                     QString::fromUtf8(member.bookRows)}
                             .join(u'|');
            return lines;
        };
        const QStringList fromOneRead = listed();
        // A static switch, so it outlives this reader and this data row. It is set back before the
        // checks because a failing QCOMPARE or QVERIFY returns at once and would leave it on for
        // the tests that follow.
        store::LoanReader::setListedByStatements(true);
        const QStringList fromStatements = listed();
        store::LoanReader::setListedByStatements(false);
        // Two empty or nearly empty lists would agree without proving anything.
        QVERIFY(fromStatements.size() > 4);
        QCOMPARE(fromOneRead, fromStatements);
    }
};

// The moc file below is included because a class with Q_OBJECT declared in a .cpp needs its
// generated code in the same file, after the class is complete.
BORVIK_TEST(LoanListCheck)
#include "loanlistcheck.moc"
