// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/book_out.h"
#include "bookbench.h"
#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "store/connection.h"
#include "store/dates.h"

#include <QLabel>

namespace {

// The day a TestDesk starts on unless told otherwise, in the form the store holds. The boxes show
// the same day as 2026/12/22; the lending date has no time of day, so midnight is stored.
const QString kStoredToday = QStringLiteral("2026-12-22 00:00:00");
// The order of this list fixes the positions in each list compared with boxTexts: number, member
// number, borrower, contact, lending date, days, due date.
const char* const kBoxes[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7"};

// Taken before and after a press, this shows which boxes the dialog emptied and which it kept.
QStringList boxTexts(QWidget* dialog)
{
    QStringList texts;
    for (const char* name : kBoxes)
        texts << textBox(dialog, name)->text();
    return texts;
}

// Types the book number, member number, borrower, contact and days, as the operator does.
void typeLoan(QWidget* dialog, const QStringList& texts)
{
    // Text5 and Text7 are left out because the dialog fills them itself. The days come last, and
    // typing them produces the due date.
    const char* const names[] = {"Text1", "Text2", "Text3", "Text4", "Text6"};
    // A shorter list leaves the remaining boxes as they are: three texts fill number, member
    // number and borrower only. More than five would read past the end of names.
    for (int i = 0; i < texts.size(); ++i)
        typeText(textBox(dialog, names[i]), texts[i]);
}

// A Null member number is one of the two values that count as not lent; lentTest covers the other,
// an empty text.
QVariantList notLent(const QString& number, const QString& name)
{
    return bookRow(number, name);
}

} // namespace

// A loan goes through two stages. Each change of the days recomputes the due date from the current
// day; OK then checks that the form is complete, finds the book, sees whether it is lent, writes
// the row and refreshes the list. The outcomes differ in what is emptied: nothing for an
// incomplete form, the number alone for an unknown or lent book, the four borrower boxes after a
// loan or an error.
class BookOutCheck : public QObject {
    Q_OBJECT

private slots:
    void formAtStartUp()
    {
        TestDesk desk;
        auto window = desk.startMain();
        book_out* dialog = window->bookOut();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("图书借用"));
        // The load step has run: today's date in the lending-date box, the rest empty.
        QCOMPARE(boxTexts(dialog), QStringList({"", "", "", "", "2026/12/22", "", ""}));

        button(window.get(), "Command5")->click();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(!window->isEnabled());
        QCOMPARE(dialog->size(), QSize(266, 361));
        QCOMPARE(dialog->focusWidget(), textBox(dialog, "Text1"));

        QStringList order;
        QWidget* w = textBox(dialog, "Text1");
        // Nine stops: seven boxes and two buttons. Widgets that Tab passes over are skipped, and
        // the two date boxes must be among the stops.
        for (int i = 0; i < 9; ++i, w = w->nextInFocusChain()) {
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            order << w->objectName();
        }
        QCOMPARE(order,
                 QStringList({"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Command1", "Command2"}));
        QVERIFY(button(dialog, "Command1")->isDefault());
        QVERIFY(button(dialog, "Command2")->autoDefault()); // Enter on a focused "取消" closes
        QCOMPARE(control<QLabel>(dialog, "Label5")->text(), QStringLiteral("欢迎使用VelmaraBorvik！！"));
    }

