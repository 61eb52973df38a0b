// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainfrm.h"
#include "platform/pictures.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QFile>
#include <QTest>

namespace {

// Seconds are always zero. A call with the date alone means midnight, which the boxes show as a
// bare date ("2026/12/1"), while a time such as 12:00 is shown after it ("2026/12/25 12:00").
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Text9 and Text11 to Text16, in that order.
QStringList detailBoxes(const Ui::mainfrm& ui)
{
    // The expected lists below follow this order. It is the field order of insertBook without the
    // book's name, which is in Text10: {"B2", "同名", "M9", ...} reads back as "B2", "M9", and so
    // on.
    QStringList texts;
    for (const QLineEdit* box : {ui.Text9, ui.Text11, ui.Text12, ui.Text13, ui.Text14, ui.Text15, ui.Text16})
        texts << box->text();
    return texts;
}

// Overwrites the same seven boxes that detailBoxes reads, so a test can tell a box that was left
// alone from one that was emptied or rewritten.
void fillDetailBoxes(Ui::mainfrm& ui, const QString& text)
{
    for (QLineEdit* box : {ui.Text9, ui.Text11, ui.Text12, ui.Text13, ui.Text14, ui.Text15, ui.Text16})
        box->setText(text);
}

bool browseEnabled(const Ui::mainfrm& ui)
{
    return ui.Command10->isEnabled() && ui.Command11->isEnabled();
}

// Not the negation of browseEnabled: if one button is on and the other off, both helpers return
// false, so a half-switched pair fails whichever check is used.
bool browseDisabled(const Ui::mainfrm& ui)
{
    return !ui.Command10->isEnabled() && !ui.Command11->isEnabled();
}

// A QCOMPARE that fails here returns from this helper only. The test is marked as failed, but the
// calling test runs on.
void verifyFoundBox(const ShownBox& box, int count)
{
    QCOMPARE(box.text, QStringLiteral("找到%1个记录！").arg(count));
    QCOMPARE(box.buttons, platform::Buttons::Ok);
    QCOMPARE(box.icon, platform::Icon::Warning);
    QCOMPARE(box.title, QStringLiteral("提示"));
}

} // namespace

// Drives the book query panel of the main window as an operator would: it types names into Text10,
// presses Enter and clicks Command10 (back) and Command11 (forward), then checks the detail boxes,
// message boxes and beeps. Qt Test runs the private slots, and a slot with a _data partner runs
// once per row. Each run builds its own TestDesk, so no state passes between tests. Books are
// inserted before the search that should find them, and the desk is declared before the window so
// that it is destroyed after it.
class BookQueryCheck : public QObject {
    Q_OBJECT

private slots:
    // Types "abcd" one letter at a time. Each letter starts a search, but only "ab" and "abc"
    // equal a stored name, so two boxes appear; the misses at "a" and "abcd" stay silent.
    void onlyTheWholeNameFindsTheBook()
    {
        TestDesk desk;
        desk.insertBook("B1", "abc");
        desk.insertBook("B2", "ab");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);

