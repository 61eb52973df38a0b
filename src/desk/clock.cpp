// SPDX-License-Identifier: GPL-3.0-or-later

#include "clock.h"

#include "platform/services.h"
#include "store/dates.h"

namespace desk {

void setClock(std::function<QDateTime()> clock)
{
    // Read before the move below, which leaves clock unspecified.
    const bool fixed = bool(clock);
    platform::setClock(std::move(clock));
    // Calls platform::today() each time, so both follow one clock.
    store::setClock(fixed ? std::function<QDate()>([] { return platform::today().date(); }) : std::function<QDate()>());
}

} // namespace desk
