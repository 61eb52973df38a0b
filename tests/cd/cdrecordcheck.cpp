// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd/cd_record.h"
#include "cddesk.h"
#include "store/connection.h"
#include "ui_cd_record.h"

#include <QFile>
#include <QTest>

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// Tests the dialog that adds and deletes CD records by clicking and typing, then comparing boxes,
// stored rows and the main window's list. Its halves work apart: Text1, Option1 and Command1
// delete, Text2, Text3 and Command2 add, and Command3 resets. Deleting searches first and asks
// only about a record it found; adding prepares a record, asks, and then writes or discards it. A
// finished press clears the text boxes of its own half, while a store failure keeps the text.
const QString kDeleteQuestion =
    boxText(QStringLiteral("确定要删除吗？"), Buttons::YesNo, Icon::Question, QStringLiteral("验证"));
const QString kAddQuestion =
    boxText(QStringLiteral("确定要添加吗？"), Buttons::YesNo, Icon::Question, QStringLiteral("验证"));
const QString kNotFound = boxText(QStringLiteral("没有该光盘！！"), Buttons::Ok, Icon::None, QStringLiteral("Borvik"));

// Expected row of a CD without a loan: number and name, then six Null columns. Both values go in
// with one arg call, so a percent sign in the number is not taken as a place for the name.
QString plain(const QString& number, const QString& name)
{
    return QStringLiteral("%1|%2|∅|∅|∅|∅|∅|∅").arg(number, name);
}

// Command1 is also the default button, so Enter in a text box does the same as this click.
void pressDelete(cd_record* dialog)
{
    QTest::mouseClick(dialog->ui().Command1, Qt::LeftButton);
}

void pressAdd(cd_record* dialog)
{
    QTest::mouseClick(dialog->ui().Command2, Qt::LeftButton);
}

// A delete takes place only with Option1 checked; without it the same button merely clears and
// refreshes. A failing QVERIFY here marks the test failed and leaves this helper, but the calling
// test goes on.
void selectDelete(cd_record* dialog)
{
    QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton);
    QVERIFY(dialog->ui().Option1->isChecked());
}

} // namespace

