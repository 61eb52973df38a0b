// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd/cd_out.h"
#include "cddesk.h"
#include "store/connection.h"
#include "ui_cd_out.h"

#include <QFile>
#include <QTest>

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// Drives the CD lending dialog through its widgets and checks the message boxes shown, the rows in
// the database file and what the dialog and main window display. A TestDesk holds the file, the
// clock and the queued box answers; a CdDesk built on it runs the main window and opens the
// dialog. Starting rows go in before the window is built, and an answer is queued before the press
// that asks for it. A press checks the days and due date, asks the question, then looks up the
// number and tests for a loan.
const QString kQuestion =
    boxText(QStringLiteral("真的要借出吗？"), Buttons::YesNo, Icon::None, QStringLiteral("借出验证"));
const QString kNotNumeric =
    boxText(QStringLiteral("借用天数必须是日期！！"), Buttons::Ok, Icon::None, QStringLiteral("提示"));
const QString kNotFound =
    boxText(QStringLiteral("没有该书号，请查找！！"), Buttons::Ok, Icon::None, QStringLiteral("Borvik"));
const QString kAlreadyLent = boxText(QStringLiteral("该光盘已被借！"), Buttons::Ok, Icon::None, QStringLiteral("提示"));

// The five boxes of the dialog, in form order.
QStringList boxTexts(cd_out* dialog)
{
    Ui::cd_out& ui = dialog->ui();
    return {ui.Text1->text(), ui.Text2->text(), ui.Text3->text(), ui.Text4->text(), ui.Text5->text()};
}

// Types in form order, which puts the borrower's name (Text2) ahead of the member number (Text3).
// A stored row has them the other way round: A1, 张三, M07 typed here ends up as
// "A1|春之祭|M07|张三|...".
void fill(cd_out* dialog, const QString& number, const QString& name, const QString& member, const QString& contact,
          const QString& days)
{
    Ui::cd_out& ui = dialog->ui();
    typeText(ui.Text1, number);
    typeText(ui.Text2, name);
    typeText(ui.Text3, member);
    typeText(ui.Text4, contact);
    typeText(ui.Text5, days);
}

void confirm(cd_out* dialog)
{
    QTest::mouseClick(dialog->ui().Command2, Qt::LeftButton);
}

// One entry for each box in boxTexts. A null and an empty QString compare equal, so cleared boxes
// match either way.
const QStringList kEmptyBoxes{QString(), QString(), QString(), QString(), QString()};

} // namespace

