// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard and screen-reader use of every window: the focus chain that Tab walks, the names
// an assistive tool reads for the text boxes and the picture buttons, the tabs reached from the
// keyboard, and whole lendings and a return done with the keyboard alone.

#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <memory>

namespace {

// The main window on a test desk with a few records (one CD overdue), so that every list has
// rows that could trap Tab.
struct KeyboardDesk {
    KeyboardDesk()
    {
        desk.insertCd("CD1", "天鹅湖");
        desk.insertCd("CD2", "卡门");
        desk.insertCd({"CD3", "茉莉花", "M2", "刘洋", desk.today().addDays(-10), "137", desk.today().addDays(-3), {}});
        desk.insertBook("B1", "红楼梦");
        desk.insertBook("B2", "西游记");
        main = desk.startMain();
    }

    Ui::mainfrm& ui() { return main->ui(); }
    QTabBar* tabs() { return ui().SSTab1->tabBar(); }

    // The window of that name: the main window itself, or the dialog its button opens, once it
    // is the active window and has placed its first focus.
    QWidget* window(const QString& name)
    {
        if (name == QLatin1String("mainfrm"))
            return main.get();
        const std::pair<const char*, QPushButton*> buttons[] = {
            {"cd_out", ui().Command1},   {"cd_in", ui().Command2},   {"cd_record", ui().Command3},
            {"book_out", ui().Command5}, {"book_in", ui().Command6}, {"book_record", ui().Command7}};
        for (const auto& [dialog, button] : buttons) {
            if (name == QLatin1String(dialog)) {
                button->click();
                return activated(main->openDialog());
            }
        }
        return nullptr;
    }

    // Waits until the window is active and has its first focus (the window system's part).
    static QWidget* activated(QWidget* window)
    {
        if (window)
            (void)QTest::qWaitFor([window] { return QApplication::activeWindow() == window && window->focusWidget(); });
        return window;
    }

    // What the operator would call the focused control: its name, the tab strip as SSTab1.
    QString focusName(QWidget* window)
    {
        QWidget* focused = window->focusWidget();
        if (!focused)
            return QStringLiteral("(none)");
        if (focused == tabs())
            return QStringLiteral("SSTab1");
        return focused->objectName();
    }

    // Presses the key on the focused control steps times; the names of the controls it visits,
    // the one it starts on first.
    QStringList walk(QWidget* window, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QStringList visited{focusName(window)};
        for (int i = 0; i < steps; ++i) {
            QWidget* focused = window->focusWidget();
            QTest::keyClick(focused ? focused : window, Qt::Key_Tab, modifiers);
            visited << focusName(window);
        }
        return visited;
    }

