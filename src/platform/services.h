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
void setClock(std::function<QDateTime()> clock); // empty: the system clock

} // namespace platform

namespace platform {
// Ends the program at once (the exit button); tests watch it instead.
void endProgram();
void setEnder(std::function<void()> ender); // empty: leave the event loop
} // namespace platform
