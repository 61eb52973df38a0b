// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/book_record.h"
#include "book/datanavigator.h"
#include "bookbench.h"
#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "store/connection.h"

#include <QToolButton>

namespace {

// Drives the book record dialog through its own widgets and checks the message boxes shown, the
// rows left in the store and the state of the dialog. A test makes a TestDesk first, inserts the
// rows it needs, then opens the dialog from the running main window or through a Bench; the main
// window is used where the book grid or the blocking of the window matters. A click runs the whole
// operation, boxes included, before it returns, so answers must be queued before the click and
// results can be read straight after it.
QVariantList newBook(const QString& number, const QString& name)
{
    // The loan columns are left to bookRow's defaults, so the same list serves as a row to insert
    // and as the complete row expected back after an add.
    return bookRow(number, name);
}

// Which option is on and which buttons can be used, as one word each: "on"/"off",
// "enabled"/"disabled".
QStringList state(QWidget* dialog)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // isEnabled also reports false when a parent is disabled, so a button inside a disabled frame
    // counts as unusable.
    const auto usable = [](QWidget* w) {
        return w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
    };
    // Expected lists must keep this order: Option1, Option2, then Command2, Command3, Command4 and
    // last Command1. With the delete option chosen the list reads on, off, enabled, enabled,
    // disabled, enabled: the two delete buttons work, the add button does not, and closing is
    // possible.
    return {onOff(option(dialog, "Option1")->isChecked()),
            onOff(option(dialog, "Option2")->isChecked()),
            usable(button(dialog, "Command2")),
            usable(button(dialog, "Command3")),
            usable(button(dialog, "Command4")),
            usable(button(dialog, "Command1"))};
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row and reads the columns with QFETCH; the column name
// and type there must match addColumn. The class has no fields, so tests share nothing through it
// and each builds its own desk.
class BookRecordCheck : public QObject {
    Q_OBJECT

private slots:
    void formAtStartUp()
    {
        TestDesk desk;
        auto window = desk.startMain();
        // The main window hands out the dialog before its button has been pressed, so the first
        // state can be read while the dialog is still hidden.
        book_record* dialog = window->bookRecord();
        QVERIFY(dialog && !dialog->isVisible());
        // With no option chosen there is nothing to confirm, clear or add, so closing is the one
        // button that works.
        QCOMPARE(state(dialog), QStringList({"off", "off", "disabled", "disabled", "disabled", "enabled"}));

        button(window.get(), "Command7")->click();
        // Size, focus and visibility are read after the window system has shown the dialog, not
        // merely after the click.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A disabled main window takes no input, which is how the dialog blocks it while open.
        QVERIFY(!window->isEnabled());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("图书记录操作"));
        QCOMPARE(dialog->size(), QSize(312, 299));
        QCOMPARE(dialog->focusWidget(), button(dialog, "Command1"));
        QStringList order;
        QWidget* w = button(dialog, "Command1");
        // Collects the tab order from the close button onwards. The focus chain is a ring that
        // also holds labels and frames, so the inner loop skips widgets that Tab cannot reach. It
        // looks at the focus policy and not at the enabled state, so Command2, Command3 and
        // Command4 take their places although they are disabled at this moment.
        for (int i = 0; i < 9; ++i, w = w->nextInFocusChain()) {
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            order << w->objectName();
        }
        QCOMPARE(order, QStringList({"Command1", "Text1", "Option1", "Command2", "Text2", "Text3", "Command4",
                                     "Option2", "Command3"}));
        // The delete's "确定" is the default, pressed by Enter in a box; every other button takes
        // Enter itself while it has the focus (the close button has it now).
        textBox(dialog, "Text2")->setFocus();
        // The focus was moved to a text box first because an auto-default button that has the
        // focus becomes the default itself. For Command2 the comparison is true, so isDefault must
        // be true and autoDefault is not asked about. For the others it is false, so isDefault
        // must be false and autoDefault true. The last argument names the button that failed.
        for (const char* name : {"Command1", "Command2", "Command3", "Command4"})
            QVERIFY2((name == QLatin1String("Command2")) == button(dialog, name)->isDefault() &&
                         (name == QLatin1String("Command2") || button(dialog, name)->autoDefault()),
                     name);
        auto* navigator = control<DataNavigator>(dialog, "Data1");
        QVERIFY(navigator->isVisible());
        QCOMPARE(navigator->caption(), QStringLiteral("Data1"));
        QCOMPARE(navigator->parentWidget()->objectName(), QStringLiteral("Frame2"));
    }

