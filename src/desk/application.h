// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "failure.h"

#include <QApplication>
#include <exception>
#include <functional>
#include <optional>

namespace desk {

// The exit status of a program that a fault in its own code ended (anything but a store failure).
inline constexpr int kFaultStatus = 3;

// The application object of every program with a window. Every event passes through it, so it is
// the last boundary an exception meets before Qt's event loop, which cannot carry one: a store
// failure that a slot let through gets the operator's box and the program goes on; anything else
// is a fault of the program, shown and written to the standard error, and the program ends with
// kFaultStatus (every save is already whole in its file). It is the last boundary, not the usual
// one: an exception from a slot that a widget's event ran (a button's click) unwinds through Qt's
// widget code, which is built without exceptions and so leaks what it held; every slot catches
// its own through desk::attempt (failure.h).
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // A program's own failures: how its box looks (the desk's by default), and which exceptions
    // besides a store failure are failures of the same kind, told in the box while the program
    // goes on (the reader gives the description of one, none for a fault).
    using FailureReader = std::function<std::optional<QString>(const std::exception&)>;
    void setFailures(const FailureBox& box, FailureReader reader = {});

private:
    void endForFault(const QString& what);

    FailureBox m_box;
    FailureReader m_reader;
};

} // namespace desk
