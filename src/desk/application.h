#pragma once

#include <QApplication>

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

private:
    void endForFault(const QString& what);
};

} // namespace desk
