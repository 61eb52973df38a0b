// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <functional>

namespace desk {

// The one clock of the windows and of the store: the store reads a typed two-digit year near the
// same today as every window's. Empty: the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace desk