    void reopenedDialogStartsAfresh()
    {
        TestDesk desk;
        auto window = desk.startMain();
        QPushButton* openButton = button(window.get(), "Command5");
        openButton->click();
        // Watched through a QPointer, since closing the dialog destroys it and a plain pointer
        // would dangle.
        QPointer<book_out> first = window->bookOut();
        typeText(textBox(first, "Text1"), QStringLiteral("B1"));
        button(first, "Command2")->click();
        QVERIFY(window->isEnabled());
        QTRY_VERIFY(first.isNull());

        // The clock moves two days on before the button is pressed again, so 2026/12/24 in the new
        // form can only come from a load step that ran anew.
        desk.setNow(QDateTime(QDate(2026, 12, 24), QTime(8, 0)));
        openButton->click();
        book_out* second = window->bookOut();
        QVERIFY(second && second->isVisible());
        QVERIFY(!window->isEnabled());
        QCOMPARE(boxTexts(second), QStringList({"", "", "", "", "2026/12/24", "", ""}));
        QVERIFY(second->data1().databaseName().isEmpty());
        // Its first press points it at the book database.
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        typeLoan(second, {"B1", "M7", "张三", "139", "7"});
        button(second, "Command1")->click();
        QVERIFY(desk.boxes().shown.isEmpty());
        // Seven days from the 24th is the 31st, so the due date counts from the moved clock as
        // well.
        QCOMPARE(desk.bookRows()[0],
                 bookRow("B1", "红楼梦", "M7", "张三", "2026-12-24 00:00:00", "2026-12-31 00:00:00", {}, "139"));

        // Escape closes the dialog just as Command2 does, and the main window is usable again.
        QTest::keyClick(textBox(second, "Text1"), Qt::Key_Escape);
        QVERIFY(window->isEnabled());
    }

