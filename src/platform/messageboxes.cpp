// SPDX-License-Identifier: GPL-3.0-or-later

#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// The slot is handed out by reference, so setMessageBoxes() writes the very pointer that
// messageBoxes() reads. Nothing here deletes the service it points to: whoever sets one must keep
// it alive until it is replaced or reset to null.
MessageBoxes*& current()
{
    static MessageBoxes* service = nullptr;
    return service;
}

QMessageBox::Icon widgetIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// The slot is read on every call, so a newly set service takes effect with the next message.
MessageBoxes& messageBoxes()
{
    static WidgetMessageBoxes real;
    return current() ? *current() : real;
}

void setMessageBoxes(MessageBoxes* service)
{
    current() = service;
}

Answer WidgetMessageBoxes::show(const QString& text, Buttons buttons, Icon icon, const QString& title)
{
    QMessageBox box(widgetIcon(icon), title.isEmpty() ? kApplicationTitle : title, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    struct Choice {
        QString text;
        QMessageBox::ButtonRole role;
        Answer answer;
    };
    // Order matters: the first choice becomes the Enter default, the last the Esc answer. With Ok
    // alone, one button is both.
    QList<Choice> choices;
    switch (buttons) {
    case Buttons::Ok:
        choices = {{QStringLiteral("确定"), QMessageBox::AcceptRole, Answer::Ok}};
        break;
    case Buttons::OkCancel:
        choices = {{QStringLiteral("确定"), QMessageBox::AcceptRole, Answer::Ok},
                   {QStringLiteral("取消"), QMessageBox::RejectRole, Answer::Cancel}};
        break;
    case Buttons::YesNo:
        choices = {{QStringLiteral("是"), QMessageBox::YesRole, Answer::Yes},
                   {QStringLiteral("否"), QMessageBox::NoRole, Answer::No}};
        break;
    case Buttons::RetryCancel:
        choices = {{QStringLiteral("重试"), QMessageBox::AcceptRole, Answer::Retry},
                   {QStringLiteral("取消"), QMessageBox::RejectRole, Answer::Cancel}};
        break;
    }
    // Filled in step with choices, so an index here also finds the answer there.
    QList<QPushButton*> pushButtons;
    for (const Choice& choice : choices)
        pushButtons << box.addButton(choice.text, choice.role);
    box.setDefaultButton(pushButtons.first());
    box.setEscapeButton(pushButtons.last());
    box.exec();
    // For YesNo, clicking 否 gives index 1 and so Answer::No. A null or unknown button gives -1,
    // which falls back to the last choice.
    const int index = int(pushButtons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return index >= 0 ? choices[index].answer : choices.last().answer;
}

} // namespace platform
