// SPDX-License-Identifier: GPL-3.0-or-later

#include "failure.h"

namespace desk {

void showFailure(const QString& description, const FailureBox& box)
{
    // The lead is joined as is, so it must bring its own separator.
    platform::message(box.lead + description, platform::Buttons::Ok, box.icon, box.title);
}

} // namespace desk
