// SPDX-License-Identifier: GPL-3.0-or-later

#include "failure.h"

#include "reporttexts.h"

namespace report {

// Gives the report's failures one look: the box titled with kWindowTitle serves both direct
// messages and the application's handler, which picks out a FileError by dynamic_cast and hands
// back its description.
desk::FailureBox failureBox()
{
    return {.title = kWindowTitle};
}

void showFailure(const QString& description)
{
    desk::showFailure(description, failureBox());
}

void useFailureBox(desk::Application& application)
{
    application.setFailures(failureBox(), [](const std::exception& error) -> std::optional<QString> {
        if (const auto* file = dynamic_cast<const FileError*>(&error))
            return file->description();
        return std::nullopt;
    });
}

} // namespace report
