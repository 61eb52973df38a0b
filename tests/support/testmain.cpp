// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test executable: runs each registered test class in turn.

#include "desk/application.h"
#include "platform/look.h"
#include "testdesk.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

namespace {
std::vector<std::pair<QString, TestFactory>>& testClasses()
{
    static std::vector<std::pair<QString, TestFactory>> classes;
    return classes;
}
} // namespace

int registerTestClass(const char* name, TestFactory factory)
{
    testClasses().emplace_back(QString::fromLatin1(name), std::move(factory));
    return int(testClasses().size());
}

int main(int argc, char* argv[])
{
    // A home of the test program's own, which every program it starts inherits, and no data folder
    // named: nothing in a person's own data folder or settings reaches a test, and no test leaves
    // anything there.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary folder for the test's home");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "BORVIK_DATA"})
        qunsetenv(variable);

    desk::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    platform::installLook();

    // "test_x ClassName [qtest args]" runs one class; otherwise all of them.
    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1) {
        for (const auto& entry : testClasses()) {
            if (entry.first == args[1]) {
                only = args[1];
                args.removeAt(1);
                break;
            }
        }
    }
    int failures = 0;
    for (const auto& [name, factory] : testClasses()) {
        if (!only.isEmpty() && name != only)
            continue;
        std::unique_ptr<QObject> test(factory());
        failures += QTest::qExec(test.get(), args);
        // Qt Test's crash handler, installed again by the next run in this process, would hand a
        // crash on to the one the first run left behind, which is itself: the process would print
        // the signal over and over, never ending. A crash after the first class just ends it.
        if (!args.contains(QLatin1String("-nocrashhandler")))
            args << QStringLiteral("-nocrashhandler");
    }
    return failures == 0 ? 0 : 1;
}
