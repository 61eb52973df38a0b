// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "csv.h"
#include "desk/application.h"
#include "desk/failure.h"

#include <utility>

// The one place where a failure met in a slot of the report window becomes the operator's box:
// a failure of the files read or written through the store (store::Error) or of a file of the
// operator's written (FileError: a CSV, a PDF), its description under the window's title.
namespace report {

desk::FailureBox failureBox();
void showFailure(const QString& description);

// Runs one step of a slot. A failure it throws becomes the report's box, and attempt() returns
// false: the caller then leaves the window as the step left it. True when the step ran to its end.
template <typename Step> bool attempt(Step&& step)
{
    try {
        return desk::attempt(std::forward<Step>(step), failureBox());
    } catch (const FileError& error) {
        showFailure(error.description());
        return false;
    }
}

// Has the application show the report's box for a failure that a slot let through, a file of the
// operator's included, and go on.
void useFailureBox(desk::Application& application);

} // namespace report
