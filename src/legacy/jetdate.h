// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>

namespace legacy {

// A date as the old files keep it, a number of days since 1899-12-30 with the time of day as
// its fraction, in Borvik's stored form "YYYY-MM-DD HH:MM:SS", rounded to the nearest second.
// Before 1899-12-30 the whole days count back while the fraction still counts forward from
// midnight: -1.25 is 1899-12-29 06:00. Nothing for a value that is no date of the years
// 100 to 9999.
std::optional<std::string> jetDateText(double days);

} // namespace legacy