// Each test slot builds its own TestDesk and CdDesk as locals, so stored CDs and queued answers
// belong to one run. A slot ending in _data supplies the data rows for the slot of the same name.
class CdOutCheck : public QObject {
    Q_OBJECT

private slots:
    // The expected dates count from 2026-12-22, the day the default desk clock gives. A fraction
    // is part of a day: 1.5 is one day and 12 hours, hence 2026-12-23 12:00. Outer spaces, a minus
    // sign and a decimal point are accepted, while an exponent and a decimal comma are refused.
    void days_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("due"); // stored due date; empty: refused as not numeric
        QTest::newRow("spaces around") << " 7 "
                                       << "2026-12-29 00:00:00";
        QTest::newRow("fraction gives a time of day") << "1.5"
                                                      << "2026-12-23 12:00:00";
        QTest::newRow("zero is today") << "0"
                                       << "2026-12-22 00:00:00";
        QTest::newRow("negative is before today") << "-3"
                                                  << "2026-12-19 00:00:00";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("exponent") << "1e6"
                                  << "";
        QTest::newRow("decimal comma") << "1,5"
                                       << "";
    }
    // Runs one press and splits on the expected due date. A refused text must leave the boxes,
    // typed spaces included, and the stored row as they were; an accepted one must write the loan,
    // clear the boxes and refresh the list.
    void days()
    {
        QFETCH(QString, days);
        QFETCH(QString, due);
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        QVERIFY(dialog);

        // The outer spaces show that these fields are trimmed before they are looked up or stored,
        // while the inner space of "139 0000" stays.
        fill(dialog, QStringLiteral(" A1 "), QStringLiteral(" 张三 "), QStringLiteral(" M07 "),
             QStringLiteral(" 139 0000 "), days);
        // Queued for the refused rows too, where it goes unused because no question appears.
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        if (due.isEmpty()) {
            QCOMPARE(shownBoxes(desk), QStringList{kNotNumeric});
            QCOMPARE(boxTexts(dialog), (QStringList{QStringLiteral(" A1 "), QStringLiteral(" 张三 "),
                                                    QStringLiteral(" M07 "), QStringLiteral(" 139 0000 "), days}));
            QVERIFY(dialog->Data1().databaseName().isEmpty()); // nothing looked up
            // ∅ marks a Null column, as opposed to empty text. The columns are CD number, CD name,
            // member number, member name, lending date, contact, due date, and a last one that
            // lending leaves Null.
            QCOMPARE(storedRows(desk.cdRows()), QStringList{QStringLiteral("A1|春之祭|∅|∅|∅|∅|∅|∅")});
            // List rows count from 1, so this is A1.
            QCOMPARE(cds.listCell(1, store::cd::MemberNumber), QString());
        } else {
            QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
            QCOMPARE(boxTexts(dialog), kEmptyBoxes);
            QCOMPARE(storedRows(desk.cdRows()),
                     QStringList{QStringLiteral("A1|春之祭|M07|张三|2026-12-22 00:00:00|139 0000|%1|∅").arg(due)});
            // The main window's CD list shows the loan at once.
            QCOMPARE(cds.listCell(1, store::cd::MemberNumber), QStringLiteral("M07"));
            QCOMPARE(cds.listCell(1, store::cd::MemberName), QStringLiteral("张三"));
        }
        QVERIFY(dialog->isVisible());
    }

    // In any regional format and in any century: the lending date offered and the dates the
    // list shows carry four-digit years and the due time its seconds; the file holds the day meant.
    void lendingKeepsItsCentury_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("lentShown");
        QTest::addColumn<QString>("dueShown");
        QTest::addColumn<QString>("stored"); // lending date|due date
        // Both clocks carry a time of day, which shows that the due date is counted from midnight:
        // 1.5 days at 17:45 on 2075-06-30 gives 2075-07-01 12:00, not 05:45 on 2075-07-02.
        const QDateTime in2030(QDate(2030, 1, 2), QTime(9, 30));
        const QDateTime in2075(QDate(2075, 6, 30), QTime(17, 45));
        // 0.0001 of a day is 8.64 seconds, stored as 9. Here the list has to show seconds; a due
        // time of exactly midnight shows the date alone.
        QTest::newRow("en_US 2030") << "en_US" << in2030 << "0.0001"
                                    << "1/2/2030"
                                    << "1/2/2030 00:00:09"
                                    << "2030-01-02 00:00:00|2030-01-02 00:00:09";
        QTest::newRow("en_US 2075") << "en_US" << in2075 << "1.5"
                                    << "6/30/2075"
                                    << "7/1/2075 12:00"
                                    << "2075-06-30 00:00:00|2075-07-01 12:00:00";
        QTest::newRow("de_DE 2030") << "de_DE" << in2030 << "7"
                                    << "02.01.2030"
                                    << "09.01.2030"
                                    << "2030-01-02 00:00:00|2030-01-09 00:00:00";
        QTest::newRow("de_DE 2075") << "de_DE" << in2075 << "-3"
                                    << "30.06.2075"
                                    << "27.06.2075"
                                    << "2075-06-30 00:00:00|2075-06-27 00:00:00";
    }
    void lendingKeepsItsCentury()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, now);
        QFETCH(QString, days);
        QFETCH(QString, lentShown);
        QFETCH(QString, dueShown);
        QFETCH(QString, stored);
        // Set before the desk and the windows are built, because Label6 gets its date text when
        // the dialog loads, in the format in force then.
        PinnedLocale pinned(locale);
        TestDesk desk(now);
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        QCOMPARE(dialog->ui().Label6->text(), lentShown);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QStringLiteral("139"), days);
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
        // The part of stored before the bar fills %1, the lending date; the part after it fills
        // %2, the due date.
        QCOMPARE(storedRows(desk.cdRows()),
                 QStringList{QStringLiteral("A1|春之祭|M07|张三|%1|139|%2|∅")
                                 .arg(stored.section(u'|', 0, 0), stored.section(u'|', 1, 1))});
        QCOMPARE(cds.listCell(1, store::cd::LentOn), lentShown);
        QCOMPARE(cds.listCell(1, store::cd::DueOn), dueShown);
    }

    // From 2026-12-22, 3000000 days lead to around the year 10240, and -800000 days to before year
    // 1. The last text has 20 digits, more than a 64-bit integer can hold.
    void dueDateTheStoreCannotHoldIsRefused_data()
    {
        QTest::addColumn<QString>("days");
        QTest::newRow("past year 9999") << "3000000";
        QTest::newRow("before year 100") << "-800000";
        QTest::newRow("huge") << "99999999999999999999";
    }
    // A number that parses but gives an unusable due date is reported as a failure, not with the
    // not-numeric notice. It stops the press before the question, which is why the first press has
    // no answer queued.
    void dueDateTheStoreCannotHoldIsRefused()
    {
        QFETCH(QString, days);
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(), days);
        confirm(dialog);

        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(isFailureBox(desk.boxes().shown[0]));
        QVERIFY(desk.boxes().shown[0].text.contains(QStringLiteral("9999")));
        QCOMPARE(boxTexts(dialog),
                 (QStringList{QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(), days}));
        QCOMPARE(storedRows(desk.cdRows()), QStringList{QStringLiteral("A1|春之祭|∅|∅|∅|∅|∅|∅")});

        // Corrected, the same press lends.
        dialog->ui().Text5->setText(QStringLiteral("7"));
        // Drops the failure box, so the next comparison sees only the second press.
        desk.boxes().clear();
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);
        QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
        QCOMPARE(desk.cdRows()[0][store::cd::MemberNumber].toString(), QStringLiteral("M07"));
    }

    // The pair that matters is Null against empty text: both look blank, yet only Null leaves the
    // CD free to lend.
    void lentTest_data()
    {
        QTest::addColumn<QVariant>("member");
        QTest::addColumn<bool>("lent");
        QTest::newRow("Null member number: not lent") << QVariant() << false;
        QTest::newRow("empty member number: lent") << QVariant(QStringLiteral("")) << true;
        QTest::newRow("a member number: lent") << QVariant(QStringLiteral("M01")) << true;
    }
    // Tries the same loan on a CD with the given member number. A lent CD adds the already-lent
    // notice after the question and keeps its row; a free one takes the loan. Either way the boxes
    // are cleared and the list is refreshed.
    void lentTest()
    {
        QFETCH(QVariant, member);
        QFETCH(bool, lent);
        TestDesk desk;
        // Only the member number counts: the other loan columns are empty either way.
        desk.insertCd({QStringLiteral("B2"), QStringLiteral("安魂曲"), member, {}, {}, {}, {}, {}});
        const QStringList before = storedRows(desk.cdRows());
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("B2"), QStringLiteral("李四"), QStringLiteral("M09"), QStringLiteral("电话"),
             QStringLiteral("7"));
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的")); // the list shows it only after a refresh
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        if (lent) {
            QCOMPARE(shownBoxes(desk), (QStringList{kQuestion, kAlreadyLent}));
            QCOMPARE(storedRows(desk.cdRows()).first(), before.first());
        } else {
            QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
            QCOMPARE(storedRows(desk.cdRows()).first(),
                     QStringLiteral("B2|安魂曲|M09|李四|2026-12-22 00:00:00|电话|2026-12-29 00:00:00|∅"));
        }
        QCOMPARE(boxTexts(dialog), kEmptyBoxes);
        QCOMPARE(cds.listRows(), 2);
        QCOMPARE(cds.listCell(2, store::cd::Number), QStringLiteral("C3"));
    }

    // Spaces trim down to an empty number, and an empty number is searched for like any other: the
    // question comes first, then the not-found notice.
    void notFound_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("unknown number") << "Z9";
        QTest::newRow("empty number") << "";
        QTest::newRow("spaces only") << "   ";
    }
    // A miss throws away the typed values and refreshes the list, so C3 appears. A1 must stay free
    // of loan data.
    void notFound()
    {
        QFETCH(QString, number);
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, number, QStringLiteral("张三"), QStringLiteral("M07"), QString(), QStringLiteral("3"));
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(shownBoxes(desk), (QStringList{kQuestion, kNotFound}));
        QCOMPARE(boxTexts(dialog), kEmptyBoxes);
        QCOMPARE(storedRows(desk.cdRows()),
                 (QStringList{QStringLiteral("A1|春之祭|∅|∅|∅|∅|∅|∅"), QStringLiteral("C3|后来的|∅|∅|∅|∅|∅|∅")}));
        QCOMPARE(cds.listRows(), 2);
    }

    // No ends the press with the typed values kept, unlike a not-found or already-lent result,
    // which clears them. The answer is not remembered, so the second press asks again.
    void answerNoChangesNothing()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QStringLiteral("139"),
             QStringLiteral("7"));
        const QStringList typed = boxTexts(dialog);
        desk.boxes().queue(Answer::No);
        confirm(dialog);
        desk.boxes().queue(Answer::No);
        confirm(dialog); // asks again

        QCOMPARE(shownBoxes(desk), (QStringList{kQuestion, kQuestion}));
        QCOMPARE(boxTexts(dialog), typed);
        QCOMPARE(storedRows(desk.cdRows()), QStringList{QStringLiteral("A1|春之祭|∅|∅|∅|∅|∅|∅")});
    }

    // Numbers need not be unique in the file. The lookup takes the first D4 in stored order, so
    // while that one is lent the second is out of reach, even though it is free.
    void duplicateNumbersLendTheFirstOnly()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("D4"), QStringLiteral("第一张"));
        desk.insertCd(QStringLiteral("D4"), QStringLiteral("第二张"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("D4"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("1"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);
        // The first is lent now, and the lent test looks at the first only.
        fill(dialog, QStringLiteral("D4"), QStringLiteral("李四"), QStringLiteral("M08"), QString(),
             QStringLiteral("1"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(shownBoxes(desk), (QStringList{kQuestion, kQuestion, kAlreadyLent}));
        QCOMPARE(storedRows(desk.cdRows()),
                 (QStringList{QStringLiteral("D4|第一张|M07|张三|2026-12-22 00:00:00||2026-12-23 00:00:00|∅"),
                              QStringLiteral("D4|第二张|∅|∅|∅|∅|∅|∅")}));
    }

    // Boxes left blank are written as empty text, so a loan without a member number still leaves a
    // value that is not Null. By the lent test that CD is taken, and the next attempt is turned
    // down.
    void emptyMemberNumberIsStoredAndCountsAsLent()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("E5"), QStringLiteral("无名"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        typeText(dialog->ui().Text1, QStringLiteral("E5"));
        typeText(dialog->ui().Text5, QStringLiteral("2"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);
        QCOMPARE(storedRows(desk.cdRows()),
                 QStringList{QStringLiteral("E5|无名|||2026-12-22 00:00:00||2026-12-24 00:00:00|∅")});

        fill(dialog, QStringLiteral("E5"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("2"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);
        QCOMPARE(shownBoxes(desk), (QStringList{kQuestion, kQuestion, kAlreadyLent}));
        QCOMPARE(desk.cdRows()[0][store::cd::MemberName].toString(), QString());
    }

    // The due date belongs to the moment of the press, the lending date to the moment of writing.
    // One day from 2026-12-22 gives 2026-12-23, and by the time of writing the clock reads
    // 00:00:05 on the 23rd, so both columns hold the same day.
    void lendingDateIsReadWhenTheRecordIsWritten()
    {
        // Midnight passes while the question is up: the due date was computed before it, the
        // lending date is taken after it.
        TestDesk desk(QDateTime(QDate(2026, 12, 22), QTime(23, 59, 50)));
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        QCOMPARE(dialog->ui().Label6->text(), QStringLiteral("2026/12/22"));
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("1"));
        // Runs when the question appears, which lies between the due date calculation and the
        // write.
        desk.boxes().onShow = [&desk](const ShownBox&) { desk.setNow(QDateTime(QDate(2026, 12, 23), QTime(0, 0, 5))); };
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(desk.cdRows()[0][store::cd::LentOn].toString(), QStringLiteral("2026-12-23 00:00:00"));
        QCOMPARE(desk.cdRows()[0][store::cd::DueOn].toString(), QStringLiteral("2026-12-23 00:00:00"));
        QCOMPARE(dialog->ui().Label6->text(), QStringLiteral("2026/12/22")); // set at load only
    }

    // Enter in a text box reaches Command2 as the dialog's default button.
    void enterPressesConfirm()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("7"));
        desk.boxes().queue(Answer::Yes);
        pressEnter(dialog->ui().Text3);

        QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
        QCOMPARE(desk.cdRows()[0][store::cd::MemberNumber].toString(), QStringLiteral("M07"));
    }

    // Store failures: a message with the error's description, the record unchanged, the
    // dialog open with what was typed.
    void saveRefusedByReadOnlyFile()
    {
        // Reading still works on a read-only file, so the press gets through the question and
        // fails at the write. The failure is therefore the second box, not the first.
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        store::Connection::setReadOnly(true); // before the program opens the file
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("7"));
        const QStringList typed = boxTexts(dialog);
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QVERIFY(desk.boxes().shown[1].text.contains(desk.cdPath()));
        QCOMPARE(storedRows(desk.cdRows()), QStringList{QStringLiteral("A1|春之祭|∅|∅|∅|∅|∅|∅")});
        QCOMPARE(boxTexts(dialog), typed);
        QVERIFY(dialog->isVisible());
        QCOMPARE(cds.listCell(1, store::cd::MemberNumber), QString());

        // Still usable: the next press goes through its steps again.
        desk.boxes().clear();
        desk.boxes().queue(Answer::No);
        confirm(dialog);
        QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
    }

    // The lock is taken after the dialog is open and filled, so only the press runs into it. The
    // failure must not block a later try.
    void lookupBlockedByLockedFile()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("7"));
        FileLock lock(desk.cdPath());
        QVERIFY(lock.locked());
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QCOMPARE(dialog->ui().Text1->text(), QStringLiteral("A1"));

        // Once the other program lets go, the same press lends.
        lock.release();
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);
        // The boxes were not cleared in between, so the count goes from 2 to 3: the retry adds its
        // question and no failure.
        QCOMPARE(desk.boxes().shown.size(), 3);
        QCOMPARE(desk.cdRows()[0][store::cd::MemberNumber].toString(), QStringLiteral("M07"));
        QCOMPARE(cds.listCell(1, store::cd::MemberNumber), QStringLiteral("M07"));
    }

    void databaseFileRemoved()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_out>(cds.main().ui().Command1);
        fill(dialog, QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("M07"), QString(),
             QStringLiteral("7"));
        QVERIFY(QFile::remove(desk.cdPath()));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QVERIFY(desk.boxes().shown[1].text.contains(desk.cdPath()));
        QCOMPARE(dialog->ui().Text1->text(), QStringLiteral("A1"));
        QVERIFY(dialog->isVisible());
        // The failed press must not create a new file in place of the removed one.
        QVERIFY(!QFile::exists(desk.cdPath()));
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a .cpp file;
// without it the class would lack its meta-object code and not link.
BORVIK_TEST(CdOutCheck)
#include "cdoutcheck.moc"
