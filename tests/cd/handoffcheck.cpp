// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd/cd_in.h"
#include "cd/cd_out.h"
#include "cd/cd_record.h"
#include "cddesk.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

// Opens each disc dialog by a real click on the main window, closes it in one of three ways and
// opens it again. The main window must be disabled while a dialog is open and enabled once it is
// gone, and the second dialog must show nothing typed into the first.
class CdHandOffCheck : public QObject {
    Q_OBJECT

private slots:
    void everyWayOfClosing_data()
    {
        QTest::addColumn<int>("mainButton");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QString>("closeButton");
        QTest::addColumn<QString>("way");
        // The number picks the main window's button, so 2 becomes "Command2". cd_record closes by
        // Command4, since its Command1 is the confirm button of the delete frame.
        const struct {
            int mainButton;
            const char* dialogClass;
            const char* closeButton;
        } dialogs[] = {{1, "cd_out", "Command1"}, {2, "cd_in", "Command1"}, {3, "cd_record", "Command4"}};
        for (const auto& d : dialogs) {
            // Three dialogs by three ways make nine rows.
            for (const char* way : {"close button", "Esc", "close box"})
                QTest::addRow("%s, %s", d.dialogClass, way)
                    << d.mainButton << QString::fromLatin1(d.dialogClass) << QString::fromLatin1(d.closeButton)
                    << QString::fromLatin1(way);
        }
    }
    void everyWayOfClosing()
    {
        QFETCH(int, mainButton);
        QFETCH(QString, dialogClass);
        QFETCH(QString, closeButton);
        QFETCH(QString, way);
        TestDesk desk;
        CdDesk cds(desk);
        auto* button = cds.main().findChild<QPushButton*>(QStringLiteral("Command%1").arg(mainButton));
        QVERIFY(button);

        QTest::mouseClick(button, Qt::LeftButton);
        // A QPointer turns null when its object is destroyed, which lets the test tell a deleted
        // dialog from a hidden one.
        QPointer<QWidget> dialog = cds.main().openDialog();
        QVERIFY(dialog);
        QCOMPARE(QString::fromLatin1(dialog->metaObject()->className()), dialogClass);
        QVERIFY(dialog->isVisible());
        QVERIFY(!cds.main().isEnabled());
        auto* firstBox = dialog->findChild<QLineEdit*>(QStringLiteral("Text1"));
        // Leaves a trace that a dialog merely hidden and shown again would still carry.
        typeText(firstBox, QStringLiteral("A1"));

        if (way == QLatin1String("close button"))
            QTest::mouseClick(dialog->findChild<QPushButton*>(closeButton), Qt::LeftButton);
        else if (way == QLatin1String("Esc"))
            QTest::keyClick(firstBox, Qt::Key_Escape);
        else
            dialog->windowHandle()->close();
        deleteClosedWindows();
        QVERIFY(!dialog); // destroyed
        QVERIFY(cds.main().isEnabled());
        QVERIFY(desk.boxes().shown.isEmpty());

        // The next press creates it afresh from its design.
        desk.setNow(QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
        QTest::mouseClick(button, Qt::LeftButton);
        dialog = cds.main().openDialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!cds.main().isEnabled());
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QString());
        // Only cd_out has its Label6 read; the clock was moved before the click, so the date must
        // be taken on opening.
        if (auto* lendingDate = dialog->findChild<QLabel*>(QStringLiteral("Label6")); dialogClass == "cd_out")
            QCOMPARE(lendingDate->text(), QStringLiteral("2027/1/5"));
    }
};

BORVIK_TEST(CdHandOffCheck)
#include "handoffcheck.moc"