    // A row lists the object names to click, in order, and the state() list expected after the
    // last click.
    void optionStateTable_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("delete chosen") << QStringList{"Option1"}
                                       << QStringList({"on", "off", "enabled", "enabled", "disabled", "enabled"});
        QTest::newRow("add chosen") << QStringList{"Option2"}
                                    << QStringList({"off", "on", "disabled", "disabled", "enabled", "enabled"});
        QTest::newRow("delete, then add") << QStringList({"Option1", "Option2"})
                                          << QStringList({"off", "on", "disabled", "disabled", "enabled", "enabled"});
        QTest::newRow("add, then delete") << QStringList({"Option2", "Option1"})
                                          << QStringList({"on", "off", "enabled", "enabled", "disabled", "enabled"});
        // The second click on a chosen option must neither turn it off nor change the buttons.
        QTest::newRow("chosen option clicked again")
            << QStringList({"Option2", "Option2"})
            << QStringList({"off", "on", "disabled", "disabled", "enabled", "enabled"});
        // Clearing turns the option off but leaves the delete buttons enabled, so this state
        // differs from the one at start-up, where both options are off and the buttons are
        // disabled too. The buttons follow the last choice made, not the option's present mark.
        QTest::newRow("delete cleared") << QStringList({"Option1", "Command3"})
                                        << QStringList({"off", "off", "enabled", "enabled", "disabled", "enabled"});
        QTest::newRow("delete cleared, then add")
            << QStringList({"Option1", "Command3", "Option2"})
            << QStringList({"off", "on", "disabled", "disabled", "enabled", "enabled"});
    }
    void optionStateTable()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, expected);
        TestDesk desk;
        Bench<book_record> bench;
        // Simulated mouse events are meant for a widget on screen, so the dialog is shown before
        // the clicks.
        QVERIFY(bench.open());
        for (const QString& name : clicks) {
            // The click lists mix options and push buttons, so the lookup uses their common base
            // class.
            QAbstractButton* target = bench.dialog->findChild<QAbstractButton*>(name);
            QVERIFY(target);
            // A disabled button ignores the click. In the "delete cleared" row Command3 therefore
            // reacts just because Option1 was clicked before it.
            QTest::mouseClick(target, Qt::LeftButton);
        }
        QCOMPARE(state(bench.dialog), expected);
    }

    void deleteFrameCancelEmptiesNumber()
    {
        TestDesk desk;
        Bench<book_record> bench;
        // The option has to come first: Command3 starts disabled, and click() on a disabled button
        // does nothing.
        bench.option("Option1")->click();
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        bench.button("Command3")->click();
        QVERIFY(bench.text("Text1")->text().isEmpty());
        // Clearing the frame asks no question, so no answer was queued.
        QVERIFY(desk.boxes().shown.isEmpty());
    }

    // A row gives the option to choose, the text box that has the focus when Enter is pressed, and
    // whether that deletes the book.
    void enterPressesDeleteOnlyWhileEnabled_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("deletes");
        // clang-format off
        QTest::newRow("delete chosen, number box") << "Option1" << "Text1" << true;
        // The default button belongs to the whole dialog and not to a frame, so Enter in the add
        // frame's name box still presses the delete button.
        QTest::newRow("delete chosen, add box") << "Option1" << "Text3" << true;
        QTest::newRow("add chosen, number box") << "Option2" << "Text1" << false;
        // With the add option chosen the default button is disabled. Enter does not fall through
        // to the add button either, even from an add box with both fields filled.
        QTest::newRow("add chosen, add box") << "Option2" << "Text2" << false;
        QTest::newRow("nothing chosen") << "" << "Text1" << false;
        // clang-format on
    }
    void enterPressesDeleteOnlyWhileEnabled()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, box);
        QFETCH(bool, deletes);
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        Bench<book_record> bench;
        QVERIFY(bench.open());
        // An empty name stands for leaving both options off, as they are at start-up.
        if (!chosen.isEmpty())
            bench.option(qPrintable(chosen))->click();
        // The three boxes are filled in every row, so rows differ just in the option and the
        // focus. B2 with a name is complete enough to be added, so an Enter that reached the add
        // button by mistake would show a box.
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        typeText(bench.text("Text2"), QStringLiteral("B2"));
        typeText(bench.text("Text3"), QStringLiteral("西游记"));
        // The consent is queued in every row. Where Enter should do nothing it stays unused, and a
        // delete started by mistake would go through and be caught by the row count.
        desk.boxes().queue(platform::Answer::Ok);
        bench.text(qPrintable(box))->setFocus();
        pressEnter(bench.text(qPrintable(box)));
        if (deletes) {
            QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("确定要删除吗？")});
            QVERIFY(desk.bookRows().isEmpty());
        } else {
            QVERIFY(desk.boxes().shown.isEmpty());
            // The one row left is the inserted B1: nothing was deleted and B2 was not added.
            QCOMPARE(desk.bookRows().size(), 1);
            QCOMPARE(bench.text("Text2")->text(), QStringLiteral("B2"));
        }
    }

    void deleteRemovesTheBook()
    {
        TestDesk desk;
        // This book is out on loan, with a member and both dates filled in, to show that a loan
        // does not hold up the delete.
        desk.insertBook(bookRow("B1", "红楼梦", "M7", "张三", QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                                QDateTime(QDate(2026, 12, 30), QTime(0, 0)), {}, "139"));
        desk.insertBook(newBook(QStringLiteral("B2"), QStringLiteral("西游记")));
        auto window = desk.startMain();
        button(window.get(), "Command7")->click();
        book_record* dialog = window->bookRecord();
        option(dialog, "Option1")->click();
        // The spaces around the number must not count: " B1 " has to find the book stored as B1.
        typeText(textBox(dialog, "Text1"), QStringLiteral(" B1 "));
        desk.boxes().queue(platform::Answer::Ok);
        button(dialog, "Command2")->click();

        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, QStringLiteral("确定要删除吗？"));
        QCOMPARE(desk.boxes().shown[0].buttons, platform::Buttons::OkCancel);
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Question);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));
        // A lent book goes with its loan.
        QCOMPARE(desk.bookRows(), QList<QVariantList>{newBook(QStringLiteral("B2"), QStringLiteral("西游记"))});
        auto* grid = control<BoundGrid>(window.get(), "MSFlexGrid3");
        // Row 0 is the header, so two rows mean one book left. The grid is read straight after the
        // click, which makes its refresh part of the delete.
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(grid->textMatrix(1, 1), QStringLiteral("B2"));
        QVERIFY(textBox(dialog, "Text1")->text().isEmpty());
        // The box is emptied and has the focus, so the next number can be typed at once.
        QCOMPARE(dialog->focusWidget(), textBox(dialog, "Text1"));
        // The option stays chosen.
        QVERIFY(option(dialog, "Option1")->isChecked());
    }

    void deleteCancelOrUnknown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("numberAfter");
        // A refused question empties the number, while an unknown number stays in the box, where
        // it can be corrected.
        QTest::newRow("cancel") << "B1" << QStringList{"确定要删除吗？"} << "";
        QTest::newRow("unknown number") << "B9" << QStringList{"没有此记录！"} << "B9";
    }
    void deleteCancelOrUnknown()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, texts);
        QFETCH(QString, numberAfter);
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        // Taken before the dialog opens, to prove at the end that no column of any row changed.
        const QList<QVariantList> before = desk.bookRows();
        Bench<book_record> bench;
        QVERIFY(bench.open());
        bench.option("Option1")->click();
        typeText(bench.text("Text1"), typed);
        // Queued for both rows of the table, though an unknown number is reported without asking
        // the question.
        desk.boxes().queue(platform::Answer::Cancel);
        bench.button("Command2")->click();
        QCOMPARE(desk.boxes().texts(), texts);
        // The unknown number gets a plain message under the application's title, unlike the
        // question, whose title is "提示". After a cancel the focus must be back in the number box.
        if (typed == QLatin1String("B9")) {
            QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::None);
            QCOMPARE(desk.boxes().shown[0].title, platform::kApplicationTitle);
        } else {
            QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        }
        QCOMPARE(bench.text("Text1")->text(), numberAfter);
        QCOMPARE(desk.bookRows(), before);
    }

    void deleteAfterClearingTheFrameAndWithRepeatedNumbers()
    {
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("第一本")));
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("第二本")));
        Bench<book_record> bench;
        bench.option("Option1")->click();
        // Puts the dialog in the state where neither option is on but the delete button is still
        // enabled.
        bench.button("Command3")->click();
        // No option is on, yet the delete works as usual, on the first record of the number.
        for (const QString& remaining : {QStringLiteral("第二本"), QString()}) {
            // The number is typed anew in each round because a finished delete empties the box.
            // Round one removes "第一本" and leaves "第二本"; round two removes that one as well.
            typeText(bench.text("Text1"), QStringLiteral("B1"));
            desk.boxes().queue(platform::Answer::Ok);
            bench.button("Command2")->click();
            const QList<QVariantList> rows = desk.bookRows();
            // The empty string marks the round after which no row is left.
            if (remaining.isEmpty()) {
                QVERIFY(rows.isEmpty());
            } else {
                QCOMPARE(rows.size(), 1);
                QCOMPARE(rows[0][store::book::Name], QVariant(remaining));
            }
        }
        QCOMPARE(desk.boxes().unanswered, 0);
    }

    void deleteErrorPath()
    {
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        // Switched on after the insert, which has to write, and before the dialog opens. Reading
        // still works, so the book is found and the question is asked; the failure comes with the
        // write.
        store::Connection::setReadOnly(true);
        Bench<book_record> bench;
        QVERIFY(bench.open());
        bench.option("Option1")->click();
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        desk.boxes().queue(platform::Answer::Ok);
        bench.button("Command2")->click();
        // The question is box 0 and the report of the failure box 1.
        QCOMPARE(desk.boxes().shown.size(), 2);
        const ShownBox box = desk.boxes().shown[1];
        // The text must name the book file; if it does not, the whole text is printed with the
        // failure.
        QVERIFY2(box.text.contains(store::kBookFileName), qPrintable(box.text));
        QCOMPARE(box.icon, platform::Icon::Warning);
        QCOMPARE(box.title, QStringLiteral("提示"));
        // A failed delete empties the number, whereas a failed add keeps what was typed.
        QVERIFY(bench.text("Text1")->text().isEmpty());
        QCOMPARE(bench.dialog->focusWidget(), bench.text("Text1"));
        QCOMPARE(desk.bookRows(), before);
    }

    // Each row leaves one of the two required fields empty and fills the other.
    void addCompleteness_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        // clang-format off
        QTest::newRow("no number") << "" << "西游记";
        QTest::newRow("no name") << "B2" << "";
        // clang-format on
    }
    void addCompleteness()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        TestDesk desk;
        Bench<book_record> bench;
        bench.option("Option2")->click();
        typeText(bench.text("Text2"), number);
        typeText(bench.text("Text3"), name);
        bench.button("Command4")->click();
        // The complaint is the sole box: the question about adding is not reached.
        QCOMPARE(desk.boxes().texts(), QStringList{QStringLiteral("资料不完全，请重输！")});
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::None);
        QCOMPARE(desk.boxes().shown[0].title, platform::kApplicationTitle);
        QCOMPARE(bench.text("Text2")->text(), number);
        QCOMPARE(bench.text("Text3")->text(), name);
        QVERIFY(desk.bookRows().isEmpty());
        // The result is still closed, which shows that the fields are checked before the table is
        // opened.
        QVERIFY(!bench.dialog->data1().isOpen());
    }

    void addStoresTheNewBook()
    {
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        auto window = desk.startMain();
        button(window.get(), "Command7")->click();
        book_record* dialog = window->bookRecord();
        option(dialog, "Option2")->click();
        // Both fields carry spaces at either end; the stored row compared below has none.
        typeText(textBox(dialog, "Text2"), QStringLiteral(" B2 "));
        typeText(textBox(dialog, "Text3"), QStringLiteral(" 西游记 "));
        auto* grid = control<BoundGrid>(window.get(), "MSFlexGrid3");
        QStringList listedWhenTold;
        // Reads the grid at the moment a box appears, since a look after the click could not tell
        // whether the refresh came before the message or after it. It must be set before the
        // click. The question also calls it, so the text is compared to keep the earlier list,
        // with just B1, out of the result.
        desk.boxes().onShow = [&](const ShownBox& box) {
            if (box.text == QStringLiteral("记录已添加！"))
                for (int row = 1; row < grid->rows(); ++row)
                    listedWhenTold << grid->textMatrix(row, 1);
        };
        // The queued answer meets the question, which is the first of the two boxes.
        desk.boxes().queue(platform::Answer::Ok);
        button(dialog, "Command4")->click();

        QCOMPARE(desk.boxes().texts(), QStringList({"确定要添加吗？", "记录已添加！"}));
        QCOMPARE(desk.boxes().shown[0].buttons, platform::Buttons::OkCancel);
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Question);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));
        QCOMPARE(desk.boxes().shown[1].icon, platform::Icon::None);
        QCOMPARE(desk.boxes().shown[1].title, platform::kApplicationTitle);
        // B2 is already listed when the operator is told that it was added.
        QCOMPARE(listedWhenTold, QStringList({"B1", "B2"}));
        // The new row follows the existing one, and comparing it whole shows that its loan columns
        // hold the same defaults as newBook.
        QCOMPARE(desk.bookRows()[1], newBook(QStringLiteral("B2"), QStringLiteral("西游记")));
        QVERIFY(textBox(dialog, "Text2")->text().isEmpty());
        QVERIFY(textBox(dialog, "Text3")->text().isEmpty());
        QVERIFY(option(dialog, "Option2")->isChecked());
    }

    void addOfSpacesStoresEmptyNumber()
    {
        TestDesk desk;
        Bench<book_record> bench;
        bench.option("Option2")->click();
        // Three spaces are not empty, so the completeness check lets them pass. Trimming happens
        // afterwards and leaves an empty number in the stored row.
        typeText(bench.text("Text2"), QStringLiteral("   "));
        typeText(bench.text("Text3"), QStringLiteral("无名"));
        desk.boxes().queue(platform::Answer::Ok);
        bench.button("Command4")->click();
        QCOMPARE(desk.boxes().texts(), QStringList({"确定要添加吗？", "记录已添加！"}));
        QCOMPARE(desk.bookRows(), QList<QVariantList>{newBook(QString(""), QStringLiteral("无名"))});
    }

    void addRefusesDuplicateOrCancel_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("nameAfter");
        // The spaces are dropped before the search for duplicates, so " B1 " clashes with B1. A
        // duplicate empties the number but keeps the name, as another number may be all that is
        // needed.
        QTest::newRow("number already there") << " B1 " << QStringList{"图书编号不能重复！"} << "西游记";
        // The search ignores letter case: b1 clashes with the stored B1.
        QTest::newRow("number there in another letter case") << "b1" << QStringList{"图书编号不能重复！"} << "西游记";
        // Answering the question with Cancel empties both boxes.
        QTest::newRow("cancel") << "B2" << QStringList{"确定要添加吗？"} << "";
    }
    void addRefusesDuplicateOrCancel()
    {
        QFETCH(QString, number);
        QFETCH(QStringList, texts);
        QFETCH(QString, nameAfter);
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        Bench<book_record> bench;
        QVERIFY(bench.open());
        bench.option("Option2")->click();
        typeText(bench.text("Text2"), number);
        typeText(bench.text("Text3"), QStringLiteral("西游记"));
        // click() does not move the focus, so starting from the name box makes the two outcomes
        // differ: a duplicate moves the focus to the number box, a cancel leaves it here.
        bench.text("Text3")->setFocus();
        desk.boxes().queue(platform::Answer::Cancel);
        bench.button("Command4")->click();
        QCOMPARE(desk.boxes().texts(), texts);
        QVERIFY(bench.text("Text2")->text().isEmpty());
        QCOMPARE(bench.text("Text3")->text(), nameAfter);
        // A name that is kept marks the duplicate rows of the table, an empty one the cancel row.
        if (!nameAfter.isEmpty()) {
            QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::None);
            QCOMPARE(desk.boxes().shown[0].title, platform::kApplicationTitle);
            QCOMPARE(bench.dialog->focusWidget(), bench.text("Text2"));
        } else {
            QCOMPARE(bench.dialog->focusWidget(), bench.text("Text3"));
        }
        QCOMPARE(desk.bookRows(), before);
    }

    void refusedAddIsReported()
    {
        TestDesk desk;
        desk.insertBook(newBook(QStringLiteral("B1"), QStringLiteral("红楼梦")));
        const QList<QVariantList> before = desk.bookRows();
        // The insert above needs a writable file, so the switch comes after it.
        store::Connection::setReadOnly(true);
        Bench<book_record> bench;
        QVERIFY(bench.open());
        bench.option("Option2")->click();
        typeText(bench.text("Text2"), QStringLiteral("B2"));
        typeText(bench.text("Text3"), QStringLiteral("西游记"));
        desk.boxes().queue(platform::Answer::Ok);
        bench.button("Command4")->click();

        // The number is free and the answer is Ok, so the failure arises in the write and follows
        // the question as the second box.
        QCOMPARE(desk.boxes().shown.size(), 2);
        const ShownBox box = desk.boxes().shown[1];
        QVERIFY2(box.text.contains(store::kBookFileName), qPrintable(box.text));
        QCOMPARE(box.icon, platform::Icon::Warning);
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(desk.bookRows(), before);
        // What was typed stays, to be added again once the file can be written.
        QCOMPARE(bench.text("Text2")->text(), QStringLiteral("B2"));
        QCOMPARE(bench.text("Text3")->text(), QStringLiteral("西游记"));
        QVERIFY(bench.dialog->isVisible());
        // The add button stays usable, so a second try takes one press.
        QVERIFY(bench.button("Command4")->isEnabled());
    }

    void navigatorMovesTheResult()
    {
        TestDesk desk;
        // Three books with one number make a result of three records; the names tell them apart.
        for (const char* name : {"第一本", "第二本", "第三本"})
            desk.insertBook(newBook(QStringLiteral("B1"), QString::fromUtf8(name)));
        Bench<book_record> bench;
        auto* navigator = control<DataNavigator>(bench.dialog, "Data1");
        // A reference to the dialog's own data control, so each move of the navigator can be read
        // from it directly.
        store::DataControl& data = bench.dialog->data1();
        // Before any operation the control has no result: the arrows do nothing.
        navigator->nextButton()->click();
        navigator->lastButton()->click();
        QVERIFY(desk.boxes().shown.isEmpty());

        bench.option("Option1")->click();
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        // A cancelled delete is a way to fill the result without changing the table: the search
        // runs before the question and stands on the first match.
        desk.boxes().queue(platform::Answer::Cancel);
        bench.button("Command2")->click();
        QCOMPARE(data.recordCount(), 3);
        QCOMPARE(data.currentIndex(), 0);
        // At the first record the previous arrow stays at index 0 instead of moving before it.
        navigator->previousButton()->click();
        QCOMPARE(data.currentIndex(), 0);
        navigator->nextButton()->click();
        QCOMPARE(data.field(store::book::Name), QVariant(QStringLiteral("第二本")));
        navigator->lastButton()->click();
        QCOMPARE(data.currentIndex(), 2);
        // At the last record, index 2 of three, the next arrow stays where it is.
        navigator->nextButton()->click();
        QCOMPARE(data.currentIndex(), 2);
        navigator->firstButton()->click();
        QCOMPARE(data.currentIndex(), 0);

        // Moving changes nothing: the delete looks the number up afresh.
        navigator->lastButton()->click();
        // The cancel emptied the box, so the number has to be typed again.
        typeText(bench.text("Text1"), QStringLiteral("B1"));
        desk.boxes().queue(platform::Answer::Ok);
        bench.button("Command2")->click();
        QCOMPARE(desk.bookRows().size(), 2);
        // The navigator stood on "第三本", yet "第一本" is the book that went, so "第二本" is now the first
        // row.
        QCOMPARE(desk.bookRows()[0][store::book::Name], QVariant(QStringLiteral("第二本")));
    }
};

// The moc include after this line is needed because a class with Q_OBJECT defined in a .cpp file
// gets its generated code from there.
BORVIK_TEST(BookRecordCheck)
#include "bookrecordcheck.moc"
