// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/book_in.h"
#include "bookbench.h"
#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "store/connection.h"

namespace {

// All six loan columns are filled, the overdue flag and the contact included, so a return that
// skips one of them shows up when the row is compared.
QVariantList lentBook(const QString& number, const QString& name)
{
    return bookRow(number, name, "M7", "张三", QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                   QDateTime(QDate(2026, 12, 15), QTime(0, 0)), "是", "139");
}

// The row a return must leave behind: number and name kept, the six loan columns at bookRow's
// default, an invalid QVariant, which stands for Null.
QVariantList returned(const QString& number, const QString& name)
{
    return bookRow(number, name);
}

} // namespace

// Tests that need the main window's button or its grid start the real main window; the others put
// the dialog on a Bench, where the list can be examined directly. The answer to the yes/no
// question has to be queued before OK is pressed, because the question comes up during the press.
class BookInCheck : public QObject {
    Q_OBJECT

private slots:
    // Checks two dialogs in turn: the one that exists, still hidden, once the main window has
    // started, and the one that takes its place after the first is closed.
    void formAtStartUp()
    {
        TestDesk desk;
        auto window = desk.startMain();
        book_in* dialog = window->bookIn();
        QVERIFY(dialog && !dialog->isVisible());
        // The load step has run: OK is disabled until the return is confirmed.
        QVERIFY(!button(dialog, "Command1")->isEnabled());
        QVERIFY(!option(dialog, "Option1")->isChecked());

        button(window.get(), "Command6")->click();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The main window is disabled while the dialog is open; closing it must enable it again,
        // which is checked after Command2.
        QVERIFY(!window->isEnabled());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("图书归还"));
        QCOMPARE(dialog->size(), QSize(273, 314));
        // focusWidget() names the child that has the focus or would get it on activation, so being
        // exposed is enough here and the window need not be active.
        QCOMPARE(dialog->focusWidget(), textBox(dialog, "Text1"));
        QCOMPARE(option(dialog, "Option1")->text(), QStringLiteral("确定归还"));
        QCOMPARE(option(dialog, "Option1")->parentWidget()->objectName(), QStringLiteral("Frame1"));
        QWidget* w = textBox(dialog, "Text1");
        QStringList order;
        // Follows the focus chain from Text1. The chain also runs through widgets that Tab does
        // not stop at, so the inner loop skips those; the step of the outer loop moves off the one
        // just recorded.
        for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            order << w->objectName();
        }
        QCOMPARE(order, QStringList({"Text1", "Option1", "Command1", "Command2"}));
        QVERIFY(button(dialog, "Command1")->isDefault());

        // Closed and opened again: made afresh from the form.
        option(dialog, "Option1")->click();
        // The QPointer turns null when the dialog is destroyed, which is how the test sees that it
        // is really gone and not just hidden.
        QPointer<book_in> first = dialog;
        button(dialog, "Command2")->click();
        QVERIFY(window->isEnabled());
        // The dialog need not be gone when click() returns, so this runs the event loop until it
        // is.
        QTRY_VERIFY(first.isNull());
        button(window.get(), "Command6")->click();
        // The pointer has to be asked for again: dialog refers to the destroyed form.
        book_in* second = window->bookIn();
        QVERIFY(second && second->isVisible());
        QVERIFY(!button(second, "Command1")->isEnabled());
        // The first dialog was closed with the option selected, so a form that was merely hidden
        // and shown again would fail here.
        QVERIFY(!option(second, "Option1")->isChecked());
        QVERIFY(second->data1().databaseName().isEmpty());
    }

    // The book is really lent, so a return that slipped through would change the stored row.
    void okWaitsForTheOption()
    {
        TestDesk desk;
        desk.insertBook(lentBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        Bench<book_in> bench;
        QVERIFY(bench.open());
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        // Enter goes to the default button, Command1, which is still disabled: no box appears and
        // the number stays as typed.
        pressEnter(bench.text("Text1"));
        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(bench.text("Text1")->text(), QStringLiteral("B1"));

        bench.option("Option1")->click();
        QVERIFY(bench.button("Command1")->isEnabled());
        // Selected once, it stays selected.
        bench.option("Option1")->click();
        QVERIFY(bench.option("Option1")->isChecked());
        QCOMPARE(desk.bookRows(), before);
    }

    // Two books are stored, so the test can tell that only the one asked for is changed. B1 is
    // rows[1] in the store and row 2 in the grid, below a heading row and B0.
    void returnEmptiesTheLoan()
    {
        TestDesk desk;
        desk.insertBook(lentBook(QStringLiteral("B0"), QStringLiteral("其他")));
        desk.insertBook(lentBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        auto window = desk.startMain();
        button(window.get(), "Command6")->click();
        book_in* dialog = window->bookIn();
        option(dialog, "Option1")->click();
        // The spaces around the number must not keep the book from being found.
        typeText(textBox(dialog, "Text1"), QStringLiteral(" B1 "));
        desk.boxes().queue(platform::Answer::Yes);
        auto* grid = control<BoundGrid>(window.get(), "MSFlexGrid3");
        // What the list shows at the moment it is told of the change: on screen it keeps that
        // until something repaints it, however fresh a later look would be.
        QStringList shownWhenTold;
        // Qt calls slots in the order they were connected, so this one runs after those connected
        // while the main window started. Grid columns are one higher than store columns, hence the
        // + 1.
        const QMetaObject::Connection watch = QObject::connect(grid->dataSource(), &store::DataControl::refreshed, [&] {
            shownWhenTold << grid->textMatrix(2, store::book::MemberNumber + 1);
        });
        pressEnter(textBox(dialog, "Text1"));
        // The lambda holds references to locals and would also record the second return below.
        QObject::disconnect(watch);
        // One entry means one refresh, and its empty text means the grid had already let go of M7
        // when the signal reached the test.
        QCOMPARE(shownWhenTold, QStringList{QString()});

        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, QStringLiteral("现在归还吗？"));
        QCOMPARE(desk.boxes().shown[0].buttons, platform::Buttons::YesNo);
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::None);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("验证"));
        const QList<QVariantList> rows = desk.bookRows();
        QCOMPARE(rows[1], returned(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        QCOMPARE(rows[0][store::book::MemberNumber], QVariant(QStringLiteral("M7")));
        QVERIFY(textBox(dialog, "Text1")->text().isEmpty());
        // Grid columns 3 to 8 are the six loan columns, member number to contact.
        for (int col = 3; col <= 8; ++col)
            QVERIFY(grid->textMatrix(2, col).isEmpty());
        QCOMPARE(grid->textMatrix(2, 1), QStringLiteral("B1"));

        // The option stays selected: the next book goes back without choosing it again. A book
        // that is not lent gets the same six Nulls.
        desk.boxes().clear();
        desk.boxes().queue(platform::Answer::Yes);
        typeText(textBox(dialog, "Text1"), QStringLiteral("B1"));
        button(dialog, "Command1")->click();
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("现在归还吗？")});
        QCOMPARE(desk.bookRows()[1], returned(QStringLiteral("B1"), QStringLiteral("红楼梦")));
    }

    // The dialog is never shown: click() also works on a hidden button as long as it is enabled.
    void answerNoKeepsTheLoan()
    {
        TestDesk desk;
        desk.insertBook(lentBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        Bench<book_in> bench;
        bench.option("Option1")->click();
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        desk.boxes().queue(platform::Answer::No);
        bench.button("Command1")->click();
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("现在归还吗？")});
        QCOMPARE(desk.bookRows(), before);
        QVERIFY(bench.text("Text1")->text().isEmpty());
        // The book list is refreshed all the same.
        QVERIFY(bench.list.isOpen());
        QCOMPARE(bench.list.recordCount(), 1);
    }

    // An empty box is no case of its own: it is looked up and reported like a number that no book
    // has.
    void unknownBook_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("unknown number") << "B9";
        QTest::newRow("empty box") << "";
    }
    void unknownBook()
    {
        QFETCH(QString, typed);
        TestDesk desk;
        desk.insertBook(lentBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        Bench<book_in> bench;
        bench.option("Option1")->click();
        typeText(bench.text("Text1"), typed);
        bench.button("Command1")->click();
        // One box in all: the question is not asked when there is no book to return.
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, QStringLiteral("无这本书！"));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::None);
        QCOMPARE(desk.boxes().shown[0].title, platform::kApplicationTitle);
        QVERIFY(bench.text("Text1")->text().isEmpty());
        QCOMPARE(desk.bookRows(), before);
        QVERIFY(bench.list.isOpen());
    }

    void errorPath_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("file opened read-only") << false;
        QTest::newRow("file locked by another connection") << true;
    }
    void errorPath()
    {
        QFETCH(bool, locked);
        TestDesk desk;
        desk.insertBook(lentBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        // Set after insertBook, which has to write to the file.
        if (!locked)
            store::Connection::setReadOnly(true);
        Bench<book_in> bench;
        QVERIFY(bench.open());
        bench.option("Option1")->click();
        bench.option("Option1")->setFocus();
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        desk.boxes().queue(platform::Answer::Yes);
        {
            // The lock lasts for the press only. It must be gone before bookRows reads the file
            // again, and a unique_ptr lets the read-only case run without one.
            std::unique_ptr<HeldLock> lock;
            if (locked)
                lock = std::make_unique<HeldLock>(desk.bookPath());
            bench.button("Command1")->click();
        }
        // The last box is taken because the question may have been shown before the error.
        const ShownBox box = desk.boxes().shown.last();
        QVERIFY2(box.text.contains(store::kBookFileName), qPrintable(box.text));
        QCOMPARE(box.buttons, platform::Buttons::Ok);
        QCOMPARE(box.icon, platform::Icon::None);
        QCOMPARE(box.title, platform::kApplicationTitle);
        QVERIFY(bench.text("Text1")->text().isEmpty());
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        // The record keeps its loan.
        QCOMPARE(desk.bookRows(), before);
        QVERIFY(bench.dialog->isVisible());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the .moc file has to be included here; without
// it the program would not link.
BORVIK_TEST(BookInCheck)
#include "bookincheck.moc"
