// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of the program on the same two files: each must see every save of the other at its
// next refresh, and no save may be lost or overwritten.

#include "faultdesk.h"
#include "main/boundgrid.h"
#include "store/connection.h"
#include "store/paths.h"
#include "store/tables.h"
#include "ui_mainfrm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace faults;

namespace {

// One copy of the program: its main window and the application directory it was started in.
// Two in one process get connections of their own when their directories differ (a link to
// the same folder), just as two processes would; the store reads the application directory
// at every press, so each is made current before it is used.
struct Program {
    QString directory;
    std::unique_ptr<mainfrm> window;

    void use() const { store::setDataDirectory(directory); }
    QString cdCell(const QString& number, int position) const
    {
        return cell(window->ui().MSFlexGrid1, number, position);
    }
    QString bookCell(const QString& number, int position) const
    {
        return cell(window->ui().MSFlexGrid3, number, position);
    }
    int cdRows() const { return window->ui().MSFlexGrid1->rows() - 1; }
    int bookRows() const { return window->ui().MSFlexGrid3->rows() - 1; }

    static QString cell(const BoundGrid* grid, const QString& number, int position)
    {
        for (int row = 1; row < grid->rows(); ++row) {
            if (grid->textMatrix(row, 1) == number)
                return grid->textMatrix(row, position + 1);
        }
        return QStringLiteral("(no row %1)").arg(number);
    }
};

void finish(QWidget* dialog)
{
    dialog->close();
    deleteClosedWindows();
}

QVariant stored(const QList<QVariantList>& rows, const QString& number, int position)
{
    for (const QVariantList& row : rows) {
        if (row.value(0).toString() == number)
            return row.value(position);
    }
    return QStringLiteral("(no record %1)").arg(number);
}

} // namespace

class TwoPrograms : public QObject {
    Q_OBJECT

private slots:
    void eachSeesTheOthersSaves()
    {
        TestDesk desk;
        insertFixture(desk);
        const QString link = desk.directory() + QStringLiteral("-link");
        QFile::remove(link);
        QVERIFY(QFile::link(desk.directory(), link));
        Program a{desk.directory(), nullptr};
        Program b{link, nullptr};
        a.use();
        a.window = desk.startMain();
        b.use();
        b.window = desk.startMain();
        QVERIFY(store::Connection::open(desk.cdPath()) !=
                store::Connection::open(QDir(a.directory).filePath(store::kCdFileName)));

        namespace cd = store::cd;
        namespace book = store::book;

        // A lends C1; B, refreshed by its own return of C2, shows A's loan too.
        a.use();
        finish(press(*a.window, desk, Save::CdLend));
        QCOMPARE(a.cdCell(QStringLiteral("C1"), cd::MemberNumber), QStringLiteral("M9"));
        b.use();
        finish(press(*b.window, desk, Save::CdReturn));
        QCOMPARE(b.cdCell(QStringLiteral("C1"), cd::MemberNumber), QStringLiteral("M9"));
        QCOMPARE(b.cdCell(QStringLiteral("C2"), cd::MemberNumber), QString());

        // A adds C9 and sees B's return.
        a.use();
        finish(press(*a.window, desk, Save::CdAdd));
        QCOMPARE(a.cdCell(QStringLiteral("C2"), cd::MemberNumber), QString());
        QCOMPARE(a.cdRows(), 4);

        // B cannot lend C1 over A's loan: it reads the record afresh and finds it lent.
        b.use();
        QTest::mouseClick(b.window->ui().Command1, Qt::LeftButton);
        QWidget* lending = b.window->openDialog();
        typeText(box(lending, "Text1"), QStringLiteral("C1"));
        typeText(box(lending, "Text3"), QStringLiteral("M7"));
        typeText(box(lending, "Text5"), QStringLiteral("3"));
        desk.boxes().clear();
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(lending, "Command2"), Qt::LeftButton);
        QCOMPARE(desk.boxes().texts(), QStringList({"真的要借出吗？", "该光盘已被借！"}));
        finish(lending);
        QCOMPARE(b.cdRows(), 4); // and sees A's new CD

        // Books the other way round: B lends B1, A returns B2 and shows B's loan, B adds B9.
        finish(press(*b.window, desk, Save::BookLend));
        a.use();
        finish(press(*a.window, desk, Save::BookReturn));
        QCOMPARE(a.bookCell(QStringLiteral("B1"), book::MemberNumber), QStringLiteral("M9"));
        QCOMPARE(a.bookCell(QStringLiteral("B2"), book::MemberNumber), QString());
        b.use();
        desk.boxes().clear();
        finish(press(*b.window, desk, Save::BookAdd));
        QCOMPARE(b.bookCell(QStringLiteral("B2"), book::MemberNumber), QString());
        QCOMPARE(b.bookRows(), 4);