    // Each row gives what is typed, what the days box holds afterwards, the due date shown and the
    // number of warnings. The days count from 2026/12/22.
    void dueDateFollowsDays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("due");
        QTest::addColumn<int>("warnings");
        // clang-format off
        QTest::newRow("whole") << "7" << "7" << "2026/12/29" << 0;
        // The spaces stay in the box but do not disturb the number: 22 + 7 = 29.
        QTest::newRow("spaces around") << " 7 " << " 7 " << "2026/12/29" << 0;
        // One and a half days from midnight on the 22nd is noon on the 23rd. A time is shown only
        // when it is not midnight, as the whole days show.
        QTest::newRow("fraction gives a time") << "1.5" << "1.5" << "2026/12/23 12:00" << 0;
        QTest::newRow("zero") << "0" << "0" << "2026/12/22" << 0;
        // Spaces alone count as no entry yet: no warning, but no due date either.
        QTest::newRow("spaces only") << "  " << "  " << "" << 0;
        QTest::newRow("minus first") << "-" << "" << "" << 1;
        QTest::newRow("letter first") << "a" << "" << "" << 1;
        // The x spoils the whole text, so the digits typed before it go too, not just the letter.
        QTest::newRow("letter after digits") << "12x" << "" << "" << 1;
        // The text is checked after each key. The minus sign warns and empties the box, then the 3
        // lands in an empty box and gives 22 + 3 = 25.
        QTest::newRow("warning, then digits") << "-3" << "3" << "2026/12/25" << 1;
        // clang-format on
    }
    // The dialog is not opened: the due date follows the text of the box and does not depend on
    // the window being visible.
    void dueDateFollowsDays()
    {
        QFETCH(QString, typed);
        QFETCH(QString, days);
        QFETCH(QString, due);
        QFETCH(int, warnings);
        TestDesk desk;
        Bench<book_out> bench;
        typeText(bench.text("Text6"), typed);
        QCOMPARE(bench.text("Text6")->text(), days);
        QCOMPARE(bench.text("Text7")->text(), due);
        QCOMPARE(desk.boxes().shown.size(), warnings);
        for (const ShownBox& box : desk.boxes().shown) {
            QCOMPARE(box.text, QStringLiteral("你找死啊！请输入数字！"));
            QCOMPARE(box.buttons, platform::Buttons::Ok);
            QCOMPARE(box.icon, platform::Icon::Warning);
            QCOMPARE(box.title, QStringLiteral("警告"));
        }
    }

    // In any regional format and in any century the dates offered and stored are the day meant:
    // the boxes carry four-digit years and the due time its seconds, and what the file holds,
    // read back through a connection of its own, is what the boxes showed.
    void lendingKeepsItsCenturyAndSeconds_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("lentShown");
        QTest::addColumn<QString>("dueShown");
        QTest::addColumn<QString>("dueTyped"); // typed over the due date; empty: kept
        QTest::addColumn<QString>("lentStored");
        QTest::addColumn<QString>("dueStored");
        // Both instants have a time of day, yet the expected lending dates are at midnight and
        // whole days lead to midnight: only the date counts.
        const QDateTime in2030(QDate(2030, 1, 2), QTime(9, 30));
        const QDateTime in2075(QDate(2075, 6, 30), QTime(17, 45));
        QTest::newRow("en_US 2030") << "en_US" << in2030 << "7"
                                    << "1/2/2030"
                                    << "1/9/2030"
                                    << ""
                                    << "2030-01-02 00:00:00"
                                    << "2030-01-09 00:00:00";
        // 0.0001 of a day is 8.64 seconds, which is rounded to 9. The seconds have to appear in
        // the box, since the due date is stored from the text shown there.
        QTest::newRow("en_US 2075, nine seconds") << "en_US" << in2075 << "0.0001"
                                                  << "6/30/2075"
                                                  << "6/30/2075 00:00:09"
                                                  << ""
                                                  << "2075-06-30 00:00:00"
                                                  << "2075-06-30 00:00:09";
        // The date typed over the computed one has a two-digit year. It must be stored as 2075 and
        // not as 1975.
        QTest::newRow("en_US 2075, due typed with two digits") << "en_US" << in2075 << "7"
                                                               << "6/30/2075"
                                                               << "7/7/2075"
                                                               << "7/4/75 16:30"
                                                               << "2075-06-30 00:00:00"
                                                               << "2075-07-04 16:30:00";
        // The decimal sign is that of the locale: 1,5 days from 2 January is noon on 3 January.
        QTest::newRow("de_DE 2030, noon") << "de_DE" << in2030 << "1,5"
                                          << "02.01.2030"
                                          << "03.01.2030 12:00"
                                          << ""
                                          << "2030-01-02 00:00:00"
                                          << "2030-01-03 12:00:00";
        // 2076 is a leap year, so 365 days from 30 June 2075 end on 29 June, a day short of the
        // same date.
        QTest::newRow("de_DE 2075, a year") << "de_DE" << in2075 << "365"
                                            << "30.06.2075"
                                            << "29.06.2076"
                                            << ""
                                            << "2075-06-30 00:00:00"
                                            << "2076-06-29 00:00:00";
        QTest::newRow("zh_TW 2030, nine seconds") << "zh_TW" << in2030 << "0.0001"
                                                  << "2030/1/2"
                                                  << "2030/1/2 00:00:09"
                                                  << ""
                                                  << "2030-01-02 00:00:00"
                                                  << "2030-01-02 00:00:09";
    }
    void lendingKeepsItsCenturyAndSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, now);
        QFETCH(QString, days);
        QFETCH(QString, lentShown);
        QFETCH(QString, dueShown);
        QFETCH(QString, dueTyped);
        QFETCH(QString, lentStored);
        QFETCH(QString, dueStored);
        // The locale is pinned before the dialog is made, because the lending date is put into its
        // box at that moment.
        PinnedLocale pinned(locale);
        TestDesk desk(now);
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        QCOMPARE(bench.text("Text5")->text(), lentShown);
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", days});
        QCOMPARE(bench.text("Text7")->text(), dueShown);
        // Only the due date is replaced. The days stay at 7, so the stored date shows that the box
        // counts and not the days.
        if (!dueTyped.isEmpty())
            bench.text("Text7")->setText(dueTyped);
        bench.button("Command1")->click();
        QCOMPARE(desk.boxes().texts(), QStringList());
        QCOMPARE(desk.bookRows()[0], bookRow("B1", "红楼梦", "M7", "张三", lentStored, dueStored, {}, "139"));
    }

    // An empty days box is no mistake: the due date goes with it, without a warning.
    void deletingLastDigitEmptiesDueDate()
    {
        TestDesk desk;
        Bench<book_out> bench;
        typeText(bench.text("Text6"), QStringLiteral("3"));
        QCOMPARE(bench.text("Text7")->text(), QStringLiteral("2026/12/25"));
        pressKey(bench.text("Text6"), Qt::Key_Backspace);
        QVERIFY(bench.text("Text6")->text().isEmpty());
        QVERIFY(bench.text("Text7")->text().isEmpty());
        QVERIFY(desk.boxes().shown.isEmpty());
    }

    // These values are set in one go, so the complete text is judged at once and not key by key.
    void daysSetByProgramWarnAndTakeFocus_data()
    {
        QTest::addColumn<QString>("days");
        QTest::newRow("not a number") << "abc";
        // Three million days are about 8,200 years, which leads past the year 10,000. The text is
        // a number, but no due date can be made of it.
        QTest::newRow("due date beyond the year 9999") << "3000000";
        // 800,000 days are about 2,190 years, which leads back to before the year 1.
        QTest::newRow("due date before the year 100") << "-800000";
    }
    void daysSetByProgramWarnAndTakeFocus()
    {
        QFETCH(QString, days);
        TestDesk desk;
        Bench<book_out> bench;
        QVERIFY(bench.open());
        // A due date is put in first, so that finding the box empty afterwards proves the warning
        // cleared it.
        bench.text("Text7")->setText(QStringLiteral("2026/12/30"));
        // The focus starts on Text1, and setText does not move it; finding it on Text6 later is
        // the work of the warning.
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        bench.text("Text6")->setText(days);
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("你找死啊！请输入数字！")});
        QVERIFY(bench.text("Text6")->text().isEmpty());
        QVERIFY(bench.text("Text7")->text().isEmpty());
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text6"));
    }

    // Goes through the real main window, so that the stored row, the emptied form and the grid are
    // all checked after one press.
    void lendingWritesTheLoan()
    {
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B0"), QStringLiteral("其他")));
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        auto window = desk.startMain();
        button(window.get(), "Command5")->click();
        book_out* dialog = window->bookOut();
        // Number, member number and contact are typed with spaces around them, which must not
        // reach the store. The 1.5 days give a due date with a time.
        typeLoan(dialog, {" B1 ", " M7 ", "张三", " 139 ", "1.5"});
        // Enter in any box presses OK.
        textBox(dialog, "Text4")->setFocus();
        pressEnter(textBox(dialog, "Text4"));

        QVERIFY(desk.boxes().shown.isEmpty());
        const QList<QVariantList> rows = desk.bookRows();
        QCOMPARE(rows[0], notLent(QStringLiteral("B0"), QStringLiteral("其他")));
        QCOMPARE(rows[1], bookRow("B1", "红楼梦", "M7", "张三", kStoredToday, "2026-12-23 12:00:00", {}, "139"));
        // The borrower boxes are emptied; the dates and the days stay.
        QCOMPARE(boxTexts(dialog), QStringList({"", "", "", "", "2026/12/22", "1.5", "2026/12/23 12:00"}));
        // After a loan the focus stays where it was, unlike after an error, which sends it to
        // Text1.
        QCOMPARE(dialog->focusWidget(), textBox(dialog, "Text4"));
        // The main window's book list shows the loan at once.
        auto* grid = control<BoundGrid>(window.get(), "MSFlexGrid3");
        // B1 is in grid row 2, below the heading row and B0. Columns 3, 6 and 8 hold member
        // number, due date and contact, and the due date has the display form, not the stored one.
        QCOMPARE(grid->textMatrix(2, 3), QStringLiteral("M7"));
        QCOMPARE(grid->textMatrix(2, 6), QStringLiteral("2026/12/23 12:00"));
        QCOMPARE(grid->textMatrix(2, 8), QStringLiteral("139"));
    }

    void emptyContactAndSpacesAsMemberAreEmptyTexts()
    {
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        // Three spaces pass the test for completeness, which looks at the untrimmed text, and are
        // trimmed to an empty text on the way to the store. The contact may be left empty.
        typeLoan(bench.dialog, {"B1", "   ", "张三", "", "7"});
        bench.button("Command1")->click();
        QVERIFY(desk.boxes().shown.isEmpty());
        // Member number and contact are stored as empty texts; the overdue flag, which lending
        // does not write, is still Null.
        QCOMPARE(desk.bookRows()[0], bookRow("B1", "红楼梦", "", "张三", kStoredToday, "2026-12-29 00:00:00", {}, ""));
        QCOMPARE(bench.list.recordCount(), 1);

        // An empty member number still counts as not lent: the book can be lent again.
        typeLoan(bench.dialog, {"B1", "M8", "李四"});
        bench.button("Command1")->click();
        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(desk.bookRows()[0][store::book::MemberNumber], QVariant(QStringLiteral("M8")));
    }

    // One required box is empty in each row: number, member number, borrower or days. The contact
    // has no row because a loan goes through without it.
    void completenessTestsUntrimmedBoxes_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("no number") << QStringList({"", "M7", "张三", "139", "7"});
        QTest::newRow("no member number") << QStringList({"B1", "", "张三", "139", "7"});
        QTest::newRow("no borrower") << QStringList({"B1", "M7", "", "139", "7"});
        QTest::newRow("no days") << QStringList({"B1", "M7", "张三", "139", ""});
    }
    void completenessTestsUntrimmedBoxes()
    {
        QFETCH(QStringList, typed);
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        QVERIFY(bench.open());
        typeLoan(bench.dialog, typed);
        // Focus and texts are recorded just before the press, so the comparison below covers
        // whatever typeLoan left behind.
        QWidget* focused = bench.dialog->focusWidget();
        const QStringList before = boxTexts(bench.dialog);
        bench.button("Command1")->click();

        QCOMPARE(desk.boxes().shown.size(), 1);
        const ShownBox box = desk.boxes().shown[0];
        QCOMPARE(box.text, QStringLiteral("资料不全！"));
        QCOMPARE(box.icon, platform::Icon::None);
        QCOMPARE(box.title, QStringLiteral("提示"));
        // Nothing is emptied, so the operator only has to fill the gap and press again.
        QCOMPARE(boxTexts(bench.dialog), before);
        QCOMPARE(bench.dialog->focusWidget(), focused);
        QCOMPARE(desk.bookRows()[0], notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        // The dialog stops before it touches the store: the list is not refreshed.
        QVERIFY(!bench.list.isOpen());
    }

    // A book counts as lent when its member number holds at least one character. The stored value
    // is not trimmed for this, so two spaces mean lent.
    void lentTest_data()
    {
        QTest::addColumn<QVariant>("member");
        QTest::addColumn<bool>("lent");
        QTest::newRow("Null") << QVariant() << false;
        QTest::newRow("empty text") << QVariant(QString("")) << false;
        QTest::newRow("spaces") << QVariant(QStringLiteral("  ")) << true;
        QTest::newRow("member number") << QVariant(QStringLiteral("M1")) << true;
    }
    void lentTest()
    {
        QFETCH(QVariant, member);
        QFETCH(bool, lent);
        TestDesk desk;
        // The other loan columns are filled in each case, so the member number alone decides; a
        // name or a due date left in the row does not block a new loan.
        const QVariantList stored = bookRow("B1", "红楼梦", member, "王五", QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                                            QDateTime(QDate(2026, 12, 31), QTime(0, 0)), "否", "120");
        desk.insertBook(stored);
        const QList<QVariantList> before = desk.bookRows();
        Bench<book_out> bench;
        QVERIFY(bench.open());
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", "7"});
        bench.button("Command1")->click();

        // The free cases end in this branch: old loan values are overwritten and no box is shown.
        if (!lent) {
            QVERIFY(desk.boxes().shown.isEmpty());
            // The overdue flag keeps what it held.
            QCOMPARE(desk.bookRows()[0],
                     bookRow("B1", "红楼梦", "M7", "张三", kStoredToday, "2026-12-29 00:00:00", "否", "139"));
            return;
        }
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, QStringLiteral("此书已借出，请另选一本！"));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));
        // The loan of the other member must survive untouched, dates and contact included.
        QCOMPARE(desk.bookRows(), before);
        // Only the number is emptied, so another book can be tried at once.
        QCOMPARE(boxTexts(bench.dialog), QStringList({"", "M7", "张三", "139", "2026/12/22", "7", "2026/12/29"}));
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        QVERIFY(!bench.list.isOpen());
    }

    void unknownBookIsReported()
    {
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        QVERIFY(bench.open());
        typeLoan(bench.dialog, {"B2", "M7", "张三", "139", "7"});
        // The focus is moved off Text1, so finding it there afterwards shows that the dialog put
        // it back.
        bench.text("Text6")->setFocus();
        bench.button("Command1")->click();
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, QStringLiteral("无这本书！"));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));
        // The same clean-up as for a lent book: the number goes, and the borrower, the days and
        // the dates wait for the next try.
        QCOMPARE(boxTexts(bench.dialog), QStringList({"", "M7", "张三", "139", "2026/12/22", "7", "2026/12/29"}));
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        QCOMPARE(desk.bookRows()[0], notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
    }

    void handEditedDatesAreStoredAsTyped()
    {
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", "7"});
        // The dates are edited after typeLoan, because typing the days fills Text7 and would undo
        // an earlier edit. The spaces around the lending date must not matter.
        bench.text("Text5")->setText(QStringLiteral(" 2026/12/20 "));
        bench.text("Text7")->setText(QStringLiteral("2027/1/5 14:30"));
        bench.button("Command1")->click();
        QVERIFY(desk.boxes().shown.isEmpty());
        // The due date is neither the lending date plus 7 days nor today plus 7: what the boxes
        // hold at the press is stored, the time 14:30 included.
        QCOMPARE(desk.bookRows()[0],
                 bookRow("B1", "红楼梦", "M7", "张三", "2026-12-20 00:00:00", "2027-01-05 14:30:00", {}, "139"));
    }

    // The two dates come from different moments: the lending date from the making of the dialog,
    // the due date from the typing of the days.
    void dialogCreatedBeforeMidnightUsedAfter()
    {
        TestDesk desk(QDateTime(QDate(2026, 12, 22), QTime(23, 59)));
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        // Two minutes pass and the date changes: one day from the 23rd is the 24th, two days after
        // the lending date in the box.
        desk.setNow(QDateTime(QDate(2026, 12, 23), QTime(0, 1)));
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", "1"});
        // The lending date is the day the dialog was made; the due date counts from the new day.
        QCOMPARE(bench.text("Text5")->text(), QStringLiteral("2026/12/22"));
        QCOMPARE(bench.text("Text7")->text(), QStringLiteral("2026/12/24"));
        bench.button("Command1")->click();
        QCOMPARE(desk.bookRows()[0],
                 bookRow("B1", "红楼梦", "M7", "张三", kStoredToday, "2026-12-24 00:00:00", {}, "139"));
    }

    // Each cause is paired with what the message has to name: the column whose value cannot be
    // read, or the book file when the file itself is the trouble.
    void errorPath_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("inDescription");
        QTest::newRow("due date the store cannot read") << "due text" << store::kDueOn;
        // The spaces get past the test for completeness, since the box is not empty, but they
        // produce no due date; the failure comes only when the row is to be written.
        QTest::newRow("days of spaces leave no due date") << "spaces" << store::kDueOn;
        QTest::newRow("lending date the store cannot read") << "lent text" << store::kLentOn;
        QTest::newRow("file opened read-only") << "read-only" << store::kBookFileName;
        QTest::newRow("file missing") << "missing" << store::kBookFileName;
    }
    void errorPath()
    {
        QFETCH(QString, cause);
        QFETCH(QString, inDescription);
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        if (cause == QLatin1String("read-only"))
            store::Connection::setReadOnly(true);
        Bench<book_out> bench;
        QVERIFY(bench.open());
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", cause == QLatin1String("spaces") ? "  " : "7"});
        // Done after typeLoan, which would otherwise replace the text with a computed date.
        if (cause == QLatin1String("due text"))
            bench.text("Text7")->setText(QStringLiteral("下周五"));
        if (cause == QLatin1String("lent text"))
            bench.text("Text5")->setText(QStringLiteral("2026/13/40"));
        // The file goes only after the form is filled in, so it is the press that meets the
        // missing file.
        if (cause == QLatin1String("missing"))
            QVERIFY(QFile::remove(desk.bookPath()));
        // What the three boxes hold depends on the cause, so it is read here and compared after
        // the press.
        const QString lentOn = bench.text("Text5")->text();
        const QString days = bench.text("Text6")->text();
        const QString due = bench.text("Text7")->text();
        bench.text("Text6")->setFocus();
        bench.button("Command1")->click();

        QCOMPARE(desk.boxes().shown.size(), 1);
        const ShownBox box = desk.boxes().shown[0];
        const QString prefix = QStringLiteral("输入格式错误！");
        // The fixed words must be followed by a description of the cause; the size check fails if
        // the box shows the prefix alone.
        QVERIFY2(box.text.startsWith(prefix) && box.text.size() > prefix.size(), qPrintable(box.text));
        QVERIFY2(box.text.contains(inDescription), qPrintable(box.text));
        QCOMPARE(box.icon, platform::Icon::Warning);
        QCOMPARE(box.title, QStringLiteral("提示"));
        // The four borrower boxes are emptied, while the lending date, the days and the due date
        // stay, even when one of them is the text that could not be read.
        QCOMPARE(boxTexts(bench.dialog), QStringList({"", "", "", "", lentOn, days, due}));
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        // With the file removed there are no rows left to compare.
        if (cause != QLatin1String("missing"))
            QCOMPARE(desk.bookRows(), before);

        // The dialog stays usable once the cause is gone.
        if (cause == QLatin1String("read-only") || cause == QLatin1String("missing"))
            return;
        desk.boxes().clear();
        bench.text("Text5")->setText(store::displayDate(QDate(2026, 12, 22)));
        // Emptied so that the new days go into a clean box. Typing them also recomputes the due
        // date, which replaces the unreadable or missing one.
        bench.text("Text6")->clear();
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", "7"});
        bench.button("Command1")->click();
        QVERIFY(desk.boxes().shown.isEmpty());
        // 22 + 7 = 29: the second press stores the recomputed date, so nothing of the failed
        // attempt lingers.
        QCOMPARE(desk.bookRows()[0][store::book::DueOn], QVariant(QStringLiteral("2026-12-29 00:00:00")));
    }

    // A lock held elsewhere ends in the same message as the other errors, with the book file named
    // in it.
    void lockedFileGoesToErrorPath()
    {
        TestDesk desk;
        desk.insertBook(notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_out> bench;
        typeLoan(bench.dialog, {"B1", "M7", "张三", "139", "7"});
        {
            // Held for the press only: the block ends before bookRows reads the file to see that
            // the book is still not lent.
            HeldLock lock(desk.bookPath());
            bench.button("Command1")->click();
        }
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(desk.boxes().shown[0].text.startsWith(QStringLiteral("输入格式错误！")));
        QVERIFY(desk.boxes().shown[0].text.contains(store::kBookFileName));
        QCOMPARE(desk.bookRows()[0], notLent(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        QVERIFY(bench.text("Text1")->text().isEmpty());
    }
};

BORVIK_TEST(BookOutCheck)
#include "bookoutcheck.moc"
