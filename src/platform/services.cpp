// SPDX-License-Identifier: GPL-3.0-or-later

#include "services.h"

#include <QApplication>

namespace platform {

namespace {
// Each replaceable service keeps its override in a function-local static that starts empty.
// beep(), now() and endProgram() call the override when one is set and fall back to Qt otherwise,
// so setting an empty function brings the fallback back.
std::function<void()>& beeper()
{
    static std::function<void()> function;
    return function;
}

std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> function;
    return function;
}
} // namespace

void beep()
{
    if (beeper())
        beeper()();
    else
        QApplication::beep();
}

void setBeeper(std::function<void()> function)
{
    beeper() = std::move(function);
}

QDateTime now()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

QDateTime today()
{
    // Built on now(), so a clock given to setClock() moves it too: 17:45 on 3 May gives 3 May
    // 00:00.
    return QDateTime(now().date(), QTime(0, 0));
}

void setClock(std::function<QDateTime()> function)
{
    clock() = std::move(function);
}

} // namespace platform

namespace platform {
namespace {
std::function<void(int)>& ender()
{
    static std::function<void(int)> function;
    return function;
}
} // namespace

void endProgram(int status)
{
    if (ender())
        ender()(status);
    else
        QCoreApplication::exit(status);
}

void setEnder(std::function<void(int)> function)
{
    ender() = std::move(function);
}
} // namespace platform