    TestDesk desk;
    std::unique_ptr<mainfrm> main;
};

// The line edit, list or drop-down list of a window and what a screen reader names it: the
// caption of the label to its left (without the closing "："), as the forms place them.
struct NamedControl {
    const char* window;
    const char* control;
    const char* name;
    bool labelled; // a screen reader also finds the label beside it (not so for the lists)
};

const NamedControl kNamedControls[] = {
    {"mainfrm", "Text1", "光盘编号", true},
    {"mainfrm", "Text2", "光盘名称", true},
    {"mainfrm", "Text3", "借用人会员号", true},
    {"mainfrm", "Text4", "借用人姓名", true},
    {"mainfrm", "Text5", "归还日期", true},
    {"mainfrm", "Text6", "是否超时", true},
    {"mainfrm", "Text7", "借用日期", true},
    {"mainfrm", "Text8", "借用人联系方式", true},
    {"mainfrm", "Text9", "图书编号", true},
    {"mainfrm", "Text10", "图书名称", true},
    {"mainfrm", "Text11", "借用人会员号", true},
    {"mainfrm", "Text12", "借用人姓名", true},
    {"mainfrm", "Text13", "借用日期", true},
    {"mainfrm", "Text14", "归还日期", true},
    {"mainfrm", "Text15", "归还状态", true},
    {"mainfrm", "Text16", "借用人联系方式", true},
    {"mainfrm", "Text17", "借用人", true},
    {"mainfrm", "Combo1", "超时图书编号", true},
    {"mainfrm", "MSFlexGrid2", "借用超时的光盘编号", false},
    {"mainfrm", "MSFlexGrid1", "光盘管理", false},
    {"mainfrm", "MSFlexGrid3", "图书库列表", false},
    {"cd_out", "Text1", "光盘编号", true},
    {"cd_out", "Text2", "借用人", true},
    {"cd_out", "Text3", "借用人会员号", true},
    {"cd_out", "Text4", "借用人联系方式", true},
    {"cd_out", "Text5", "借用天数", true},
    {"cd_in", "Text1", "光盘编号", true},
    {"cd_record", "Text1", "光盘编号", true},
    {"cd_record", "Text2", "光盘编号", true},
    {"cd_record", "Text3", "光盘名称", true},
    {"book_out", "Text1", "图书编号", true},
    {"book_out", "Text2", "借用人会员号", true},
    {"book_out", "Text3", "借用人", true},
    {"book_out", "Text4", "借用人联系方式", true},
    {"book_out", "Text5", "借用日期", true},
    {"book_out", "Text6", "借用天数", true},
    {"book_out", "Text7", "归还日期", true},
    {"book_in", "Text1", "图书编号", true},
    {"book_record", "Text1", "图书编号", true},
    {"book_record", "Text2", "图书编号", true},
    {"book_record", "Text3", "图书名称", true},
};

// Buttons that show a picture and no caption, and the tooltip that names them.
struct PictureButton {
    const char* window;
    const char* path; // the button, or the navigator bar and its button
    const char* tooltip;
};

const PictureButton kPictureButtons[] = {
    {"mainfrm", "Command10", "上一记录"},
    {"mainfrm", "Command11", "下一记录"},
    {"book_record", "Data1/firstButton", "第一条记录"},
    {"book_record", "Data1/previousButton", "上一条记录"},
    {"book_record", "Data1/nextButton", "下一条记录"},
    {"book_record", "Data1/lastButton", "最后一条记录"},
};

const char* const kWindows[] = {"mainfrm", "cd_out", "cd_in", "cd_record", "book_out", "book_in", "book_record"};

QWidget* findPath(QWidget* window, const QString& path)
{
    QWidget* widget = window;
    for (const QString& name : path.split(u'/'))
        widget = widget ? widget->findChild<QWidget*>(name) : nullptr;
    return widget;
}

QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QStringLiteral("(no interface)");
}

// The labels an assistive tool finds for the control.
QList<QLabel*> labelsOf(QWidget* widget)
{
    QList<QLabel*> labels;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return labels;
    for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
        if (auto* label = qobject_cast<QLabel*>(other->object()))
            labels << label;
    }
    return labels;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QString rowText(const QVariantList& row)
{
    QStringList cells;
    for (const QVariant& value : row)
        cells << (value.isValid() ? value.toString() : QStringLiteral("Null"));
    return cells.join(u'|');
}

// What a press left behind, as the operator and the files see it: the message boxes, the
// window open, what the dialog's boxes and buttons show (while it is open), every record.
QStringList aftermath(KeyboardDesk& kd, QWidget* window)
{
    QWidget* open = kd.main->openDialog();
    QStringList seen{QStringLiteral("boxes: ") + kd.desk.boxes().texts().join(QStringLiteral(" | ")),
                     QStringLiteral("open: ") + (open && open->isVisible() ? open->objectName() : QStringLiteral("-")),
                     QStringLiteral("main window enabled: ") + (kd.main->isEnabled() ? u'1' : u'0')};
    if (window && window->isVisible() && window != kd.main.get()) {
        for (const QLineEdit* box : window->findChildren<QLineEdit*>())
            seen << box->objectName() + u'=' + box->text();
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->objectName().isEmpty())
                seen << button->objectName() +
                            (button->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled")) +
                            (button->isChecked() ? QStringLiteral(", on") : QString());
        }
    }
    for (const QVariantList& row : kd.desk.cdRows())
        seen << QStringLiteral("CD ") + rowText(row);
    for (const QVariantList& row : kd.desk.bookRows())
        seen << QStringLiteral("book ") + rowText(row);
    return seen;
}

