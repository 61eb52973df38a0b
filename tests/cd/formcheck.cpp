// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd/cd_in.h"
#include "cd/cd_out.h"
#include "cd/cd_record.h"
#include "cddesk.h"
#include "platform/twips.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Checks the three disc dialogs against their design: window title, size and place, then the
// parent, text and geometry of the listed controls, and the banner colours. A _data slot fills a
// table, and Qt Test runs the slot of the same name once for each row. A run builds a fresh
// TestDesk and CdDesk, casts the row's int back to Form and gets the dialog from openForm(). Sizes
// and places are tabled in twips and go through platform before they are compared with Qt's
// pixels.
enum Form { Out, In, Record };

// Pairs each form with the main window button that opens it and the dialog class expected from it.
// A new form needs an enum value, a case here and rows in the tables below.
QWidget* openForm(CdDesk& cds, Form form)
{
    Ui::mainfrm& ui = cds.main().ui();
    switch (form) {
    case Out:
        return cds.open<cd_out>(ui.Command1);
    case In:
        return cds.open<cd_in>(ui.Command2);
    case Record:
        return cds.open<cd_record>(ui.Command3);
    }
    // Reached only by a value outside the enum, which the cast from int would let through;
    // windows() and controls() stop on the null.
    return nullptr;
}

// Reads the visible text from whichever property holds it: a group box has a title where the
// others have a text. The four classes do not derive from one another, so the order of the casts
// is free. Another kind of widget, or null, gives an empty string.
QString caption(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        return frame->title();
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        return box->text();
    return QString();
}

} // namespace

