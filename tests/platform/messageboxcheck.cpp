// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/messageboxes.h"
#include "support/testdesk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// Opens real modal message boxes and checks what they show and which answer comes back. Because
// show() does not return until its box is closed, a test first arms closeWhenShown(), whose timer
// fires while the box is up, fills a SeenBox and presses a button. The test then compares that
// record, and in chineseButtons() the returned answer too, with its data row. The metatype
// declarations let the platform types serve as columns in QTest's data tables.
Q_DECLARE_METATYPE(platform::Buttons)
Q_DECLARE_METATYPE(platform::Icon)
Q_DECLARE_METATYPE(platform::Answer)

namespace {

// What a real box showed before it was closed.
struct SeenBox {
    // Kept in the order the box lists its buttons, which tests must not rely on.
    QStringList buttons;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Waits for the box to come up, looks at it, then presses the named button (or Esc when the
// name is empty).
void closeWhenShown(SeenBox* seen, const QString& press)
{
    // The timer has no parent and frees itself once it has found a box. It keeps the raw seen
    // pointer, so the caller's SeenBox must outlive the box.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Before the box opens there is no active modal widget and the cast gives null. Returning
        // leaves the timer running, so the next look comes 10 ms later.
        if (!box || !box->isVisible())
            return;
        // Stopped before any button is pressed, so that one call handles one box. deleteLater() is
        // needed because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << button->text();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // The record is complete by now, since pressing anything may close the box.
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // The name must equal the whole label. Without a match nothing is clicked and the box
        // stays open.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press)
                button->click();
    });
    timer->start();
}

} // namespace

class MessageBoxCheck : public QObject {
    Q_OBJECT

private slots:
    void chineseButtons_data()
    {
        QTest::addColumn<platform::Buttons>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("press");
        QTest::addColumn<platform::Answer>("answer");
        using platform::Answer;
        using platform::Buttons;
        QTest::newRow("OK") << Buttons::Ok << QStringList{"确定"} << "确定" << Answer::Ok;
        // With a single button, Esc counts as pressing it, so the answer is still Ok.
        QTest::newRow("OK by Esc") << Buttons::Ok << QStringList{"确定"} << "" << Answer::Ok;
        QTest::newRow("OK of OK/Cancel") << Buttons::OkCancel << QStringList{"确定", "取消"} << "确定" << Answer::Ok;
        QTest::newRow("Cancel") << Buttons::OkCancel << QStringList{"确定", "取消"} << "取消" << Answer::Cancel;
        QTest::newRow("Cancel by Esc") << Buttons::OkCancel << QStringList{"确定", "取消"} << "" << Answer::Cancel;
        QTest::newRow("Yes") << Buttons::YesNo << QStringList{"是", "否"} << "是" << Answer::Yes;
        QTest::newRow("No") << Buttons::YesNo << QStringList{"是", "否"} << "否" << Answer::No;
        // This box has no cancel button, so Esc has to come back as No.
        QTest::newRow("No by Esc") << Buttons::YesNo << QStringList{"是", "否"} << "" << Answer::No;
        QTest::newRow("Retry") << Buttons::RetryCancel << QStringList{"重试", "取消"} << "重试" << Answer::Retry;
        QTest::newRow("Cancel of Retry") << Buttons::RetryCancel << QStringList{"重试", "取消"} << "取消"
                                         << Answer::Cancel;
    }
    void chineseButtons()
    {
        QFETCH(platform::Buttons, buttons);
        QFETCH(QStringList, texts);
        QFETCH(QString, press);
        QFETCH(platform::Answer, answer);
        SeenBox seen;
        // Must come before show(), which blocks until the timer's handler closes the box.
        closeWhenShown(&seen, press);
        platform::WidgetMessageBoxes boxes;
        const platform::Answer pressed =
            boxes.show(QStringLiteral("真的要借出吗？"), buttons, platform::Icon::None, QStringLiteral("借出验证"));
        // Button order can differ between desktop styles, so both lists are sorted. An extra,
        // missing or wrongly named button still fails the comparison.
        QStringList shown = seen.buttons;
        shown.sort();
        texts.sort();
        QCOMPARE(shown, texts);
        QCOMPARE(pressed, answer);
        QCOMPARE(seen.text, QStringLiteral("真的要借出吗？"));
        QCOMPARE(seen.title, QStringLiteral("借出验证"));
    }

    void titleAndIcon_data()
    {
        QTest::addColumn<platform::Icon>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("shownIcon");
        QTest::addColumn<QString>("shownTitle");
        // An empty title is replaced by the program's name, so the window never shows a blank one.
        QTest::newRow("no title") << platform::Icon::None << "" << int(QMessageBox::NoIcon) << "Borvik";
        QTest::newRow("information") << platform::Icon::Information << "提示" << int(QMessageBox::Information)
                                     << "提示";
        QTest::newRow("question") << platform::Icon::Question << "验证" << int(QMessageBox::Question) << "验证";
        QTest::newRow("warning") << platform::Icon::Warning << "警告" << int(QMessageBox::Warning) << "警告";
    }
    void titleAndIcon()
    {
        QFETCH(platform::Icon, icon);
        QFETCH(QString, title);
        QFETCH(int, shownIcon);
        QFETCH(QString, shownTitle);
        SeenBox seen;
        closeWhenShown(&seen, QStringLiteral("确定"));
        platform::WidgetMessageBoxes().show(QStringLiteral("找到3个记录！"), platform::Buttons::Ok, icon, title);
        QCOMPARE(int(seen.icon), shownIcon);
        QCOMPARE(seen.title, shownTitle);
    }
};

BORVIK_TEST(MessageBoxCheck)
#include "messageboxcheck.moc"