        // The query panels read the table afresh at every search.
        a.use();
        desk.boxes().clear();
        paste(a.window->ui().Text10, QStringLiteral("红楼梦"));
        QCOMPARE(a.window->ui().Text11->text(), QStringLiteral("M9"));
        b.use();
        paste(b.window->ui().Text2, QStringLiteral("天鹅湖"));
        QCOMPARE(b.window->ui().Text3->text(), QStringLiteral("M9"));
        QCOMPARE(desk.boxes().texts(), QStringList({"找到1个记录！", "找到1个记录！"}));

        // Nothing lost: every save of either is in the files.
        const QList<QVariantList> cds = desk.cdRows();
        const QList<QVariantList> books = desk.bookRows();
        QCOMPARE(stored(cds, QStringLiteral("C1"), cd::MemberNumber), QVariant(QStringLiteral("M9")));
        QVERIFY(!stored(cds, QStringLiteral("C2"), cd::MemberNumber).isValid());
        QCOMPARE(stored(cds, QStringLiteral("C9"), cd::Name), QVariant(QStringLiteral("新唱片")));
        QCOMPARE(stored(books, QStringLiteral("B1"), book::MemberNumber), QVariant(QStringLiteral("M9")));
        QVERIFY(!stored(books, QStringLiteral("B2"), book::MemberNumber).isValid());
        QCOMPARE(stored(books, QStringLiteral("B9"), book::Name), QVariant(QStringLiteral("新书")));
        QCOMPARE(cds.size(), 4);
        QCOMPARE(books.size(), 4);
        QFile::remove(link);
    }

    void anotherProcessSweepsWhileThisOneLends()
    {
        // This program lends, then the real program starts on the same files and sweeps them,
        // and this one lends again while the other keeps its files open.
        TestDesk desk(QDateTime::currentDateTime()); // the other program's clock is the system's
        insertFixture(desk);
        auto main = desk.startMain();
        QWidget* lending = open(*main, Save::CdLend);
        typeText(box(lending, "Text1"), QStringLiteral("C1"));
        typeText(box(lending, "Text3"), QStringLiteral("M5"));
        typeText(box(lending, "Text5"), QStringLiteral("-3")); // due three days ago
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(lending, "Command2"), Qt::LeftButton);
        finish(lending);

        const QString program = QDir(desk.directory()).filePath(QStringLiteral("borvik"));
        QVERIFY(QFile::copy(QStringLiteral(BORVIK_BINARY), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        other.setProcessEnvironment(environment);
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(program, {});
        QVERIFY(other.waitForStarted());
        // Its sweep flags the overdue loan.
        QTRY_COMPARE_WITH_TIMEOUT(stored(desk.cdRows(), QStringLiteral("C1"), store::cd::Overdue),
                                  QVariant(store::kOverdueYes), 20000);
        QTest::qWait(300);
        QCOMPARE(other.state(), QProcess::Running);

        // This one lends another CD meanwhile: no wait, and its list shows both programs' saves.
        desk.boxes().clear();
        QElapsedTimer timer;
        timer.start();
        QWidget* dialog = press(*main, desk, Save::CdReturn);
        // Sooner than the busy timeout: the other program holds no lock while it waits for input.
        QVERIFY2(timer.elapsed() < 2900, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(desk.boxes().texts(), QStringList({"现在归还吗？"}));
        finish(dialog);
        const BoundGrid* list = main->ui().MSFlexGrid1;
        QCOMPARE(Program::cell(list, QStringLiteral("C1"), store::cd::Overdue), store::kOverdueYes);
        QCOMPARE(Program::cell(list, QStringLiteral("C2"), store::cd::MemberNumber), QString());

        other.kill();
        other.waitForFinished();
        const QList<QVariantList> cds = desk.cdRows();
        QCOMPARE(stored(cds, QStringLiteral("C1"), store::cd::MemberNumber), QVariant(QStringLiteral("M5")));
        QCOMPARE(stored(cds, QStringLiteral("C1"), store::cd::Overdue), QVariant(store::kOverdueYes));
        QVERIFY(!stored(cds, QStringLiteral("C2"), store::cd::MemberNumber).isValid());
    }
};

BORVIK_TEST(TwoPrograms)
#include "twoprograms.moc"