// Types "Text1=CD2"-style entries into the window's boxes.
void typeInto(QWidget* window, const QStringList& typed)
{
    for (const QString& entry : typed) {
        auto* box = window->findChild<QLineEdit*>(entry.section(u'=', 0, 0));
        QVERIFY2(box, qPrintable(entry));
        typeText(box, entry.section(u'=', 1));
    }
}

} // namespace

class AccessibilityCheck : public QObject {
    Q_OBJECT

private slots:
    // Tab from the first focus through every usable control and back to the first; Shift+Tab
    // the same way backwards. Disabled buttons are passed over.
    void tabOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("leftPresses"); // main window: presses of Left on the tabs first
        QTest::addColumn<QString>("typed");   // main window: typed into the tab's search box first
        QTest::addColumn<QString>("option");  // dialogs: the option selected first
        QTest::addColumn<QStringList>("order");

        const auto row = [](const char* tag, const char* window, int leftPresses, const char* typed, const char* option,
                            const QStringList& order) {
            QTest::newRow(tag) << QString::fromUtf8(window) << leftPresses << QString::fromUtf8(typed)
                               << QString::fromUtf8(option) << order;
        };
        const QStringList firstTab{"SSTab1",      "Command1",    "Command2", "Command3", "Command4",
                                   "MSFlexGrid1", "MSFlexGrid2", "Text1",    "Text2",    "Text3",
                                   "Text4",       "Text5",       "Text6",    "Text7",    "Text8"};
        const QStringList secondTabTop{"SSTab1", "Text9",  "Text10", "Text11", "Text12",
                                       "Text13", "Text14", "Text15", "Text16", "MSFlexGrid3"};
        const QStringList secondTabBottom{"Command5", "Command6", "Command7", "Combo1", "Text17"};

        row("mainfrm, third tab at start", "mainfrm", 0, "", "", {"SSTab1"});
        row("mainfrm, first tab", "mainfrm", 2, "", "", firstTab);
        row("mainfrm, first tab, CD found", "mainfrm", 2, "天鹅湖", "", firstTab + QStringList{"Command8", "Command9"});
        row("mainfrm, second tab", "mainfrm", 1, "", "", secondTabTop + secondTabBottom);
        row("mainfrm, second tab, name typed", "mainfrm", 1, "无此书", "",
            secondTabTop + QStringList{"Command10", "Command11"} + secondTabBottom);
        row("cd_out", "cd_out", 0, "", "", {"Text1", "Text2", "Text3", "Text4", "Text5", "Command2", "Command1"});
        row("cd_in", "cd_in", 0, "", "", {"Text1", "Option1", "Command2", "Command1"});
        row("cd_record", "cd_record", 0, "", "",
            {"Text1", "Option1", "Command1", "Command3", "Text2", "Text3", "Command2", "Command4"});
        row("book_out", "book_out", 0, "", "",
            {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Command1", "Command2"});
        row("book_in", "book_in", 0, "", "", {"Text1", "Option1", "Command2"});
        row("book_in, return chosen", "book_in", 0, "", "Option1", {"Text1", "Option1", "Command1", "Command2"});
        row("book_record", "book_record", 0, "", "", {"Command1", "Text1", "Option1", "Text2", "Text3", "Option2"});
        row("book_record, delete chosen", "book_record", 0, "", "Option1",
            {"Command1", "Text1", "Option1", "Command2", "Text2", "Text3", "Option2", "Command3"});
        row("book_record, add chosen", "book_record", 0, "", "Option2",
            {"Command1", "Text1", "Option1", "Text2", "Text3", "Command4", "Option2"});
    }

    void tabOrder()
    {
        QFETCH(QString, window);
        QFETCH(int, leftPresses);
        QFETCH(QString, typed);
        QFETCH(QString, option);
        QFETCH(QStringList, order);

        KeyboardDesk kd;
        QWidget* shown = kd.window(window);
        QVERIFY(shown);
        if (shown == kd.main.get()) {
            KeyboardDesk::activated(shown);
            QCOMPARE(kd.focusName(shown), QStringLiteral("SSTab1"));
            for (int i = 0; i < leftPresses; ++i)
                QTest::keyClick(kd.tabs(), Qt::Key_Left);
            if (!typed.isEmpty()) {
                kd.desk.boxes().queue(platform::Answer::Ok);
                typeText(kd.ui().SSTab1->currentIndex() == 0 ? kd.ui().Text2 : kd.ui().Text10, typed);
            }
        }
        if (!option.isEmpty())
            QTest::keyClick(shown->findChild<QRadioButton*>(option), Qt::Key_Space);
        // Back to where the window starts, as the operator would with Shift+Tab.
        if (order.first() == QLatin1String("SSTab1"))
            kd.tabs()->setFocus(Qt::BacktabFocusReason);
        else
            findPath(shown, order.first())->setFocus(Qt::BacktabFocusReason);

        const int steps = int(order.size());
        QCOMPARE(kd.walk(shown, steps), order + QStringList{order.first()});

        QStringList backwards{order.first()};
        for (int i = steps - 1; i >= 0; --i)
            backwards << order.at(i);
        QCOMPARE(kd.walk(shown, steps, Qt::ShiftModifier), backwards);
    }

    // Where each window puts the focus when it opens.
    void firstFocus_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("first");
        const std::pair<const char*, const char*> firsts[] = {
            {"mainfrm", "SSTab1"}, {"cd_out", "Text1"},  {"cd_in", "Text1"},         {"cd_record", "Text1"},
            {"book_out", "Text1"}, {"book_in", "Text1"}, {"book_record", "Command1"}};
        for (const auto& [window, first] : firsts)
            QTest::newRow(window) << QString::fromLatin1(window) << QString::fromLatin1(first);
    }