class CdFormCheck : public QObject {
    Q_OBJECT

private slots:
    // QSize and QPoint only carry pairs of twips here. A twip is 1/1440 inch, so at 96 pixels to
    // the inch 4230 by 4845 comes to 282 by 323.
    void windows_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("defaultButton");
        QTest::newRow("cd_out") << int(Out) << "光盘借出" << QSize(4230, 4845) << QPoint(2970, 2895) << "Command2";
        QTest::newRow("cd_in") << int(In) << "光盘归还" << QSize(3960, 4320) << QPoint(4245, 2895) << "Command2";
        QTest::newRow("cd_record") << int(Record) << "光盘记录操作" << QSize(4770, 5085) << QPoint(5160, 3435)
                                   << "Command1";
    }
    void windows()
    {
        QFETCH(int, form);
        QFETCH(QString, title);
        QFETCH(QSize, client);
        QFETCH(QPoint, place);
        QFETCH(QString, defaultButton);
        // The desk is declared before the CdDesk that is built on it, so it is also destroyed
        // after it.
        TestDesk desk;
        CdDesk cds(desk);
        QWidget* dialog = openForm(cds, Form(form));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), platform::twipsSize(client.width(), client.height()));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize()); // fixed border
        // For a window, pos() counts the frame while size() leaves it out, so the place is that of
        // the frame's corner and the size that of the client area.
        QCOMPARE(dialog->pos(), QPoint(platform::pixels(place.x()), platform::pixels(place.y())));
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);

        // Exactly one default button; every other button takes Enter for itself while it has the focus.
        QStringList defaults;
        // findChildren() searches the whole tree, so buttons inside the group boxes are checked
        // too.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault())
                defaults << button->objectName();
            else
                QVERIFY2(button->autoDefault(), qPrintable(button->objectName()));
            // Qt reports BitmapCursor for a cursor made from a picture. A button with no cursor of
            // its own reports its parent's, so one set on the dialog also passes.
            QVERIFY2(button->cursor().shape() == Qt::BitmapCursor, qPrintable(button->objectName())); // the desk's own
        }
        // Comparing whole lists catches no default button and two of them as well as the wrong
        // one.
        QCOMPARE(defaults, QStringList{defaultButton});
        // Every box starts empty, every option clear.
        for (QLineEdit* box : dialog->findChildren<QLineEdit*>())
            QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
        // cd_out has no Option1 in the design, and there the loop simply does not run.
        for (QAbstractButton* option : dialog->findChildren<QAbstractButton*>(QStringLiteral("Option1")))
            QVERIFY(!option->isChecked());
    }

    // One row per control. The rectangle is measured from the parent's corner, and an empty parent
    // name stands for the dialog itself.
    void controls_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        const QString banner = QStringLiteral("欢迎使用VelmaraBorvik！！");
        // The row's tag joins dialog and control, as in "cd_in Text1", so a failure names its
        // control. Names are plain ASCII and may pass through Latin-1; the Chinese texts come as
        // QString.
        const auto row = [](Form form, const char* name, const char* parent, const QString& text, QRect twips) {
            QTest::addRow("%s %s",
                          form == Out  ? "cd_out"
                          : form == In ? "cd_in"
                                       : "cd_record",
                          name)
                << int(form) << QString::fromLatin1(name) << QString::fromLatin1(parent) << text << twips;
        };
        const char* top = "";
        row(Out, "Label1", top, QStringLiteral("光盘编号："), {240, 240, 900, 180});
        row(Out, "Text1", top, QString(), {1560, 120, 2295, 375});
        row(Out, "Label2", top, QStringLiteral("借用人："), {240, 840, 720, 180});
        row(Out, "Text2", top, QString(), {1560, 720, 2295, 375});
        row(Out, "Label3", top, QStringLiteral("借用人会员号："), {120, 1440, 1260, 180});
        row(Out, "Text3", top, QString(), {1560, 1320, 2295, 375});
        row(Out, "Label4", top, QStringLiteral("借用人联系方式："), {120, 2040, 1440, 180});
        row(Out, "Text4", top, QString(), {1560, 1920, 2295, 375});
        row(Out, "Label5", top, QStringLiteral("借用时间："), {240, 2640, 900, 180});
        // This text follows the desk's clock: the hand-off check moves the clock and expects the
        // new date in the same label. The row depends on the date a fresh TestDesk starts with.
        row(Out, "Label6", top, QStringLiteral("2026/12/22"), {1320, 2640, 2490, 180});
        row(Out, "Label8", top, QStringLiteral("借用天数："), {240, 3120, 900, 180});
        row(Out, "Text5", top, QString(), {1560, 3000, 735, 375});
        row(Out, "Command2", top, QStringLiteral("确定"), {240, 3720, 1215, 375});
        row(Out, "Command1", top, QStringLiteral("取消"), {2520, 3720, 1215, 375});
        row(Out, "Label7", top, banner, {0, 4560, 4215, 255});

        row(In, "Frame1", top, QStringLiteral("光盘归还"), {120, 360, 3735, 1935});
        // Inside Frame1, which stands at 120, 360, this label's 240, 600 is 360, 960 in the
        // dialog.
        row(In, "Label1", "Frame1", QStringLiteral("光盘编号："), {240, 600, 900, 180});
        row(In, "Text1", "Frame1", QString(), {1320, 480, 2055, 375});
        row(In, "Option1", "Frame1", QStringLiteral("现在归还"), {1320, 1080, 1335, 495});
        row(In, "Command2", top, QStringLiteral("确定"), {480, 2760, 1215, 375});
        row(In, "Command1", top, QStringLiteral("取消"), {2400, 2760, 1215, 375});
        row(In, "Label2", top, banner, {0, 3840, 4140, 180});

        row(Record, "Frame1", top, QStringLiteral("删除记录"), {360, 120, 3855, 1935});
        row(Record, "Label1", "Frame1", QStringLiteral("光盘编号："), {240, 360, 900, 180});
        row(Record, "Text1", "Frame1", QString(), {1320, 240, 1935, 375});
        row(Record, "Option1", "Frame1", QStringLiteral("删除该记录"), {360, 1200, 1455, 375});
        row(Record, "Command1", "Frame1", QStringLiteral("确定"), {2520, 840, 975, 375});
        row(Record, "Command3", "Frame1", QStringLiteral("取消"), {2520, 1440, 975, 375});
        row(Record, "Frame2", top, QStringLiteral("添加新记录"), {360, 2280, 3855, 2055});
        row(Record, "Label2", "Frame2", QStringLiteral("光盘编号："), {240, 360, 900, 180});
        row(Record, "Text2", "Frame2", QString(), {1320, 360, 1935, 375});
        row(Record, "Label3", "Frame2", QStringLiteral("光盘名称："), {240, 960, 900, 180});
        row(Record, "Text3", "Frame2", QString(), {1320, 960, 1935, 375});
        row(Record, "Command2", "Frame2", QStringLiteral("添加"), {2400, 1560, 1095, 375});
        // Outside both frames, so its place counts from the dialog's corner.
        row(Record, "Command4", top, QStringLiteral("回到主窗口"), {3000, 4560, 1215, 375});
    }
    void controls()
    {
        QFETCH(int, form);
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        TestDesk desk;
        CdDesk cds(desk);
        QWidget* dialog = openForm(cds, Form(form));
        QVERIFY(dialog);
        auto* control = dialog->findChild<QWidget*>(name);
        QVERIFY(control);
        // The parent is settled before the geometry, which means nothing against the wrong parent.
        QCOMPARE(control->parentWidget()->objectName(), parentName.isEmpty() ? dialog->objectName() : parentName);
        QCOMPARE(caption(control), text);
        // isVisible() is true only if the parents are shown as well, so this also covers the frame
        // and the dialog.
        QVERIFY(control->isVisible());

        const QRect designed = platform::twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
        // A label may be larger than designed when the font needs more room, so it is held to
        // limits instead of an exact rectangle.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // Labels keep their place and show the whole of their text.
            QVERIFY(label->geometry().contains(designed.center()));
            QVERIFY(label->width() >= designed.width() && label->height() >= designed.height());
            QVERIFY(label->width() >= label->sizeHint().width() && label->height() >= label->sizeHint().height());
            // A centred label, such as a banner, may grow to both sides; any other must keep its
            // left edge.
            if (!(label->alignment() & Qt::AlignHCenter))
                QCOMPARE(label->x(), designed.x());
        } else {
            QCOMPARE(control->geometry(), designed);
        }
    }

    // Only these two dialogs have a banner in the table of controls, so cd_record has no row.
    void banners_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("cd_out pink") << int(Out) << "Label7" << QColor(255, 128, 255);
        QTest::newRow("cd_in pale yellow") << int(In) << "Label2" << QColor(255, 255, 192);
    }
    void banners()
    {
        QFETCH(int, form);
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        TestDesk desk;
        CdDesk cds(desk);
        QWidget* dialog = openForm(cds, Form(form));
        auto* label = dialog->findChild<QLabel*>(name);
        QVERIFY(label);
        // A style sheet's colours reach the palette when the widget is polished, so this comes
        // before the palette is read.
        label->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        QVERIFY(label->alignment() & Qt::AlignHCenter);
    }
};

// The moc output is included after the class because a Q_OBJECT class in a source file must be
// complete before it.
BORVIK_TEST(CdFormCheck)
#include "formcheck.moc"