class CdRecordCheck : public QObject {
    Q_OBJECT

private slots:
    // Three deletes empty the file: the first D4, the other D4, then A1. Each removes a single
    // record, the first with that number in stored order. The option stays checked in between, so
    // it is selected once.
    void deleteRemovesTheFirstRecordOfTheNumber()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("D4"), QStringLiteral("第一张"));
        desk.insertCd({QStringLiteral("A1"),
                       QStringLiteral("借出的"),
                       QStringLiteral("M01"),
                       QStringLiteral("张三"),
                       QDateTime(QDate(2026, 12, 20), QTime(0, 0)),
                       {},
                       QDateTime(QDate(2026, 12, 30), QTime(0, 0)),
                       {}});
        desk.insertCd(QStringLiteral("D4"), QStringLiteral("第二张"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        QVERIFY(dialog);
        selectDelete(dialog);
        typeText(dialog->ui().Text1, QStringLiteral(" D4 "));
        desk.boxes().queue(Answer::Yes);
        pressDelete(dialog);

        QCOMPARE(shownBoxes(desk), QStringList{kDeleteQuestion});
        QCOMPARE(dialog->ui().Text1->text(), QString());
        QVERIFY(dialog->ui().Option1->isChecked());
        QCOMPARE(storedRows(desk.cdRows()).size(), 2);
        QCOMPARE(storedRows(desk.cdRows()).last(), plain(QStringLiteral("D4"), QStringLiteral("第二张")));
        QCOMPARE(cds.listRows(), 2);

        // A second delete of the number takes the other; a lent CD goes without a lent test.
        typeText(dialog->ui().Text1, QStringLiteral("D4"));
        desk.boxes().queue(Answer::Yes);
        pressDelete(dialog);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        desk.boxes().queue(Answer::Yes);
        pressDelete(dialog);
        QCOMPARE(shownBoxes(desk), (QStringList{kDeleteQuestion, kDeleteQuestion, kDeleteQuestion}));
        QVERIFY(desk.cdRows().isEmpty());
        QCOMPARE(cds.listRows(), 0);
    }

    // Without the option the button asks nothing and deletes nothing, yet it still clears the
    // number and reloads the list, so C3 turns up.
    void deleteWithoutTheOptionOnlyRefreshes()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的"));
        pressDelete(dialog);

        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(dialog->ui().Text1->text(), QString());
        QCOMPARE(storedRows(desk.cdRows()), (QStringList{plain(QStringLiteral("A1"), QStringLiteral("春之祭")),
                                                         plain(QStringLiteral("C3"), QStringLiteral("后来的"))}));
        QCOMPARE(cds.listRows(), 2);
    }

    // Not found skips the question altogether, the reverse of lending, where the question comes
    // before the lookup.
    void deleteNotFoundOrAnsweredNo_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("unknown number") << "Z9" << QStringList{kNotFound};
        QTest::newRow("empty number") << "" << QStringList{kNotFound};
        QTest::newRow("answered No") << "A1" << QStringList{kDeleteQuestion};
    }
    // The three rows end alike: nothing deleted, the number cleared, the list refreshed to include
    // C3. A No clears the number here, whereas the lending dialog keeps its text.
    void deleteNotFoundOrAnsweredNo()
    {
        QFETCH(QString, number);
        QFETCH(QStringList, boxes);
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        selectDelete(dialog);
        typeText(dialog->ui().Text1, number);
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("后来的"));
        desk.boxes().queue(Answer::No);
        pressDelete(dialog);

        QCOMPARE(shownBoxes(desk), boxes);
        QCOMPARE(storedRows(desk.cdRows()).size(), 2);
        QCOMPARE(dialog->ui().Text1->text(), QString());
        QCOMPARE(cds.listRows(), 2);
    }

    // Missing or repeated values do not stop an add: an empty number is stored as empty text, and
    // a second A1 goes in after the first.
    void add_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trimmed") << " N7 "
                                 << "  月光  " << plain(QStringLiteral("N7"), QStringLiteral("月光"));
        QTest::newRow("both empty: empty texts") << ""
                                                 << "" << plain(QString(), QString());
        QTest::newRow("number already there: stored again")
            << "A1"
            << "又一张" << plain(QStringLiteral("A1"), QStringLiteral("又一张"));
    }
    void add()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        typeText(dialog->ui().Text2, number);
        typeText(dialog->ui().Text3, name);
        // The record is staged before the question: the file has nothing new while it is up.
        int rowsWhileAsked = -1;
        // Counts the stored rows at the moment the question is shown. The value stays -1 if no box
        // comes up; the expected 1 is A1 alone, since the new record is not written until Yes.
        desk.boxes().onShow = [&](const ShownBox&) { rowsWhileAsked = int(desk.cdRows().size()); };
        desk.boxes().queue(Answer::Yes);
        pressAdd(dialog);

        QCOMPARE(shownBoxes(desk), QStringList{kAddQuestion});
        QCOMPARE(rowsWhileAsked, 1);
        QCOMPARE(storedRows(desk.cdRows()),
                 (QStringList{plain(QStringLiteral("A1"), QStringLiteral("春之祭")), stored}));
        QVERIFY(desk.cdRows()[1][store::cd::Number].isValid()); // empty text, not Null
        QCOMPARE(dialog->ui().Text2->text(), QString());
        QCOMPARE(dialog->ui().Text3->text(), QString());
        QCOMPARE(cds.listRows(), 2);
        QCOMPARE(cds.listCell(2, store::cd::Name), stored.section(u'|', 1, 1));
    }

    // The second add leaves the number blank: if the record dropped by No were reused, X1 would
    // show up in the stored row.
    void addAnsweredNoIsDiscarded()
    {
        TestDesk desk;
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        typeText(dialog->ui().Text2, QStringLiteral("X1"));
        typeText(dialog->ui().Text3, QStringLiteral("不要的"));
        desk.boxes().queue(Answer::No);
        pressAdd(dialog);
        QVERIFY(desk.cdRows().isEmpty());
        QCOMPARE(dialog->ui().Text2->text(), QString());
        QCOMPARE(dialog->ui().Text3->text(), QString());

        // The next add starts a fresh record: nothing of the discarded one comes back.
        typeText(dialog->ui().Text3, QStringLiteral("要的"));
        desk.boxes().queue(Answer::Yes);
        pressAdd(dialog);
        QCOMPARE(shownBoxes(desk), (QStringList{kAddQuestion, kAddQuestion}));
        QCOMPARE(storedRows(desk.cdRows()), QStringList{plain(QString(), QStringLiteral("要的"))});
    }

    // Enter goes to the default button Command1 even when the cursor is in the add half, so Text2
    // and Text3 do not add with it. Command2 takes Enter for itself only while it has the focus.
    void enterInTheAddFramePressesDelete()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        typeText(dialog->ui().Text2, QStringLiteral("N7"));
        typeText(dialog->ui().Text3, QStringLiteral("月光"));

        // Without "删除该记录": the list refreshed and the delete number cleared, nothing added.
        pressEnter(dialog->ui().Text3);
        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(dialog->ui().Text1->text(), QString());
        QCOMPARE(dialog->ui().Text2->text(), QStringLiteral("N7"));
        QCOMPARE(storedRows(desk.cdRows()), QStringList{plain(QStringLiteral("A1"), QStringLiteral("春之祭"))});

        // With it: the delete question for the number in the delete frame.
        selectDelete(dialog);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        desk.boxes().queue(Answer::Yes);
        pressEnter(dialog->ui().Text2);
        QCOMPARE(shownBoxes(desk), QStringList{kDeleteQuestion});
        QVERIFY(desk.cdRows().isEmpty());

        // Enter on the add button itself presses the add, not the default.
        desk.boxes().clear();
        dialog->ui().Command2->setFocus();
        pressEnter(dialog->ui().Command2);
        QCOMPARE(shownBoxes(desk), QStringList{kAddQuestion});
    }

    // Command3 clears Text1, Text2 and Option1 but leaves the name in Text3. It also unchecks the
    // option, which a second click on the option cannot do.
    void resetClearsBothNumbersAndTheOption()
    {
        TestDesk desk;
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        selectDelete(dialog);
        // The null QPoint means the middle of the widget, and the 1000 ms delay sets this click
        // apart from the one before.
        QTest::mouseClick(dialog->ui().Option1, Qt::LeftButton, {}, QPoint(), 1000);
        QVERIFY(dialog->ui().Option1->isChecked()); // the operator cannot clear it
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        typeText(dialog->ui().Text2, QStringLiteral("N7"));
        typeText(dialog->ui().Text3, QStringLiteral("月光"));
        QTest::mouseClick(dialog->ui().Command3, Qt::LeftButton);

        QCOMPARE(dialog->ui().Text1->text(), QString());
        QCOMPARE(dialog->ui().Text2->text(), QString());
        QCOMPARE(dialog->ui().Text3->text(), QStringLiteral("月光"));
        QVERIFY(!dialog->ui().Option1->isChecked());
        QVERIFY(desk.boxes().shown.isEmpty());

        // Selectable again afterwards.
        selectDelete(dialog);
    }

    void escCloses_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("delete frame") << "Text1";
        QTest::newRow("add frame") << "Text3";
    }
    // Escape closes the dialog from either half with text still typed in, writes nothing, and
    // makes the main window usable again.
    void escCloses()
    {
        QFETCH(QString, focus);
        TestDesk desk;
        CdDesk cds(desk);
        // A QPointer turns null by itself when the dialog is destroyed; a plain pointer would
        // dangle and could not be tested afterwards.
        QPointer<cd_record> dialog = cds.open<cd_record>(cds.main().ui().Command3);
        auto* box = dialog->findChild<QLineEdit*>(focus);
        typeText(box, QStringLiteral("X"));
        QTest::keyClick(box, Qt::Key_Escape);
        deleteClosedWindows();
        QVERIFY(!dialog);
        QVERIFY(cds.main().isEnabled());
        QVERIFY(desk.cdRows().isEmpty());
    }

    // Store failures: a message with the error's description, the table unchanged, the
    // dialog open with what was typed.
    void tableMissingAtOpening()
    {
        // The file is removed after the main window has loaded, so the one failure comes from
        // opening this dialog. It opens all the same and blocks the main window.
        TestDesk desk;
        CdDesk cds(desk);
        QVERIFY(QFile::remove(desk.cdPath()));
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!cds.main().isEnabled());
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(isFailureBox(desk.boxes().shown[0]));
        QVERIFY(desk.boxes().shown[0].text.contains(desk.cdPath()));

        typeText(dialog->ui().Text2, QStringLiteral("N7"));
        // No answer is queued: with the file gone the add fails before it can ask, so the second
        // box is the failure itself.
        pressAdd(dialog);
        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QCOMPARE(dialog->ui().Text2->text(), QStringLiteral("N7"));
    }

    // With a read-only file both presses get as far as their question and fail when they write.
    // The boxes pile up over the two presses as question, failure, question, failure, hence index
    // 2 for the delete question.
    void addAndDeleteRefusedByReadOnlyFile()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("A1"), QStringLiteral("春之祭"));
        const QStringList before = storedRows(desk.cdRows());
        store::Connection::setReadOnly(true);
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        QVERIFY(desk.boxes().shown.isEmpty()); // reading is fine

        typeText(dialog->ui().Text2, QStringLiteral("N7"));
        typeText(dialog->ui().Text3, QStringLiteral("月光"));
        desk.boxes().queue(Answer::Yes);
        pressAdd(dialog);
        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QCOMPARE(dialog->ui().Text2->text(), QStringLiteral("N7"));
        QCOMPARE(dialog->ui().Text3->text(), QStringLiteral("月光"));

        selectDelete(dialog);
        typeText(dialog->ui().Text1, QStringLiteral("A1"));
        desk.boxes().queue(Answer::Yes);
        pressDelete(dialog);
        QCOMPARE(desk.boxes().shown.size(), 4);
        QCOMPARE(shownBoxes(desk)[2], kDeleteQuestion);
        QVERIFY(isFailureBox(desk.boxes().shown[3]));
        QCOMPARE(dialog->ui().Text1->text(), QStringLiteral("A1"));

        QCOMPARE(storedRows(desk.cdRows()), before);
        QCOMPARE(cds.listRows(), 1);
        QVERIFY(dialog->isVisible());
    }

    // The lock is taken once the dialog is open, so it affects the press alone. N7 stays in Text2,
    // and the retry needs no new typing.
    void addBlockedByLockedFile()
    {
        TestDesk desk;
        CdDesk cds(desk);
        auto* dialog = cds.open<cd_record>(cds.main().ui().Command3);
        typeText(dialog->ui().Text2, QStringLiteral("N7"));
        FileLock lock(desk.cdPath());
        QVERIFY(lock.locked());
        desk.boxes().queue(Answer::Yes);
        pressAdd(dialog);
        QCOMPARE(desk.boxes().shown.size(), 2);
        QVERIFY(isFailureBox(desk.boxes().shown[1]));
        QCOMPARE(dialog->ui().Text2->text(), QStringLiteral("N7"));

        // Once the lock is gone the same add goes through, once.
        lock.release();
        desk.boxes().queue(Answer::Yes);
        pressAdd(dialog);
        // Exactly one N7 row: the refused attempt must not leave a prepared record that is written
        // along with the retry. The name was left blank and is stored as empty text.
        QCOMPARE(storedRows(desk.cdRows()), QStringList{plain(QStringLiteral("N7"), QString())});
        QCOMPARE(cds.listRows(), 1);
    }
};

// The include after this line brings in the generated meta-object code of CdRecordCheck, without
// which the class would not link.
BORVIK_TEST(CdRecordCheck)
#include "cdrecordcheck.moc"
