// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/book_out.h"
#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "platform/services.h"
#include "store/error.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QCloseEvent>
#include <QFile>
#include <QPointer>
#include <QTest>

namespace {

// Row 0 of a BoundGrid is its header, and the blank leading column counts too. Callers either
// expect an empty first string or drop it with mid(1).
QStringList headerRow(const BoundGrid* grid)
{
    QStringList header;
    for (int col = 0; col < grid->cols(); ++col)
        header << grid->textMatrix(0, col);
    return header;
}

} // namespace

// Test functions build their own TestDesk, so no records carry over from one to the next. A slot
// whose name ends in _data supplies the rows for the test of the same name, which fetches them by
// column name.
class MainWindowCheck : public QObject {
    Q_OBJECT

private slots:
    void windowAsDesigned()
    {
        TestDesk desk;
        auto window = desk.startMain();
        QCOMPARE(window->windowTitle(), QStringLiteral("☆Velmara☆"));
        QCOMPARE(window->size(), QSize(693, 494));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        Ui::mainfrm& ui = window->ui();
        QCOMPARE(ui.Label1->text(), QStringLiteral("〓◇Borvik◇〓"));
        QCOMPARE(ui.SSTab1->currentIndex(), 2);
        QCOMPARE(ui.SSTab1->tabText(0), QStringLiteral("光盘管理"));
        QCOMPARE(ui.SSTab1->tabText(1), QStringLiteral("图书管理"));
        QCOMPARE(ui.SSTab1->tabText(2), QStringLiteral("开发信息"));
        // Places on a tab count from the tab control's corner, tab strip included.
        QCOMPARE(ui.Command1->mapTo(ui.SSTab1, QPoint(0, 0)), QPoint(48, 40));
        QCOMPARE(ui.Frame3->mapTo(ui.SSTab1, QPoint(0, 0)), QPoint(16, 32));
        QCOMPARE(ui.Text10->geometry(), QRect(88, 48, 97, 18));
        // Browse buttons of both panels start disabled.
        QVERIFY(!ui.Command8->isEnabled() && !ui.Command9->isEnabled());
        QVERIFY(!ui.Command10->isEnabled() && !ui.Command11->isEnabled());
    }

    void listsShowTheTablesAtStart()
    {
        TestDesk desk;
        desk.insertCd(
            {"CD1", "天鹅湖", "M1", "王小明", desk.today(), "138", QDateTime(QDate(2026, 12, 23), QTime(12, 0)), {}});
        desk.insertCd("CD2", "卡门");
        desk.insertBook("B1", "红楼梦");
        auto window = desk.startMain();
        const BoundGrid* cds = window->ui().MSFlexGrid1;
        QCOMPARE(cds->cols(), 9);
        // rows() counts the header, so two CDs give three rows.
        QCOMPARE(cds->rows(), 3);
        QCOMPARE(headerRow(cds), QStringList({"", "光盘编号", "光盘名称", "借用人会员号", "借用人姓名", "借用日期",
                                              "借用人联系方式", "归还日期", "是否超时"}));
        QCOMPARE(cds->textMatrix(1, 1), QStringLiteral("CD1"));
        // The desk's default clock stands at 2026-12-22. The lending date shows no time of day,
        // while the due date in column 7 shows its 12:00.
        QCOMPARE(cds->textMatrix(1, 5), QStringLiteral("2026/12/22"));
        QCOMPARE(cds->textMatrix(1, 7), QStringLiteral("2026/12/23 12:00"));
        // CD2 was inserted with only a number and a name, so its member number shows as empty
        // text.
        QCOMPARE(cds->textMatrix(2, 3), QString());
        QCOMPARE(cds->colWidth(0), 8);
        QCOMPARE(cds->colWidth(3), 80);
        QCOMPARE(cds->colWidth(4), 73);
        QCOMPARE(cds->colWidth(6), 93);

        const BoundGrid* books = window->ui().MSFlexGrid3;
        // Ten columns are the blank leading one, eight fields and a blank one at the end. mid(1)
        // below drops only the leading one, so the expected list still ends in an empty string.
        QCOMPARE(books->cols(), 10);
        QCOMPARE(books->rows(), 2);
        QCOMPARE(headerRow(books).mid(1), QStringList({"图书编号", "图书名称", "借用人会员号", "借用人姓名", "借用日期",
                                                       "归还日期", "是否超时", "借用人联系方式", ""}));
        QCOMPARE(books->colWidth(8), 113);
        QCOMPARE(books->textMatrix(1, 2), QStringLiteral("红楼梦"));
        QCOMPARE(books->textMatrix(1, 9), QString());
    }

