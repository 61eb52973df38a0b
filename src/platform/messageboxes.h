// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace platform {

inline const QString kApplicationTitle = QStringLiteral("Borvik");

enum class Buttons { Ok, OkCancel, YesNo, RetryCancel };
enum class Icon { None, Information, Question, Warning };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// Every window shows its message boxes through this one service; tests put a scripted one in.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A modal box; an empty title becomes the application title.
    virtual Answer show(const QString& text, Buttons buttons, Icon icon, const QString& title) = 0;
};

MessageBoxes& messageBoxes();
// nullptr puts the real boxes back.
void setMessageBoxes(MessageBoxes* service);

inline Answer message(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                      const QString& title = QString())
{
    return messageBoxes().show(text, buttons, icon, title);
}

// QMessageBox with Chinese button texts, over the active window.
class WidgetMessageBoxes : public MessageBoxes {
public:
    Answer show(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
};

} // namespace platform
