// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainfrm.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QFile>
#include <QTest>

namespace {

// Drives the CD search panel of the main window the way an operator would and checks what comes
// back. The tests fill a TestDesk with records, start the window, put text in Text2 and then use
// Enter, Command8 and Command9. A change of Text2 runs a search at once; Enter only reports on the
// result that search left, and the two buttons step through it. The outcome is read from the
// detail boxes, the enabled state of the buttons and the messages the desk recorded. Records meant
// to be found must be inserted before the search, since later steps work on its result.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Text1 and Text3 to Text8, in that order.
QStringList detailBoxes(const Ui::mainfrm& ui)
{
    // Text2 is left out because it is the search box. The order is not that of the table's
    // columns: the due date (Text5) and the flag (Text6) come before the lending date (Text7) and
    // the phone number (Text8), so expected lists must be written in box order.
    QStringList texts;
    for (const QLineEdit* box : {ui.Text1, ui.Text3, ui.Text4, ui.Text5, ui.Text6, ui.Text7, ui.Text8})
        texts << box->text();
    return texts;
}

// Marks the boxes with a known text, so that a later comparison tells a box the window wrote to
// from one it left alone.
void fillDetailBoxes(Ui::mainfrm& ui, const QString& text)
{
    for (QLineEdit* box : {ui.Text1, ui.Text3, ui.Text4, ui.Text5, ui.Text6, ui.Text7, ui.Text8})
        box->setText(text);
}

bool browseEnabled(const Ui::mainfrm& ui)
{
    return ui.Command8->isEnabled() && ui.Command9->isEnabled();
}

// Not the negation of browseEnabled: with just one of the two buttons on, both helpers return
// false, so a test using either one also catches the buttons drifting apart.
bool browseDisabled(const Ui::mainfrm& ui)
{
    return !ui.Command8->isEnabled() && !ui.Command9->isEnabled();
}

// The numbers of the whole result, stepped through with Command9 from the first record.
QStringList browseForward(Ui::mainfrm& ui, int count)
{
    // The first number is read before any click, so the window must already show the first record.
    // A count of 3 gives this number and two clicks.
    QStringList numbers{ui.Text1->text()};
    for (int i = 1; i < count; ++i) {
        ui.Command9->click();
        numbers << ui.Text1->text();
    }
    return numbers;
}

} // namespace

// Qt Test runs each private slot as a test. One ending in _data fills the table for its namesake,
// which then runs once per row, with a desk and window of its own each time.
class CdQueryCheck : public QObject {
    Q_OBJECT

private slots:
    // Three keys make three searches: "a" finds C1, because case is ignored, "ab" finds nothing
    // and "abc" finds C2 and C3.
    void typingKeyByKeySearchesEveryPrefix()
    {
        TestDesk desk;
        desk.insertCd("C1", "A");
        // C3 goes in before C2, so the order C2, C3 expected at the end comes from the CD number
        // and not from the order of insertion.
        desk.insertCd("C3", "ABC");
        desk.insertCd("C2", "abc");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);

        QStringList searchedFor;
        QList<bool> enabledWhileUp;
        // The hook runs while a message is still up and samples state that has changed again by
        // the time typeText returns. The search for "ab" shows no message and so leaves no sample.
        desk.boxes().onShow = [&](const ShownBox&) {
            searchedFor << ui.Text2->text();
            enabledWhileUp << browseEnabled(ui);
        };
        typeText(ui.Text2, QStringLiteral("a"));
        QVERIFY(browseEnabled(ui));
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        typeText(ui.Text2, QStringLiteral("b"));
        // Nothing of that name: no message, the buttons off, the boxes as they were.
        QVERIFY(browseDisabled(ui));
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        typeText(ui.Text2, QStringLiteral("c"));

