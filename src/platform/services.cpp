#include "services.h"

#include "store/dates.h"

#include <QApplication>

namespace platform {

namespace {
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
    return QDateTime(now().date(), QTime(0, 0));
}

void setClock(std::function<QDateTime()> function)
{
    clock() = std::move(function);
    // The store reads a typed two-digit year near today: the same today as every window's.
    store::setClock(clock() ? std::function<QDate()>([] { return today().date(); }) : std::function<QDate()>());
}

} // namespace platform

namespace platform {
namespace {
std::function<void()>& ender()
{
    static std::function<void()> function;
    return function;
}
} // namespace

void endProgram()
{
    if (ender())
        ender()();
    else
        QCoreApplication::exit(0);
}

void setEnder(std::function<void()> function)
{
    ender() = std::move(function);
}
} // namespace platform
