// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd/cd_in.h"
#include "cddesk.h"
#include "store/connection.h"
#include "store/datacontrol.h"
#include "ui_cd_in.h"

#include <QFile>
#include <QTest>

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// Returns lent CDs through the dialog opened from the running main window, and checks the stored
// rows, the number box and the main list after each press. Rows inserted before CdDesk starts the
// window are in the list from the beginning; a row C3 inserted later shows whether a press
// refreshed the list. Boxes are compared as one line of text each, with buttons, icon and title,
// so an answer must be queued before the press that asks for it.
const QString kQuestion = boxText(QStringLiteral("现在归还吗？"), Buttons::YesNo, Icon::None, QStringLiteral("验证"));
const QString kNotFound =
    boxText(QStringLiteral("没有该光盘号！！"), Buttons::Ok, Icon::None, QStringLiteral("Borvik"));

const QDateTime kLentOn(QDate(2026, 12, 1), QTime(0, 0));
// The loan falls due a week and twelve hours after it began; the desk's clock decides on which
// side of this moment a test runs.
const QDateTime kDueOn(QDate(2026, 12, 8), QTime(12, 0));

// A CD lent and overdue.
QVariantList lentCd(const QString& number, const QString& name)
{
    // The values follow the order of the table's columns, which storedRows keeps when it joins
    // them. The closing "是" is the overdue mark.
    return {number,
            name,
            QStringLiteral("M01"),
            QStringLiteral("张三"),
            kLentOn,
            QStringLiteral("139"),
            kDueOn,
            QStringLiteral("是")};
}

// The row expected after a return: number and name stay, the other six columns are Null.
// storedRows prints "∅" for an invalid value, while an empty string would leave a blank cell, so a
// column merely set to empty text would fail the comparison.
QString returned(const QString& number, const QString& name)
{
    return QStringLiteral("%1|%2|∅|∅|∅|∅|∅|∅").arg(number, name);
}

// Returns after the whole operation has finished, message boxes included, so callers queue answers
// before it and check results right after.
void confirm(cd_in* dialog)
{
    QTest::mouseClick(dialog->ui().Command2, Qt::LeftButton);
}

} // namespace

// In each test the TestDesk is declared before the CdDesk, which keeps a reference to it and owns
// the main window. Locals are destroyed in reverse order, so the window is gone before its desk.
class CdInCheck : public QObject {
    Q_OBJECT

private slots:
    void withoutReturnNowNothingHappens()
    {
        TestDesk desk;
        desk.insertCd(lentCd(QStringLiteral("A1"), QStringLiteral("春之祭")));
        const QStringList before = storedRows(desk.cdRows());
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        QVERIFY(dialog);
        QVERIFY(!dialog->ui().Option1->isChecked());
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        // Written straight to the table after the list was loaded. The list can show it after a
        // refresh and not before.
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的"));
        confirm(dialog);

        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(dialog->ui().Text1->text(), QStringLiteral("A1"));
        // Just the first row is compared, because C3 has been added since the copy was made.
        QCOMPARE(storedRows(desk.cdRows()).first(), before.first());
        QCOMPARE(cds.listRows(), 1); // not refreshed
    }

