// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/messageboxes.h"
#include "store/error.h"

#include <QString>
#include <utility>

// The one place where a failure of the store, met in a window's slot, becomes the operator's
// message box. Every slot that reaches the store runs that step through attempt(); a slot that
// forgets is still caught by the application (application.h), which shows the same box.
namespace desk {

// How the box looks. Most steps show the description under "提示" with a warning icon; the book
// dialogs' error paths keep the boxes they have always shown.
struct FailureBox {
    QString lead = QString(); // before the description
    platform::Icon icon = platform::Icon::Warning;
    QString title = QStringLiteral("提示");
};

void showFailure(const QString& description, const FailureBox& box = {});
inline void showFailure(const store::Error& error, const FailureBox& box = {})
{
    showFailure(error.description(), box);
}

// Runs one step of a slot. A store::Error it throws becomes the box, and attempt() returns false:
// the caller then puts its window back (a staged record cancelled, boxes emptied) as the step
// left it. True when the step ran to its end.
template <typename Step> bool attempt(Step&& step, const FailureBox& box = {})
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const store::Error& error) {
        showFailure(error, box);
        return false;
    }
}

} // namespace desk