        QStringList searchedFor;
        // Runs while a box is up, so it records which text in Text10 led to that box.
        desk.boxes().onShow = [&](const ShownBox&) { searchedFor << ui.Text10->text(); };
        typeText(ui.Text10, QStringLiteral("a"));
        QVERIFY(desk.boxes().shown.isEmpty());
        // Nothing found, yet the buttons follow the search box.
        QVERIFY(browseEnabled(ui));
        typeText(ui.Text10, QStringLiteral("b"));
        QCOMPARE(ui.Text9->text(), QStringLiteral("B2"));
        typeText(ui.Text10, QStringLiteral("c"));
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
        typeText(ui.Text10, QStringLiteral("d"));
        QCOMPARE(searchedFor, QStringList({QStringLiteral("ab"), QStringLiteral("abc")}));
        for (const ShownBox& box : std::as_const(desk.boxes().shown))
            verifyFoundBox(box, 1);
        // The miss on "abcd" leaves the last found book on show.
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
        QVERIFY(browseEnabled(ui));
    }

    // Rows pair a stored name with a typed one. Letter case must be ignored beyond ASCII too,
    // which is why accented, Greek, Cyrillic and full-width letters have their own rows.
    void nameIsEqualLetterCaseAside_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("ascii") << "Red Star"
                               << "rED sTAR" << true;
        QTest::newRow("accented") << "Ärger im Ödland"
                                  << "ärger IM öDLAND" << true;
        QTest::newRow("greek") << "ΟΔΥΣΣΕΙΑ"
                               << "οδυσσεια" << true;
        QTest::newRow("cyrillic") << "Война и мир"
                                  << "ВОЙНА И МИР" << true;
        QTest::newRow("full-width") << "ＡＢＣ"
                                    << "ａｂｃ" << true;
        // Outer spaces of the typed text are dropped before it is compared.
        QTest::newRow("spaces around") << "红楼梦"
                                       << "  红楼梦 " << true;
        // This row and the next would find the book if the name were matched as a pattern instead
        // of compared for equality.
        QTest::newRow("star is no wildcard") << "红楼梦"
                                             << "红楼*" << false;
        QTest::newRow("percent is no wildcard") << "红楼梦"
                                                << "红楼%" << false;
        // A quote must count as a plain character of the name and not end a string in the
        // statement.
        QTest::newRow("quote") << "It's"
                               << "it's" << true;
        // Were this text read as part of the statement, its condition would be true for any row
        // and B1 would be found.
        QTest::newRow("statement text") << "x"
                                        << "x' OR '1'='1" << false;
    }
    void nameIsEqualLetterCaseAside()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        TestDesk desk;
        desk.insertBook("B1", stored);
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        // setText changes the whole text in one go, so there is one search and at most one box,
        // unlike typing letter by letter.
        ui.Text10->setText(typed);
        QCOMPARE(desk.boxes().shown.size(), found ? 1 : 0);
        QCOMPARE(ui.Text9->text(), found ? QStringLiteral("B1") : QString());
        QCOMPARE(desk.bookRows().size(), 1);
    }

    void twoBooksOfOneNameAreBrowsedInNumberOrderWithBeepsAtTheEnds()
    {
        TestDesk desk;
        // B2 is stored before B1, so finding B1 first proves that the matches are sorted by number
        // and not taken in stored order.
        desk.insertBook({"B2", "同名", "M9", "赵六", at(2026, 12, 1), at(2026, 12, 25, 12, 0), "否", "137"});
        desk.insertBook("B1", "同名");
        const QList<QVariantList> before = desk.bookRows();
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);
        ui.Text10->setText(QStringLiteral("同名"));
        QCOMPARE(desk.boxes().shown.size(), 1);
        verifyFoundBox(desk.boxes().shown[0], 2);
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
        const QStringList lent{"B2", "M9", "赵六", "2026/12/1", "2026/12/25 12:00", "否", "137"};

        ui.Command11->click();
        QCOMPARE(detailBoxes(ui), lent);
        QCOMPARE(desk.beeps(), 0);
        // Already on the last match: the click beeps and the boxes keep their contents.
        ui.Command11->click();
        QCOMPARE(desk.beeps(), 1);
        QCOMPARE(detailBoxes(ui), lent);
        // The stop left the last record current.
        ui.Command10->click();
        // Browsing to a book that is not lent does empty the loan boxes, unlike finding one by a
        // search, as checked at the end of this test.
        QCOMPARE(detailBoxes(ui), QStringList({"B1", "", "", "", "", "", ""}));
        QCOMPARE(desk.beeps(), 1);
        ui.Command10->click();
        QCOMPARE(desk.beeps(), 2);
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
        // The beep at the front left the first match current, so one step forward reaches B2.
        ui.Command11->click();
        QCOMPARE(ui.Text9->text(), QStringLiteral("B2"));
        QCOMPARE(desk.boxes().shown.size(), 1);

        // Found by a search, a book that is not lent leaves the loan boxes as they were.
        desk.insertBook("B3", "别名");
        ui.Text10->setText(QStringLiteral("别名"));
        QCOMPARE(detailBoxes(ui), QStringList({"B3", "M9", "赵六", "2026/12/1", "2026/12/25 12:00", "否", "137"}));
        // Searching and browsing must not write to the table. B3 was added since the copy was
        // taken, so only the first two rows are compared.
        QCOMPARE(desk.bookRows().mid(0, 2), before);
    }

    // A browse click can beep for two separate reasons: there is no record to move to, and Text9
    // is empty once the move is over. The beep counts below tell the two apart.
    void emptyBoxesAndEmptyResultsBeepInTheClosingCheck()
    {
        TestDesk desk;
        desk.insertBook("B1", "红楼梦");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);

        // Nothing found and no number shown: a beep for the empty result, one for Text9.
        ui.Text10->setText(QStringLiteral("西游记"));
        QVERIFY(browseEnabled(ui));
        ui.Command10->click();
        QCOMPARE(desk.beeps(), 2);
        ui.Command11->click();
        QCOMPARE(desk.beeps(), 4);

        // An earlier book still shown: the empty result beeps once.
        ui.Text10->setText(QStringLiteral("红楼梦"));
        // The miss leaves B1 in Text9, so the closing check has nothing to beep about and only the
        // empty result is heard.
        ui.Text10->setText(QStringLiteral("红楼梦x"));
        desk.resetBeeps();
        ui.Command11->click();
        QCOMPARE(desk.beeps(), 1);
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));

        // A found book whose number box the operator emptied: the end, then the closing check.
        ui.Text10->setText(QStringLiteral("红楼梦"));
        // B1 is the only match, so going back beeps at the end and leaves Text9 empty; the closing
        // check then beeps too, which makes two.
        ui.Text9->clear();
        desk.resetBeeps();
        ui.Command10->click();
        QCOMPARE(desk.beeps(), 2);
        QCOMPARE(ui.Text9->text(), QString());

        // Spaces only: the empty name is searched, and the buttons are on.
        ui.Text10->setText(QStringLiteral("   "));
        QVERIFY(browseEnabled(ui));
        QCOMPARE(desk.boxes().shown.size(), 2);
        ui.Text10->clear();
        QVERIFY(browseDisabled(ui));
    }

    void enterRunsTheQueryAgain()
    {
        TestDesk desk;
        desk.insertBook("B2", "水浒传");
        desk.insertBook("B1", "水浒传");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);
        ui.Text10->setText(QStringLiteral("水浒传"));
        ui.Command11->click();
        QCOMPARE(ui.Text9->text(), QStringLiteral("B2"));
        // Added after the search, so B0 can only show up if Enter really queries the table again
        // and not just reuses the earlier matches.
        desk.insertBook("B0", "水浒传");
        desk.boxes().clear();

        pressEnter(ui.Text10);
        QCOMPARE(desk.boxes().shown.size(), 1);
        verifyFoundBox(desk.boxes().shown[0], 3);
        QCOMPARE(ui.Text9->text(), QStringLiteral("B0"));
        QCOMPARE(ui.Text10->text(), QStringLiteral("水浒传"));
        // The new query also starts again at its first match: one step from B0 gives B1, although
        // B2 was current before Enter.
        ui.Command11->click();
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
    }

    // Enter searches even if Text10 was never changed. A miss on Enter asks whether to retry,
    // whereas a miss while typing shows no box.
    void enterBeforeAnySearchQueriesTheEmptyName()
    {
        TestDesk desk;
        desk.insertBook("B1", "红楼梦");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);
        pressEnter(ui.Text10);
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("没找到记录！请重试！")});
        // Cancel, the unscripted answer: nothing more happens.
        QCOMPARE(detailBoxes(ui), QStringList(7, QString()));
        QVERIFY(browseDisabled(ui));
        QCOMPARE(desk.beeps(), 0);
    }

    // Retry empties Text10, and that change itself starts a search for the empty name. The second
    // row stores books with such a name, so that this inner search finds something and the order
    // of the steps becomes visible.
    void retryStartsOver_data()
    {
        QTest::addColumn<bool>("emptyNamedBook");
        QTest::newRow("no book of empty name") << false;
        QTest::newRow("a book of empty name") << true;
    }
    void retryStartsOver()
    {
        QFETCH(bool, emptyNamedBook);
        TestDesk desk;
        desk.insertBook({"B1", "红楼梦", "M1", "张三", at(2026, 12, 1), at(2026, 12, 30), "否", "139"});
        if (emptyNamedBook) {
            desk.insertBook({"E2", "", "M2", "李四", at(2026, 12, 2), at(2026, 12, 31), "否", "138"});
            desk.insertBook("E1", "");
        }
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);
        window->activateWindow();
        // QApplication::focusWidget returns a widget only while a window of the application is
        // active, so the focus check at the end depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ui.Text10->setText(QStringLiteral("红楼梦"));
        // The first search fills the boxes with B1's loan; this miss leaves them filled, so Retry
        // has something to empty.
        ui.Text10->setText(QStringLiteral("红楼"));
        // Focus is moved off Text10 first, so finding it there at the end is not just a leftover
        // of the start.
        ui.Command11->setFocus();
        QVERIFY(browseEnabled(ui));
        desk.boxes().clear();

        QList<QStringList> boxesWhileUp;
        // Takes a snapshot at each box: Text10 first, then the seven detail boxes. Entry 0 belongs
        // to the question, entry 1 to the found box of the inner search.
        desk.boxes().onShow = [&](const ShownBox&) {
            boxesWhileUp << (QStringList(ui.Text10->text()) + detailBoxes(ui));
        };
        desk.boxes().queue(platform::Answer::Retry);
        pressEnter(ui.Text10);

        // value(0) gives a default box if none was shown, so the comparisons fail cleanly where an
        // index would run out of range.
        const ShownBox notFound = desk.boxes().shown.value(0);
        QCOMPARE(notFound.text, QStringLiteral("没找到记录！请重试！"));
        QCOMPARE(notFound.buttons, platform::Buttons::RetryCancel);
        QCOMPARE(notFound.icon, platform::Icon::Information);
        QCOMPARE(notFound.title, QStringLiteral("提示"));
        if (emptyNamedBook) {
            // The search of the emptied box runs before the later boxes are emptied.
            QCOMPARE(desk.boxes().shown.size(), 2);
            verifyFoundBox(desk.boxes().shown[1], 2);
            QCOMPARE(boxesWhileUp[1], QStringList({"", "", "M1", "张三", "2026/12/1", "2026/12/30", "否", "139"}));
            // E1 comes from the inner search and is written once its box has closed. As a search
            // leaves the loan boxes alone for a book that is not lent, their being empty here is
            // the work of Retry.
            QCOMPARE(detailBoxes(ui), QStringList({"E1", "", "", "", "", "", ""}));
        } else {
            QCOMPARE(desk.boxes().shown.size(), 1);
            QCOMPARE(detailBoxes(ui), QStringList(7, QString()));
        }
        QCOMPARE(ui.Text10->text(), QString());
        QCOMPARE(QApplication::focusWidget(), ui.Text10);
        // The buttons are off even when E1 and E2 were found, because they follow Text10 and not
        // the result.
        QVERIFY(browseDisabled(ui));
    }

    void cancelLeavesEverythingAsItWas()
    {
        TestDesk desk;
        desk.insertBook({"B1", "红楼梦", "M1", "张三", {}, {}, {}, {}});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);
        ui.Text10->setText(QStringLiteral("红楼梦"));
        ui.Text10->setText(QStringLiteral("红楼"));
        // No record holds this text, so a box that Cancel emptied or refilled would show at once.
        fillDetailBoxes(ui, QStringLiteral("typed"));
        desk.boxes().clear();
        desk.boxes().queue(platform::Answer::Cancel);
        pressEnter(ui.Text10);
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(detailBoxes(ui), QStringList(7, QStringLiteral("typed")));
        QCOMPARE(ui.Text10->text(), QStringLiteral("红楼"));
        QVERIFY(browseEnabled(ui));
    }

    // Moves the book file away to make searches fail, then puts it back. A failure is reported
    // even while typing, where a plain miss would be silent.
    void engineFailureIsReportedAndThePanelStaysUsable()
    {
        TestDesk desk;
        desk.insertBook("B1", "红楼梦");
        desk.insertBook("B2", "红楼梦");
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.SSTab1->setCurrentIndex(1);
        ui.Text10->setText(QStringLiteral("红楼梦"));
        desk.boxes().clear();

        const QString away = desk.bookPath() + QStringLiteral(".away");
        QVERIFY(QFile::rename(desk.bookPath(), away));
        ui.Text10->setText(QStringLiteral("红楼"));
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(desk.boxes().shown[0].text.contains(desk.bookPath()));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));
        QVERIFY(browseEnabled(ui));
        // The earlier result is not browsed: an empty result beeps and shows nothing.
        ui.Command11->click();
        // Had the earlier matches been kept, this click would have shown B2. Text9 still holds B1,
        // so there is one beep and not two.
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
        QCOMPARE(desk.beeps(), 1);
        // Enter tries again and reports the failure again.
        pressEnter(ui.Text10);
        QCOMPARE(desk.boxes().shown.size(), 2);
        // The icon tells the failure report from the retry question, which carries Information.
        QCOMPARE(desk.boxes().shown[1].icon, platform::Icon::Warning);

        QVERIFY(QFile::rename(away, desk.bookPath()));
        // With the file back, a new search works in the same window, and browsing has its matches
        // again.
        ui.Text10->setText(QStringLiteral("红楼梦"));
        verifyFoundBox(desk.boxes().shown.last(), 2);
        ui.Command11->click();
        QCOMPARE(ui.Text9->text(), QStringLiteral("B2"));
    }

    void browseButtonsShowTheHands()
    {
        TestDesk desk;
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        // The bitmap holds two 16x16 pictures side by side: the one at 0 is for the enabled
        // button, the one at 16 for the disabled button.
        const auto half = [](bool pointsRight, int left) {
            return platform::handBitmap(pointsRight).copy(left, 0, 16, 16).toImage();
        };
        // Both sides are converted to one format because QCOMPARE treats images of different
        // formats as unequal, even if they look the same.
        const auto shown = [](QPushButton* button, QIcon::Mode mode) {
            return button->icon()
                .pixmap(QSize(16, 16), mode)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QCOMPARE(ui.Command10->toolTip(), QStringLiteral("上一记录"));
        QCOMPARE(ui.Command11->toolTip(), QStringLiteral("下一记录"));
        QCOMPARE(ui.Command10->text(), QString());
        QCOMPARE(ui.Command11->text(), QString());
        QVERIFY(!ui.Command10->icon().isNull());
        QCOMPARE(shown(ui.Command10, QIcon::Normal),
                 half(false, 0).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Without a picture of its own for this mode, QIcon would derive a greyed one from the
        // normal picture, and this comparison would fail.
        QCOMPARE(shown(ui.Command10, QIcon::Disabled),
                 half(false, 16).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(shown(ui.Command11, QIcon::Normal),
                 half(true, 0).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(shown(ui.Command11, QIcon::Disabled),
                 half(true, 16).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // After the search, the second match (the table's last record) is changed behind the panel.
    void browseShowsNoRecordTheSearchDidNotFind_data()
    {
        QTest::addColumn<QString>("change");
        // SQLite normally gives a new row the highest rowid plus one. With row 2 gone, the highest
        // is 1, so X9 gets rowid 2, and looking up the rowid alone would show the wrong book.
        QTest::newRow("deleted, its rowid taken by a new record") << QStringLiteral(
            "DELETE FROM \"图书\" WHERE rowid = 2; INSERT INTO \"图书\" VALUES ('X9', '水浒传', 'M9', "
            "'外人', '2026-12-01 00:00:00', '2026-12-09 00:00:00', '是', '999')");
        // Here rowid and name both fit the search; only the number, X9 in place of B2, shows that
        // this is another record.
        QTest::newRow("deleted, its rowid taken by a new record of the same name") << QStringLiteral(
            "DELETE FROM \"图书\" WHERE rowid = 2; INSERT INTO \"图书\" VALUES ('X9', '红楼梦', 'M9', "
            "'外人', '2026-12-01 00:00:00', '2026-12-09 00:00:00', '是', '999')");
        // The reverse case: rowid and number are unchanged, but the name no longer matches.
        QTest::newRow("renamed, no longer a match")
            << QStringLiteral("UPDATE \"图书\" SET \"图书名称\" = '水浒传', \"借用人姓名\" = '外人' WHERE rowid = 2");
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM \"图书\" WHERE rowid = 2");
    }
    void browseShowsNoRecordTheSearchDidNotFind()
    {
        QFETCH(QString, change);
        TestDesk desk;
        desk.insertBook("B1", "红楼梦");
        // Inserted second, so this is the row with rowid 2 that the changes aim at.
        desk.insertBook({"B2", "红楼梦", "M2", "张三", at(2026, 12, 1), at(2026, 12, 30), "否", "138"});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        ui.Text10->setText(QStringLiteral("红楼梦"));
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
        // Runs between the search and the first browse click, so the panel still holds B2 as its
        // second match.
        desk.exec(desk.bookPath(), change);

        // Treated as deleted: nothing of it, and nothing of another record in its place.
        fillDetailBoxes(ui, QStringLiteral("前"));
        ui.Command11->click();
        QCOMPARE(detailBoxes(ui), QStringList(7, QString()));
        // The vanished record keeps its place among the matches: forward stepped onto it, and back
        // returns to B1.
        ui.Command10->click();
        QCOMPARE(ui.Text9->text(), QStringLiteral("B1"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
BORVIK_TEST(BookQueryCheck)
#include "bookquerycheck.moc"
