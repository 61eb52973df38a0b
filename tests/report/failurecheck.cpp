// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/application.h"
#include "platform/services.h"
#include "report/csv.h"
#include "report/failure.h"
#include "report/reporttexts.h"
#include "store/error.h"
#include "support/testdesk.h"

#include <QTest>
#include <stdexcept>

namespace {

const store::Error kLocked(store::Error::Kind::Busy, QStringLiteral("文件“光盘借用管理.mdb”被另一个程序占用。"));
const report::FileError kUnwritable(QStringLiteral("不能写入文件“/media/u/借出.csv”：只读文件系统"));

desk::Application& application()
{
    return *qobject_cast<desk::Application*>(QCoreApplication::instance());
}

} // namespace

// The report's failures, of the files read and of a file of the operator's written, end in the
// report's box, from a slot's step and from a slot that let one through; the window goes on.
class ReportFailureCheck : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { application().setFailures({}); }

    void attemptShowsTheReportsBox_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("the files read") << false << kLocked.description();
        QTest::newRow("a file written") << true << kUnwritable.description();
    }
    void attemptShowsTheReportsBox()
    {
        QFETCH(bool, file);
        QFETCH(QString, text);
        TestDesk desk;
        bool after = false;
        QVERIFY(!report::attempt([&] {
            if (file)
                throw kUnwritable;
            throw kLocked;
            after = true;
        }));
        QVERIFY(!after);
        QCOMPARE(desk.boxes().texts(), QStringList{text});
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QCOMPARE(desk.boxes().shown[0].title, report::kWindowTitle);
        QVERIFY(report::attempt([] {}));
        QCOMPARE(desk.boxes().shown.size(), 1);
    }

    // A slot that lets a failure through: the report's application shows the report's box and
    // goes on with the next event; anything else still ends it with the fault's status.
    void throughTheEventLoop()
    {
        TestDesk desk;
        QList<int> ended;
        platform::setEnder([&](int status) { ended << status; });
        report::useFailureBox(application());

        deliverQueued([] { throw kUnwritable; });
        deliverQueued([] { throw kLocked; });
        QCOMPARE(desk.boxes().texts(), (QStringList{kUnwritable.description(), kLocked.description()}));
        for (const ShownBox& box : desk.boxes().shown) {
            QCOMPARE(box.title, report::kWindowTitle);
            QCOMPARE(box.icon, platform::Icon::Warning);
        }
        bool ranNext = false;
        deliverQueued([&] { ranNext = true; });
        QVERIFY(ranNext);
        QVERIFY(ended.isEmpty());

        deliverQueued([] { throw std::out_of_range("row 7 of 6"); });
        QVERIFY(desk.boxes().shown.last().text.contains(QStringLiteral("程序内部出错（row 7 of 6）")));
        QCOMPARE(ended, QList<int>{desk::kFaultStatus});
    }
};

BORVIK_TEST(ReportFailureCheck)
#include "failurecheck.moc"
