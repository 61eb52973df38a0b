// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fuzz {

// The desk's settings as the tests pin them: Chinese locale, a clock without summer time.
inline void pinSetting()
{
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// A broken promise is a crash, so libFuzzer keeps the input that showed it.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
