// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <functional>

namespace platform {

// The system beep; tests count it (QApplication::beep is silent offscreen and under Xvfb).
void beep();
void setBeeper(std::function<void()> beeper); // empty: the real beep

// The current date and time, and today: the current date at the start of the day.
QDateTime now();
QDateTime today();
// Empty: the system clock. (A program sets the windows' and the store's clock at once with
// desk::setClock.)
void setClock(std::function<QDateTime()> clock);

} // namespace platform

namespace platform {
// Ends the program at once with an exit status (the exit button: 0); tests watch it instead.
void endProgram(int status = 0);
void setEnder(std::function<void(int)> ender); // empty: leave the event loop
} // namespace platform