    void returnEmptiesEveryLoanColumn()
    {
        TestDesk desk;
        desk.insertCd(lentCd(QStringLiteral("A1"), QStringLiteral("春之祭")));
        desk.insertCd(lentCd(QStringLiteral("B2"), QStringLiteral("安魂曲")));
        CdDesk cds(desk);
        // The list shows the overdue mark at the start, so its absence at the end is a real
        // change.
        QCOMPARE(cds.listCell(1, store::cd::Overdue), QStringLiteral("是"));
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton);
        // The only option of its frame: neither a click nor Space clears it.
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton, {}, QPoint(), 1000);
        QTest::keyClick(dialog->ui().Option1, Qt::Key_Space);
        QVERIFY(dialog->ui().Option1->isChecked());
        // The spaces around the number are ignored when the CD is looked up.
        typeText(dialog->ui().Text1, QStringLiteral("  A1 "));
        desk.boxes().queue(Answer::Yes);
        // What the list shows at the moment it is told of the change: on screen it keeps that
        // until something repaints it, however fresh a later look would be.
        QStringList shownWhenTold;
        // The connection is kept so that it can be cut after this one return.
        const QMetaObject::Connection watch =
            QObject::connect(cds.main().ui().MSFlexGrid1->dataSource(), &store::DataControl::refreshed,
                             [&] { shownWhenTold << cds.listCell(1, store::cd::MemberNumber); });
        confirm(dialog);
        // The lambda refers to shownWhenTold, which is destroyed before cds; a later refresh must
        // not reach it.
        QObject::disconnect(watch);

        // One entry means one refresh, and its empty text means the new data was already in the
        // list when the signal came.
        QCOMPARE(shownWhenTold, QStringList{QString()});
        QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
        QCOMPARE(dialog->ui().Text1->text(), QString());
        QCOMPARE(storedRows(desk.cdRows()).first(), returned(QStringLiteral("A1"), QStringLiteral("春之祭")));
        QCOMPARE(cds.listCell(1, store::cd::MemberNumber), QString());
        QCOMPARE(cds.listCell(1, store::cd::Overdue), QString());

        // The option stays selected: a number and Enter return the next CD.
        QVERIFY(dialog->ui().Option1->isChecked());
        typeText(dialog->ui().Text1, QStringLiteral("B2"));
        desk.boxes().queue(Answer::Yes);
        // Enter in the number box does the same as a press of the button.
        pressEnter(dialog->ui().Text1);
        QCOMPARE(shownBoxes(desk), (QStringList{kQuestion, kQuestion}));
        QCOMPARE(storedRows(desk.cdRows()), (QStringList{returned(QStringLiteral("A1"), QStringLiteral("春之祭")),
                                                         returned(QStringLiteral("B2"), QStringLiteral("安魂曲"))}));

        // A CD that is not lent is asked about just the same, and stays as it was.
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);
        // Two questions came from the returns before, so the third belongs to the CD that is not
        // lent.
        QCOMPARE(desk.boxes().shown.size(), 3);
        QCOMPARE(storedRows(desk.cdRows()).first(), returned(QStringLiteral("A1"), QStringLiteral("春之祭")));
    }

    void answerNoLeavesTheRecord()
    {
        TestDesk desk;
        desk.insertCd(lentCd(QStringLiteral("A1"), QStringLiteral("春之祭")));
        const QStringList before = storedRows(desk.cdRows());
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        // The late row again serves to detect a refresh.
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的"));
        desk.boxes().queue(Answer::No);
        confirm(dialog);

        QCOMPARE(shownBoxes(desk), QStringList{kQuestion});
        QCOMPARE(storedRows(desk.cdRows()).first(), before.first());
        QCOMPARE(dialog->ui().Text1->text(), QString());
        // Both rows are listed, so answering No refreshes the list although the loan is kept.
        // Without the option chosen, the list stays as it was.
        QCOMPARE(cds.listRows(), 2);
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("unknown number") << "Z9";
        // An empty box gets no message of its own: it is searched for like any number and not
        // found.
        QTest::newRow("empty number") << "";
    }
    void notFound()
    {
        QFETCH(QString, number);
        TestDesk desk;
        desk.insertCd(lentCd(QStringLiteral("A1"), QStringLiteral("春之祭")));
        const QStringList before = storedRows(desk.cdRows());
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton);
        typeText(dialog->ui().Text1, number);
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的"));
        // No answer is queued, since an unknown number leads to a message and not to the question.
        confirm(dialog);

        QCOMPARE(shownBoxes(desk), QStringList{kNotFound});
        QCOMPARE(dialog->ui().Text1->text(), QString());
        QCOMPARE(storedRows(desk.cdRows()).first(), before.first());
        // The list is refreshed even though no CD was found.
        QCOMPARE(cds.listRows(), 2);
    }

    void duplicateNumbersReturnTheFirstOnly()
    {
        TestDesk desk;
        desk.insertCd(lentCd(QStringLiteral("D4"), QStringLiteral("第一张")));
        desk.insertCd(lentCd(QStringLiteral("D4"), QStringLiteral("第二张")));
        const QStringList before = storedRows(desk.cdRows());
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton);
        typeText(dialog->ui().Text1, QStringLiteral("D4"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        // The second D4 must match its earlier copy in every column, so the return stops at the
        // first match.
        QCOMPARE(storedRows(desk.cdRows()),
                 (QStringList{returned(QStringLiteral("D4"), QStringLiteral("第一张")), before[1]}));
    }

    // Store failures: a message with the error's description, the record unchanged, the
    // dialog open with the number still in its box.
    void databaseFileRemoved()
    {
        TestDesk desk;
        desk.insertCd(lentCd(QStringLiteral("A1"), QStringLiteral("春之祭")));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        // The option is left off on purpose: even then the press has to report the missing file.
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        QVERIFY(QFile::remove(desk.cdPath()));
        // The whole table is opened at every press, before the option is read.
        confirm(dialog);

        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(isFailureBox(desk.boxes().shown[0]));
        // The message names the full path of the file that could not be opened.
        QVERIFY(desk.boxes().shown[0].text.contains(desk.cdPath()));
        QCOMPARE(dialog->ui().Text1->text(), QStringLiteral("A1"));
        QVERIFY(dialog->isVisible());
    }

    void saveRefusedByReadOnlyFile()
    {
        TestDesk desk;
        desk.setNow(QDateTime(QDate(2026, 12, 5), QTime(9, 0))); // not overdue yet: start-up saves nothing
        desk.insertCd(lentCd(QStringLiteral("A1"), QStringLiteral("春之祭")));
        const QStringList before = storedRows(desk.cdRows());
        // Set after the insert, which writes, and before the window starts. The CD can still be
        // read, so the question comes first and the save fails after it.
        store::Connection::setReadOnly(true);
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_in>(cds.main().ui().Command2);
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        desk.boxes().queue(Answer::Yes);
        confirm(dialog);

        // Box 0 is the question, box 1 the failure.
        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QCOMPARE(storedRows(desk.cdRows()), before);
        QCOMPARE(dialog->ui().Text1->text(), QStringLiteral("A1"));
        // The list still names the member, so the refused change does not show up there.
        QCOMPARE(cds.listCell(1, store::cd::MemberNumber), QStringLiteral("M01"));

        // Still usable: another press asks again.
        desk.boxes().queue(Answer::No);
        // The number is still in the box and the option still chosen, so the press needs no new
        // input.
        confirm(dialog);
        QCOMPARE(desk.boxes().shown.size(), 3);
        QCOMPARE(desk.boxes().shown[2].text, QStringLiteral("现在归还吗？"));
    }
};

// The class is defined in this .cpp file, so its moc output has to be included here as well.
BORVIK_TEST(CdInCheck)
#include "cdincheck.moc"
