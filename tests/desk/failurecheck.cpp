// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/application.h"
#include "desk/failure.h"
#include "platform/services.h"
#include "store/error.h"
#include "support/testdesk.h"

#include <QTest>
#include <stdexcept>

Q_DECLARE_METATYPE(desk::FailureBox)
Q_DECLARE_METATYPE(platform::Icon)

namespace {

const store::Error kLocked(store::Error::Kind::Busy, QStringLiteral("文件“光盘借用管理.mdb”被另一个程序占用。"));

} // namespace

// A failure of the store in any slot ends in the operator's box and leaves the program running;
// any other exception is shown, then ends the program with its own status.
class FailureCheck : public QObject {
    Q_OBJECT

private slots:
    void attemptShowsTheBoxAndSaysTheStepFailed_data()
    {
        QTest::addColumn<desk::FailureBox>("look");
        QTest::addColumn<QString>("text");
        QTest::addColumn<platform::Icon>("icon");
        QTest::addColumn<QString>("title");
        QTest::newRow("every slot") << desk::FailureBox{} << kLocked.description() << platform::Icon::Warning
                                    << QStringLiteral("提示");
        QTest::newRow("a lead before the description") << desk::FailureBox{.lead = QStringLiteral("输入格式错误！")}
                                                       << QStringLiteral("输入格式错误！") + kLocked.description()
                                                       << platform::Icon::Warning << QStringLiteral("提示");
        QTest::newRow("no icon, the application's title")
            << desk::FailureBox{.icon = platform::Icon::None, .title = QString()} << kLocked.description()
            << platform::Icon::None << platform::kApplicationTitle;
    }

    void attemptShowsTheBoxAndSaysTheStepFailed()
    {
        QFETCH(desk::FailureBox, look);
        QFETCH(QString, text);
        QFETCH(platform::Icon, icon);
        QFETCH(QString, title);
        TestDesk desk;
        bool after = false;
        QVERIFY(!desk::attempt(
            [&] {
                throw kLocked;
                after = true;
            },
            look));
        QVERIFY(!after);
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, text);
        QCOMPARE(desk.boxes().shown[0].icon, icon);
        QCOMPARE(desk.boxes().shown[0].title, title);
        QCOMPARE(desk.boxes().shown[0].buttons, platform::Buttons::Ok);
    }

    void attemptOfAStepThatEndsShowsNothing()
    {
        TestDesk desk;
        int runs = 0;
        QVERIFY(desk::attempt([&] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(desk.boxes().shown.isEmpty());
    }

    // A slot that lets a store failure through: the application shows the same box, and the
    // program goes on with the next event.
    void storeFailureThroughTheEventLoopKeepsTheProgramRunning()
    {
        TestDesk desk;
        QList<int> ended;
        platform::setEnder([&](int status) { ended << status; });
        QVERIFY(qobject_cast<desk::Application*>(QCoreApplication::instance()));

        deliverQueued([] { throw kLocked; });
        QCOMPARE(desk.boxes().texts(), QStringList{kLocked.description()});
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(desk.boxes().shown[0].title, QStringLiteral("提示"));

        bool ranNext = false;
        deliverQueued([&] { ranNext = true; });
        QVERIFY(ranNext);
        QVERIFY(ended.isEmpty());
    }

    // Anything else is a fault of the program: it is shown with what was thrown, then the program
    // ends with the fault's status.
    void otherExceptionIsShownThenEndsTheProgram()
    {
        TestDesk desk;
        QList<int> ended;
        platform::setEnder([&](int status) { ended << status; });
        deliverQueued([] { throw std::logic_error("row 7 of a table of 6"); });
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY2(desk.boxes().shown[0].text.contains(QStringLiteral("程序内部出错（row 7 of a table of 6）")),
                 qPrintable(desk.boxes().shown[0].text));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(ended, QList<int>{desk::kFaultStatus});
    }
};

BORVIK_TEST(FailureCheck)
#include "failurecheck.moc"