    // Whatever the regional format, every list and panel shows a date with its four-digit year
    // and a time of day with its seconds.
    void datesShowWithTheirCenturyEverywhere_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("lentShown");
        QTest::addColumn<QString>("dueShown");
        QTest::newRow("en_US") << "en_US"
                               << "1/2/2030"
                               << "6/30/2075 00:00:09";
        QTest::newRow("de_DE") << "de_DE"
                               << "02.01.2030"
                               << "30.06.2075 00:00:09";
    }
    void datesShowWithTheirCenturyEverywhere()
    {
        QFETCH(QString, locale);
        QFETCH(QString, lentShown);
        QFETCH(QString, dueShown);
        // Pinned before the desk and the window exist, because start-up already fills the lists
        // with formatted dates.
        PinnedLocale pinned(locale);
        // A day after the due date, so that the sweep lists the CD as overdue.
        TestDesk desk(QDateTime(QDate(2075, 7, 1), QTime(10, 0)));
        const QDateTime lentOn(QDate(2030, 1, 2), QTime(0, 0));
        // Nine seconds past midnight: a format without seconds would show 00:00 and lose the only
        // part of the time that is not zero.
        const QDateTime dueOn(QDate(2075, 6, 30), QTime(0, 0, 9));
        desk.insertCd({"C1", "春之祭", "M1", "王小明", lentOn, "138", dueOn, {}});
        desk.insertBook({"B1", "红楼梦", "M1", "王小明", lentOn, dueOn, {}, "138"});
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();

        QCOMPARE(ui.MSFlexGrid1->textMatrix(1, 5), lentShown);
        QCOMPARE(ui.MSFlexGrid1->textMatrix(1, 7), dueShown);
        // MSFlexGrid2 has no leading column, so the lending date is in column 4 here and in column
        // 5 of MSFlexGrid1.
        QCOMPARE(ui.MSFlexGrid2->textMatrix(1, 4), lentShown);
        QCOMPARE(ui.MSFlexGrid2->textMatrix(1, 6), dueShown);
        QCOMPARE(ui.MSFlexGrid3->textMatrix(1, 5), lentShown);
        QCOMPARE(ui.MSFlexGrid3->textMatrix(1, 6), dueShown);

        // Setting the name from code is enough to fill the rest of the panel; no key press or
        // button is needed.
        ui.Text2->setText(QStringLiteral("春之祭"));
        QCOMPARE(ui.Text7->text(), lentShown);
        QCOMPARE(ui.Text5->text(), dueShown);
        ui.Text10->setText(QStringLiteral("红楼梦"));
        QCOMPARE(ui.Text13->text(), lentShown);
        QCOMPARE(ui.Text14->text(), dueShown);
    }

    void dialogHandOffDisablesTheMainWindowUntilTheDialogCloses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("how"); // 0 close box, 1 Esc
        // Six buttons, each closed in two ways, give twelve rows.
        for (const char* button : {"Command1", "Command2", "Command3", "Command5", "Command6", "Command7"}) {
            QTest::addRow("%s close box", button) << button << 0;
            QTest::addRow("%s Esc", button) << button << 1;
        }
    }
    void dialogHandOffDisablesTheMainWindowUntilTheDialogCloses()
    {
        QFETCH(QString, button);
        QFETCH(int, how);
        TestDesk desk;
        auto window = desk.startMain();
        auto* command = window->findChild<QPushButton*>(button);
        command->click();
        // QPointer turns null when the dialog is destroyed, which is how the deletion is noticed
        // further down.
        QPointer<QWidget> dialog = window->openDialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!window->isEnabled());

        // The main window's close box does nothing while a dialog is open.
        QCloseEvent closing;
        // A QCloseEvent starts out accepted, so the check below passes only if the window itself
        // ignores the event.
        QApplication::sendEvent(window.get(), &closing);
        QVERIFY(!closing.isAccepted());

        if (how == 0)
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // The main window must be usable as soon as the dialog closes. The dialog's destruction
        // may come later, so the next line waits for it.
        QVERIFY(window->isEnabled());
        QTRY_VERIFY(!dialog); // destroyed
        command->click();
        QVERIFY(window->openDialog() && window->openDialog() != dialog.data());
        window->openDialog()->close();
    }

    void bookDialogsAreCreatedHiddenAtStartUp()
    {
        TestDesk desk;
        auto window = desk.startMain();
        QVERIFY(window->bookIn() && window->bookOut() && window->bookRecord());
        QVERIFY(!window->bookOut()->isVisible());
        // The hidden dialog's data control already points at the book file, before the dialog is
        // ever shown.
        QCOMPARE(window->bookOut()->data1().databaseName(), desk.bookPath());
    }

    void exitButtonEndsTheProgram()
    {
        TestDesk desk;
        QList<int> ended;
        // The handler records the exit status in place of ending the process, so the test can go
        // on and look at it.
        platform::setEnder([&](int status) { ended << status; });
        auto window = desk.startMain();
        window->ui().Command4->click();
        QCOMPARE(ended, QList<int>{0});
        QCloseEvent closing;
        QApplication::sendEvent(window.get(), &closing);
        // With no dialog open the close is accepted, and no question is asked on the way out.
        QVERIFY(closing.isAccepted());
        QVERIFY(desk.boxes().shown.isEmpty());
    }

    void missingFileStopsStartUpNamingThePath()
    {
        TestDesk desk;
        QFile::remove(desk.bookPath());
        // Built directly, not through startMain(), so that load() can be called inside the try
        // block.
        mainfrm window;
        try {
            window.load();
            QFAIL("start-up went on without the book database");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::Missing);
            // The text is made from the caught error alone; it has to name the missing path and
            // the borvik-mkdb tool.
            const QString text = mainfrm::startupFailureText(error);
            QVERIFY2(text.contains(desk.bookPath()) && text.contains(QStringLiteral("borvik-mkdb")), qPrintable(text));
        }
        // SQLite can create a missing file on opening, so a failed start-up must be shown to have
        // left none behind.
        QVERIFY(!QFile::exists(desk.bookPath())); // nothing created
    }
};

BORVIK_TEST(MainWindowCheck)
#include "mainwindowcheck.moc"