    void firstFocus()
    {
        QFETCH(QString, window);
        QFETCH(QString, first);
        KeyboardDesk kd;
        QWidget* shown = KeyboardDesk::activated(kd.window(window));
        QCOMPARE(kd.focusName(shown), first);
    }

    // Every text box, list and drop-down list carries its caption as its accessible name, and a
    // screen reader finds the label beside it; the label takes no key of its own.
    void controlNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("labelled");
        for (const NamedControl& row : kNamedControls)
            QTest::addRow("%s %s", row.window, row.control)
                << QString::fromLatin1(row.window) << QString::fromLatin1(row.control) << QString::fromUtf8(row.name)
                << row.labelled;
    }

    void controlNames()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(bool, labelled);

        KeyboardDesk kd;
        QWidget* widget = findPath(kd.window(window), control);
        QVERIFY(widget);
        QCOMPARE(widget->accessibleName(), name);
        QCOMPARE(accessibleText(widget, QAccessible::Name), name);
        if (!labelled)
            return;
        const QList<QLabel*> labels = labelsOf(widget);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), name + QStringLiteral("："));
        QVERIFY(QKeySequence::mnemonic(labels.first()->text()).isEmpty());
    }

    void pictureButtonNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tooltip");
        for (const PictureButton& row : kPictureButtons)
            QTest::addRow("%s %s", row.window, row.path)
                << QString::fromLatin1(row.window) << QString::fromLatin1(row.path) << QString::fromUtf8(row.tooltip);
    }

    void pictureButtonNames()
    {
        QFETCH(QString, window);
        QFETCH(QString, path);
        QFETCH(QString, tooltip);

        KeyboardDesk kd;
        auto* button = qobject_cast<QAbstractButton*>(findPath(kd.window(window), path));
        QVERIFY(button);
        QVERIFY(button->text().isEmpty());
        QCOMPARE(button->toolTip(), tooltip);
        QCOMPARE(button->accessibleName(), tooltip);
        QCOMPARE(accessibleText(button, QAccessible::Name), tooltip);
    }

    // No window has a text box, list or caption-less button that the tables above miss.
    void nothingUnnamed_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* window : kWindows)
            QTest::newRow(window) << QString::fromLatin1(window);
    }

    void nothingUnnamed()
    {
        QFETCH(QString, window);
        KeyboardDesk kd;
        QWidget* shown = kd.window(window);
        QStringList named;
        for (const NamedControl& row : kNamedControls)
            if (window == QLatin1String(row.window))
                named << QString::fromLatin1(row.control);
        for (const PictureButton& row : kPictureButtons)
            if (window == QLatin1String(row.window))
                named << QString::fromLatin1(row.path).section(u'/', -1);

        QStringList missing;
        for (QWidget* widget : shown->findChildren<QWidget*>()) {
            // Anonymous buttons are Qt's own parts of a list (its corner button), not the forms'.
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            const bool pictureOnly = button && button->text().isEmpty() && !button->objectName().isEmpty();
            const bool boxOrList = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                   qobject_cast<BoundGrid*>(widget);
            if ((boxOrList && !named.contains(widget->objectName())) ||
                ((boxOrList || pictureOnly) && widget->accessibleName().isEmpty()))
                missing << widget->objectName() + QStringLiteral(" (") + widget->metaObject()->className() + u')';
        }
        QCOMPARE(missing.join(QStringLiteral(", ")), QString());
    }

    // The tabs from the keyboard: the arrows on the tab strip, Ctrl+Tab and Ctrl+Shift+Tab from
    // anywhere in the tab control, and the focus lands on a control the operator can see.
    void tabsFromKeyboard_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("focusAfter");

        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Left on the strip") << 2 << "SSTab1" << int(Qt::Key_Left) << 0 << 1 << "SSTab1";
        QTest::newRow("Right on the strip") << 0 << "SSTab1" << int(Qt::Key_Right) << 0 << 1 << "SSTab1";
        QTest::newRow("Ctrl+Tab on the strip, last tab") << 2 << "SSTab1" << int(Qt::Key_Tab) << ctrl << 0 << "SSTab1";
        QTest::newRow("Ctrl+Tab from a button") << 0 << "Command1" << int(Qt::Key_Tab) << ctrl << 1 << "Text9";
        QTest::newRow("Ctrl+Tab from the search box") << 0 << "Text2" << int(Qt::Key_Tab) << ctrl << 1 << "Text9";
        QTest::newRow("Ctrl+Tab from the CD list") << 0 << "MSFlexGrid1" << int(Qt::Key_Tab) << ctrl << 1 << "Text9";
        QTest::newRow("Ctrl+Shift+Tab from the book list")
            << 1 << "MSFlexGrid3" << int(Qt::Key_Tab) << ctrlShift << 0 << "Command1";
    }

    void tabsFromKeyboard()
    {
        QFETCH(int, start);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, shown);
        QFETCH(QString, focusAfter);

        KeyboardDesk kd;
        KeyboardDesk::activated(kd.main.get());
        kd.ui().SSTab1->setCurrentIndex(start);
        QWidget* focused = focus == QLatin1String("SSTab1") ? kd.tabs() : findPath(kd.main.get(), focus);
        focused->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(kd.ui().SSTab1->currentIndex(), shown);
        QCOMPARE(kd.focusName(kd.main.get()), focusAfter);
        QVERIFY(kd.main->focusWidget()->isVisible());
    }

    // A CD lent with the keyboard alone: to the first tab, Tab to "光盘借出", Space; type each
    // box and Tab to the next; Enter presses "确定"; Esc closes and the main window takes the
    // keys again.
    void lendCdFromKeyboard()
    {
        KeyboardDesk kd;
        QWidget* main = KeyboardDesk::activated(kd.main.get());
        QTest::keyClick(kd.tabs(), Qt::Key_Left);
        QTest::keyClick(kd.tabs(), Qt::Key_Left);
        QTest::keyClick(kd.tabs(), Qt::Key_Tab);
        QCOMPARE(kd.focusName(main), QStringLiteral("Command1"));
        QTest::keyClick(main->focusWidget(), Qt::Key_Space);

        QWidget* dialog = KeyboardDesk::activated(kd.main->openDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("cd_out"));
        for (const QString& text :
             {QStringLiteral("CD2"), QStringLiteral("李华"), QStringLiteral("M7"), QStringLiteral("139 1020")}) {
            typeText(dialog->focusWidget(), text);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(kd.focusName(dialog), QStringLiteral("Text5"));
        typeText(dialog->focusWidget(), QStringLiteral("7"));
        kd.desk.boxes().queue(platform::Answer::Yes);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);

        QCOMPARE(kd.desk.boxes().texts(), QStringList{QStringLiteral("真的要借出吗？")});
        const QVariantList lent = kd.desk.cdRows().at(1);
        QCOMPARE(lent.at(2).toString(), QStringLiteral("M7"));
        QCOMPARE(lent.at(3).toString(), QStringLiteral("李华"));
        QCOMPARE(lent.at(5).toString(), QStringLiteral("139 1020"));
        QCOMPARE(lent.at(6).toString(), TestDesk::storedDate(kd.desk.today().addDays(7)));

        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        QVERIFY(kd.main->isEnabled());
        // The keys go back where the operator left them.
        QTRY_COMPARE(QApplication::activeWindow(), main);
        QCOMPARE(kd.focusName(main), QStringLiteral("Command1"));
    }

    // A book lent with the keyboard alone: Enter in the last box presses "确定".
    void lendBookFromKeyboard()
    {
        KeyboardDesk kd;
        QWidget* main = KeyboardDesk::activated(kd.main.get());
        QTest::keyClick(kd.tabs(), Qt::Key_Left);
        QWidget* focused = main->focusWidget();
        while (focused && focused->objectName() != QLatin1String("Command5")) {
            QTest::keyClick(focused, Qt::Key_Tab);
            QVERIFY(main->focusWidget() != kd.tabs());
            focused = main->focusWidget();
        }
        QTest::keyClick(focused, Qt::Key_Space);

        QWidget* dialog = KeyboardDesk::activated(kd.main->openDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("book_out"));
        // Number, member, borrower, contact; the lending date stays as offered; the days.
        for (const QString& text : {QStringLiteral("B2"), QStringLiteral("M3"), QStringLiteral("张伟"),
                                    QStringLiteral("021-6543"), QString(), QStringLiteral("14")}) {
            typeText(dialog->focusWidget(), text);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(kd.focusName(dialog), QStringLiteral("Text7"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);

        QCOMPARE(kd.desk.boxes().texts(), QStringList());
        const QVariantList lent = kd.desk.bookRows().at(1);
        QCOMPARE(lent.at(2).toString(), QStringLiteral("M3"));
        QCOMPARE(lent.at(3).toString(), QStringLiteral("张伟"));
        QCOMPARE(lent.at(4).toString(), TestDesk::storedDate(kd.desk.today()));
        QCOMPARE(lent.at(5).toString(), TestDesk::storedDate(kd.desk.today().addDays(14)));
        QCOMPARE(lent.at(7).toString(), QStringLiteral("021-6543"));

        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        QVERIFY(kd.main->isEnabled());
        QTRY_COMPARE(QApplication::activeWindow(), main);
        QCOMPARE(kd.focusName(main), QStringLiteral("Command5"));
    }

    // The option of a return dialog from the keyboard: type the number, Tab, Space, Enter.
    void returnBookFromKeyboard()
    {
        KeyboardDesk kd;
        kd.desk.insertBook({"B3", "水浒传", "M1", "王小明", kd.desk.today(), kd.desk.today().addDays(3), "否", "138"});
        QWidget* dialog = kd.window(QStringLiteral("book_in"));
        typeText(dialog->focusWidget(), QStringLiteral("B3"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        QCOMPARE(kd.focusName(dialog), QStringLiteral("Option1"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Space);
        kd.desk.boxes().queue(platform::Answer::Yes);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);

        QCOMPARE(kd.desk.boxes().texts(), QStringList{QStringLiteral("现在归还吗？")});
        const QVariantList returned = kd.desk.bookRows().at(2);
        QCOMPARE(returned.at(0).toString(), QStringLiteral("B3"));
        for (int position = 2; position < 8; ++position)
            QVERIFY2(!returned.at(position).isValid(), qPrintable(QString::number(position)));
    }

    // Enter on a focused command button presses that button, exactly as a click does, whatever
    // the dialog's default would do with the boxes filled and the option chosen: a close closes
    // and writes nothing. The main window's buttons open their dialogs the same way.
    void enterOnAFocusedButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("boxes"); // what the press asks or tells
        QTest::addColumn<bool>("closes");

        const QStringList cdOut{"Text1=CD2", "Text2=李华", "Text3=M7", "Text4=139 1020", "Text5=7"};
        const QStringList cdIn{"Text1=CD3"};
        const QStringList cdRecord{"Text1=CD1", "Text2=N7", "Text3=月光"};
        const QStringList bookOut{"Text1=B2", "Text2=M3", "Text3=张伟", "Text4=021-6543", "Text6=14"};
        const QStringList bookIn{"Text1=B3"};
        const QStringList bookRecord{"Text1=B1", "Text2=B9", "Text3=新书"};
        const auto row = [](const char* tag, const char* window, const char* option, const QStringList& typed,
                            const char* button, const QStringList& boxes, bool closes) {
            QTest::newRow(tag) << QString::fromLatin1(window) << QString::fromLatin1(option) << typed
                               << QString::fromLatin1(button) << boxes << closes;
        };
        row("cd_out 确定", "cd_out", "", cdOut, "Command2", {"真的要借出吗？"}, false);
        row("cd_out 取消", "cd_out", "", cdOut, "Command1", {}, true);
        row("cd_in 确定", "cd_in", "Option1", cdIn, "Command2", {"现在归还吗？"}, false);
        row("cd_in 取消", "cd_in", "Option1", cdIn, "Command1", {}, true);
        row("cd_record 确定", "cd_record", "Option1", cdRecord, "Command1", {"确定要删除吗？"}, false);
        row("cd_record 添加", "cd_record", "Option1", cdRecord, "Command2", {"确定要添加吗？"}, false);
        row("cd_record 取消", "cd_record", "Option1", cdRecord, "Command3", {}, false);
        row("cd_record 回到主窗口", "cd_record", "Option1", cdRecord, "Command4", {}, true);
        row("book_out 确定", "book_out", "", bookOut, "Command1", {}, false);
        row("book_out 取消", "book_out", "", bookOut, "Command2", {}, true);
        row("book_in 确定", "book_in", "Option1", bookIn, "Command1", {"现在归还吗？"}, false);
        row("book_in 取消", "book_in", "Option1", bookIn, "Command2", {}, true);
        row("book_record delete chosen, 确定", "book_record", "Option1", bookRecord, "Command2", {"确定要删除吗？"},
            false);
        row("book_record delete chosen, 取消 of the frame", "book_record", "Option1", bookRecord, "Command3", {},
            false);
        row("book_record delete chosen, 取消", "book_record", "Option1", bookRecord, "Command1", {}, true);
        row("book_record add chosen, 添加", "book_record", "Option2", bookRecord, "Command4",
            {"确定要添加吗？", "记录已添加！"}, false);
        row("book_record add chosen, 取消", "book_record", "Option2", bookRecord, "Command1", {}, true);
        for (const char* button : {"Command1", "Command2", "Command3", "Command5", "Command6", "Command7"})
            row(button, "mainfrm", "", {}, button, {}, false);
    }

    void enterOnAFocusedButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, option);
        QFETCH(QStringList, typed);
        QFETCH(QString, button);
        QFETCH(QStringList, boxes);
        QFETCH(bool, closes);

        QStringList clicked;
        QStringList entered;
        for (bool byEnter : {false, true}) {
            KeyboardDesk kd;
            kd.desk.insertBook(
                {"B3", "水浒传", "M1", "王小明", kd.desk.today(), kd.desk.today().addDays(3), "否", "138"});
            QPointer<QWidget> shown = KeyboardDesk::activated(kd.window(window));
            QVERIFY(shown);
            auto* target = shown->findChild<QPushButton*>(button);
            QVERIFY(target);
            for (int tab = 0; shown == kd.main.get() && tab < kd.ui().SSTab1->count(); ++tab) {
                if (kd.ui().SSTab1->widget(tab)->isAncestorOf(target))
                    kd.ui().SSTab1->setCurrentIndex(tab);
            }
            if (!option.isEmpty())
                shown->findChild<QRadioButton*>(option)->click();
            typeInto(shown, typed);
            // Yes or OK to every question, so that whatever the press runs goes through to the end.
            const platform::Answer yes =
                window == QLatin1String("book_record") ? platform::Answer::Ok : platform::Answer::Yes;
            kd.desk.boxes().queue(yes);
            kd.desk.boxes().queue(platform::Answer::Ok);
            target->setFocus(Qt::TabFocusReason);
            QCOMPARE(shown->focusWidget(), target);
            const QByteArray cds = fileBytes(kd.desk.cdPath());
            const QByteArray books = fileBytes(kd.desk.bookPath());

            if (byEnter)
                QTest::keyClick(target, Qt::Key_Return);
            else
                target->click();

            if (closes) {
                QVERIFY(!shown || !shown->isVisible());
                QVERIFY(kd.main->isEnabled());
                QCOMPARE(fileBytes(kd.desk.cdPath()), cds);
                QCOMPARE(fileBytes(kd.desk.bookPath()), books);
            }
            (byEnter ? entered : clicked) = aftermath(kd, shown);
        }
        QCOMPARE(entered, clicked);
        QCOMPARE(entered.first(), QStringLiteral("boxes: ") + boxes.join(QStringLiteral(" | ")));
    }

    // What a screen reader announces each window as: the main window a window (a frame), not
    // a filler; each dialog a dialog. Both under their captions.
    void windowRoles_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        for (const char* window : kWindows)
            QTest::newRow(window) << QString::fromLatin1(window)
                                  << int(window == QLatin1String("mainfrm") ? QAccessible::Window
                                                                            : QAccessible::Dialog);
    }

    void windowRoles()
    {
        QFETCH(QString, window);
        QFETCH(int, role);
        KeyboardDesk kd;
        QWidget* shown = kd.window(window);
        QVERIFY(shown);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(face);
        QCOMPARE(int(face->role()), role);
        QCOMPARE(face->text(QAccessible::Name), shown->windowTitle());
    }

    // An option chosen through its accessible action, as a screen reader chooses it ("toggle",
    // which emits no clicked), leaves the dialog as a click does; Enter in the number box then
    // does what it does after a click.
    void optionByAccessibleAction_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("before"); // an option clicked first
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("number");
        QTest::newRow("cd_in") << "cd_in"
                               << ""
                               << "Option1"
                               << "CD3";
        QTest::newRow("cd_record") << "cd_record"
                                   << ""
                                   << "Option1"
                                   << "CD1";
        QTest::newRow("book_in") << "book_in"
                                 << ""
                                 << "Option1"
                                 << "B1";
        QTest::newRow("book_record, delete") << "book_record"
                                             << ""
                                             << "Option1"
                                             << "B1";
        QTest::newRow("book_record, add") << "book_record"
                                          << ""
                                          << "Option2"
                                          << "B1";
        QTest::newRow("book_record, delete after add") << "book_record"
                                                       << "Option2"
                                                       << "Option1"
                                                       << "B1";
        QTest::newRow("book_record, add after delete") << "book_record"
                                                       << "Option1"
                                                       << "Option2"
                                                       << "B1";
    }

    void optionByAccessibleAction()
    {
        QFETCH(QString, window);
        QFETCH(QString, before);
        QFETCH(QString, option);
        QFETCH(QString, number);

        QStringList clicked;
        QStringList toggled;
        for (bool byAction : {false, true}) {
            KeyboardDesk kd;
            QWidget* shown = KeyboardDesk::activated(kd.window(window));
            QVERIFY(shown);
            if (!before.isEmpty())
                shown->findChild<QRadioButton*>(before)->click();
            auto* target = shown->findChild<QRadioButton*>(option);
            QVERIFY(target);
            QSignalSpy clicks(target, &QAbstractButton::clicked);
            if (byAction) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(target);
                QVERIFY(face && face->actionInterface());
                QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                QCOMPARE(clicks.count(), 0);
            } else {
                target->click();
            }
            QVERIFY(target->isChecked());

            auto* box = shown->findChild<QLineEdit*>(QStringLiteral("Text1"));
            box->setFocus(Qt::TabFocusReason);
            typeText(box, number);
            QTest::keyClick(box, Qt::Key_Return);
            (byAction ? toggled : clicked) = aftermath(kd, shown);
        }
        QCOMPARE(toggled, clicked);
    }
};

BORVIK_TEST(AccessibilityCheck)
#include "accessibilitycheck.moc"