        QCOMPARE(desk.boxes().texts(), QStringList({QStringLiteral("找到1个记录！"), QStringLiteral("找到2个记录！")}));
        QCOMPARE(searchedFor, QStringList({QStringLiteral("a"), QStringLiteral("abc")}));
        // The buttons come on only once the operator has closed the found message.
        QCOMPARE(enabledWhileUp, QList<bool>({false, false}));
        for (const ShownBox& box : std::as_const(desk.boxes().shown)) {
            QCOMPARE(box.buttons, platform::Buttons::Ok);
            QCOMPARE(box.icon, platform::Icon::None);
            QCOMPARE(box.title, platform::kApplicationTitle);
        }
        QVERIFY(browseEnabled(ui));
        QCOMPARE(ui.Text1->text(), QStringLiteral("C2"));
        QCOMPARE(ui.Text2->text(), QStringLiteral("abc"));
        QCOMPARE(browseForward(ui, 2), QStringList({QStringLiteral("C2"), QStringLiteral("C3")}));
    }

    // The expected numbers are listed in ascending order, the order of browsing; their count is
    // also the one the message must give.
    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("trailing star") << "ab*" << QStringList{"C1", "C2", "C4"};
        QTest::newRow("star, other case") << "AB*" << QStringList{"C1", "C2", "C4"};
        // One character stands for the question mark, so the four characters of C5's "[abc" do not
        // fit.
        QTest::newRow("question mark") << "?bc" << QStringList{"C1", "C3"};
        QTest::newRow("digit") << "ab#" << QStringList{"C4"};
        QTest::newRow("range") << "[a-c]b?" << QStringList{"C1", "C2", "C4"};
        // The bracket takes one character other than "a": "xbc" fits and "abc" does not.
        QTest::newRow("not listed") << "[!a]bc" << QStringList{"C3"};
        // C5 bears exactly this name and is still not found, so an unclosed bracket does not fall
        // back to plain text.
        QTest::newRow("unclosed bracket") << "[abc" << QStringList{};
        QTest::newRow("spaces around") << "  xbc " << QStringList{"C3"};
        // Three names begin with "ab", but without a star the pattern has to cover the name from
        // start to end.
        QTest::newRow("no wildcard is the whole name") << "ab" << QStringList{};
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        TestDesk desk;
        desk.insertCd("C4", "ab1");
        desk.insertCd("C2", "abd");
        desk.insertCd("C1", "abc");
        desk.insertCd("C3", "xbc");
        desk.insertCd("C5", "[abc");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);

        // The pattern arrives in a single change, so there is one search and at most one message,
        // unlike typeText, which searches at every key.
        ui.Text2->setText(pattern);
        if (found.isEmpty()) {
            QVERIFY(desk.boxes().shown.isEmpty());
            QVERIFY(browseDisabled(ui));
            QCOMPARE(ui.Text1->text(), QString());
            // The checks below expect a message and enabled buttons, neither of which an empty
            // result gives.
            return;
        }
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("找到%1个记录！").arg(found.size())});
        QVERIFY(browseEnabled(ui));
        QCOMPARE(browseForward(ui, int(found.size())), found);
    }

    void searchTextReachesTheEngineAsAValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        // Only the star acts as a wildcard here and covers "done"; the quote, percent sign and
        // underscore must match themselves.
        QTest::newRow("quote and percent") << "it's 100%_*" << 1;
        // As an SQL LIKE wildcard this would match both records.
        QTest::newRow("percent is no wildcard") << "%" << 0;
        // The underscore would have to stand for the quote in "It's" to find C1.
        QTest::newRow("underscore is no wildcard") << "it_s*" << 0;
        QTest::newRow("statement text") << "x'); DELETE FROM 光盘管理; --" << 0;
        QTest::newRow("double quote") << "\"" << 1;
    }
    void searchTextReachesTheEngineAsAValue()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        TestDesk desk;
        desk.insertCd("C1", "It's 100%_done");
        desk.insertCd("C2", "\"");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.Text2->setText(text);
        QCOMPARE(desk.boxes().texts(),
                 found ? QStringList{QStringLiteral("找到%1个记录！").arg(found)} : QStringList());
        // Both records are still there, so the statement text was compared with names and not run.
        QCOMPARE(desk.cdRows().size(), 2);
    }

    // A search writes only the boxes whose columns hold a value, while a step with the buttons
    // writes all seven and empties those of Null columns.
    void searchDisplayKeepsBoxesOfNullColumnsBrowseDisplayEmptiesThem()
    {
        TestDesk desk;
        // The lending date has no time of day and is shown as "2026/12/1"; the due date has one
        // and is shown with "12:00".
        desk.insertCd({"C1", "交响曲一", "M7", "王小明", at(2026, 12, 1), "13800", at(2026, 12, 8, 12, 0), "是"});
        desk.insertCd("C2", "交响曲二");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        const QStringList lent{"C1", "M7", "王小明", "2026/12/8 12:00", "是", "2026/12/1", "13800"};

        ui.Text2->setText(QStringLiteral("交响曲*"));
        QCOMPARE(detailBoxes(ui), lent);
        ui.Command9->click();
        QCOMPARE(detailBoxes(ui), QStringList({"C2", "", "", "", "", "", ""}));
        ui.Command8->click();
        QCOMPARE(detailBoxes(ui), lent);

        // Found by a search, the CD that is not lent leaves the loan boxes as they were.
        ui.Text2->setText(QStringLiteral("交响曲二"));
        QCOMPARE(detailBoxes(ui), QStringList({"C2", "M7", "王小明", "2026/12/8 12:00", "是", "2026/12/1", "13800"}));
        // The name column has no box: the search box keeps what the operator typed.
        QCOMPARE(ui.Text2->text(), QStringLiteral("交响曲二"));
    }

    void browsingStopsSilentlyAtEitherEnd()
    {
        TestDesk desk;
        desk.insertCd("C2", "乐");
        desk.insertCd("C1", "乐");
        desk.insertCd("C3", "乐");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        ui.Text2->setText(QStringLiteral("乐"));
        // Drops the message of the search, so that the check for no messages at the end covers the
        // browsing alone.
        desk.boxes().clear();
        fillDetailBoxes(ui, QStringLiteral("typed"));

        // The search left the first record current, so there is nowhere to go back to. The boxes
        // keep "typed", which shows that the record is not even displayed again.
        ui.Command8->click();
        QCOMPARE(detailBoxes(ui), QStringList(7, QStringLiteral("typed")));
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C2"));
        ui.Command9->click();
        // The click before this one reached C3; this one is already past the end and changes
        // nothing.
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C3"));
        ui.Text1->setText(QStringLiteral("typed"));
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("typed"));
        // The stop left the last record current, not a place past it.
        ui.Command8->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C2"));
        QCOMPARE(desk.beeps(), 0);
        QVERIFY(desk.boxes().shown.isEmpty());
        QVERIFY(browseEnabled(ui));
    }

    void enterBeforeAnySearchDoesNothing()
    {
        TestDesk desk;
        // An empty name is what an empty search box would find, so the silence below shows that
        // Enter starts no search of its own.
        desk.insertCd("C1", "");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        ui.Text1->setText(QStringLiteral("typed"));
        pressEnter(ui.Text2);
        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(ui.Text1->text(), QStringLiteral("typed"));
        QVERIFY(browseDisabled(ui));
    }

    void enterReportsOnTheLastResultWithoutSearchingAgain()
    {
        TestDesk desk;
        desk.insertCd("C1", "卡门");
        desk.insertCd({"C2", "卡门", "M2", "李四", at(2026, 11, 30), {}, {}, {}});
        desk.insertCd("C3", "卡门");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        typeText(ui.Text2, QStringLiteral("卡门"));
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C2"));
        // Saved since the search: the report does not read the table again.
        desk.insertCd("C0", "卡门");
        fillDetailBoxes(ui, QStringLiteral("typed"));
        desk.boxes().clear();

        QString shownDuringBox;
        // Records what Text1 holds while the message is up: still "typed", so the record is
        // displayed only after the message is closed.
        desk.boxes().onShow = [&](const ShownBox&) { shownDuringBox = ui.Text1->text(); };
        pressEnter(ui.Text2);
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("找到3个记录！")});
        QCOMPARE(desk.boxes().shown[0].title, platform::kApplicationTitle);
        QCOMPARE(shownDuringBox, QStringLiteral("typed"));
        // The current record with the search display: Null columns keep their boxes.
        QCOMPARE(detailBoxes(ui), QStringList({"C2", "M2", "李四", "typed", "typed", "2026/11/30", "typed"}));
        QCOMPARE(ui.Text2->text(), QStringLiteral("卡门"));
        // Enter left C2 current, so the next step leads to C3 and not back to the start of the
        // result.
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C3"));
    }

    void enterOnAnEmptyResultSaysSoAndEmptiesTheDetailBoxes()
    {
        TestDesk desk;
        desk.insertCd({"C1", "卡门", "M2", "李四", at(2026, 11, 30), "139", at(2026, 12, 30), {}});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        ui.Text2->setText(QStringLiteral("卡门"));
        // The question mark needs one more character after the name, so this search finds nothing.
        // It is silent and leaves C1 in the boxes; only Enter reports it and empties them.
        ui.Text2->setText(QStringLiteral("卡门?"));
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(browseDisabled(ui));
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        desk.boxes().clear();

        pressEnter(ui.Text2);
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("对不起，没有该记录！")});
        QCOMPARE(desk.boxes().shown[0].buttons, platform::Buttons::Ok);
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::None);
        QCOMPARE(desk.boxes().shown[0].title, platform::kApplicationTitle);
        QCOMPARE(detailBoxes(ui), QStringList(7, QString()));
        QCOMPARE(ui.Text2->text(), QStringLiteral("卡门?"));
        QVERIFY(browseDisabled(ui));
    }

    void emptySearchBoxFindsEmptyNamesButDoesNotBrowse()
    {
        TestDesk desk;
        desk.insertCd("C1", "");
        desk.insertCd("C2", "");
        desk.insertCd("C3", "x");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        typeText(ui.Text2, QStringLiteral("x"));
        // Leaves the box empty, which searches for the empty name and finds C1 and C2.
        pressKey(ui.Text2, Qt::Key_Backspace);
        QCOMPARE(desk.boxes().texts(), QStringList({QStringLiteral("找到1个记录！"), QStringLiteral("找到2个记录！")}));
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        QVERIFY(browseEnabled(ui));
        // The buttons are enabled, but a click does not move while the search box is empty.
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        // Spaces are searched for as the empty name, and they let the buttons move.
        ui.Text2->setText(QStringLiteral("  "));
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C2"));
    }

    void engineFailureIsReportedAndThePanelStaysUsable()
    {
        TestDesk desk;
        desk.insertCd("C1", "卡门");
        desk.insertCd({"C2", "卡门", "M1", "张三", {}, {}, {}, {}});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        ui.Text2->setText(QStringLiteral("卡门"));
        QVERIFY(browseEnabled(ui));
        desk.boxes().clear();

        const QString away = desk.cdPath() + QStringLiteral(".away");
        // With the file gone from its path the next search must fail. It has to use a different
        // text, since setting the same one again would signal no change.
        QVERIFY(QFile::rename(desk.cdPath(), away));
        ui.Text2->setText(QStringLiteral("卡"));
        // No CD is named "卡", and an empty result shows no message, so this one box can only be
        // the failure report.
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(desk.boxes().shown[0].text.contains(desk.cdPath()));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));
        QVERIFY(browseDisabled(ui));
        // No result to report on.
        pressEnter(ui.Text2);
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));

        QVERIFY(QFile::rename(away, desk.cdPath()));
        ui.Text2->setText(QStringLiteral("卡门"));
        // The failure report is still in the list, so only the last message is compared.
        QCOMPARE(desk.boxes().texts().last(), QStringLiteral("找到2个记录！"));
        ui.Command9->click();
        QCOMPARE(ui.Text3->text(), QStringLiteral("M1"));
    }

    void unreadableDateIsReportedAndBrowsingGoesOn()
    {
        TestDesk desk;
        desk.insertCd({"C1", "卡门", "M1", "张三", "not a date", {}, {}, {}});
        desk.insertCd({"C2", "卡门", "M2", "李四", {}, {}, {}, {}});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        ui.Text2->setText(QStringLiteral("卡门"));
        // The found message comes first, then the warning about the date of the record being
        // displayed.
        QCOMPARE(desk.boxes().shown.size(), 2);
        QCOMPARE(desk.boxes().shown[1].icon, platform::Icon::Warning);
        QVERIFY(desk.boxes().shown[1].text.contains(QStringLiteral("not a date")));
        QVERIFY(browseEnabled(ui));
        ui.Command9->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C2"));
        QCOMPARE(ui.Text3->text(), QStringLiteral("M2"));
        // Displaying the record leaves the unreadable text in the file as it was.
        QCOMPARE(desk.cdRows()[0][4], QVariant(QStringLiteral("not a date")));
    }

    // A date written into the file as the program shows it (with the sqlite3 shell, say) is read
    // as the program reads a typed date: the panel and the list show it like a stored one.
    void dateInTheShownFormIsReadAsADate()
    {
        TestDesk desk;
        // The due date also has spaces around it, which must not keep it from being read.
        desk.insertCd({"C1", "卡门", "M1", "张三", "2026/12/20", "138", " 2026/12/21 18:00 ", {}});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(0);
        ui.Text2->setText(QStringLiteral("卡门"));
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("找到1个记录！")});
        QCOMPARE(ui.Text7->text(), QStringLiteral("2026/12/20"));
        QCOMPARE(ui.Text5->text(), QStringLiteral("2026/12/21 18:00"));
        // Column 0 of the grid is not a table column, so the due date, index 6 in a row of cdRows,
        // is column 7 here.
        QCOMPARE(ui.MSFlexGrid1->textMatrix(1, 7), QStringLiteral("2026/12/21 18:00"));
        QCOMPARE(desk.cdRows()[0][4], QVariant(QStringLiteral("2026/12/20")));
    }

    // After the search, the second match (the table's last record) is changed behind the panel.
    void browseShowsNoRecordTheSearchDidNotFind_data()
    {
        QTest::addColumn<QString>("change");
        // SQLite gives a new record the highest rowid plus one. With record 2 deleted the highest
        // is 1, so X9 gets rowid 2, the place the search remembers for C2.
        QTest::newRow("deleted, its rowid taken by a new record") << QStringLiteral(
            "DELETE FROM \"光盘管理\" WHERE rowid = 2; INSERT INTO \"光盘管理\" VALUES ('X9', '卡门', "
            "'M9', '外人', '2026-12-01 00:00:00', '999', '2026-12-09 00:00:00', '是')");
        // Even a matching name does not admit X9, because the search never found it.
        QTest::newRow("deleted, its rowid taken by a new record that matches too") << QStringLiteral(
            "DELETE FROM \"光盘管理\" WHERE rowid = 2; INSERT INTO \"光盘管理\" VALUES ('X9', '天鹅湖', "
            "'M9', '外人', '2026-12-01 00:00:00', '999', '2026-12-09 00:00:00', '是')");
        // The rowid still leads to the same record, but its name no longer fits the search.
        QTest::newRow("renamed, no longer a match")
            << QStringLiteral("UPDATE \"光盘管理\" SET \"光盘名称\" = '卡门', \"借用人姓名\" = '外人' WHERE rowid = 2");
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM \"光盘管理\" WHERE rowid = 2");
    }
    void browseShowsNoRecordTheSearchDidNotFind()
    {
        QFETCH(QString, change);
        TestDesk desk;
        desk.insertCd("C1", "天鹅湖");
        desk.insertCd({"C2", "天鹅湖", "M2", "张三", at(2026, 12, 1), "138", at(2026, 12, 30), {}});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.Text2->setText(QStringLiteral("天鹅湖"));
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        desk.exec(desk.cdPath(), change);

        // Treated as deleted: nothing of it, and nothing of another record in its place.
        ui.Command9->click();
        QCOMPARE(detailBoxes(ui), QStringList(7, QString()));
        // The missing record keeps its place in the result: one step back from it is C1, and one
        // step forward is the empty place again.
        ui.Command8->click();
        QCOMPARE(ui.Text1->text(), QStringLiteral("C1"));
        ui.Command9->click();
        fillDetailBoxes(ui, QStringLiteral("前"));
        // Enter reports on the record the browse reached: the search display leaves its boxes.
        pressEnter(ui.Text2);
        // The count stays the one the search made, so Enter repeats its message although one of
        // the two records is gone.
        QCOMPARE(desk.boxes().texts(), QStringList(2, QStringLiteral("找到2个记录！")));
        QCOMPARE(detailBoxes(ui), QStringList({QString(), "前", "前", "前", "前", "前", "前"}));
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated .moc has to be included after the class;
// without it the class's meta-object would be undefined at link time.
BORVIK_TEST(CdQueryCheck)
#include "cdquerycheck.moc"
