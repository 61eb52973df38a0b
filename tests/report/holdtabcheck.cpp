// SPDX-License-Identifier: GPL-3.0-or-later
// Renewals, holds and notices in the window as the operator uses them: 续借… on the loans chosen
// (a member's pile at once), the 预约 tab's commands and its notice, and the notices of the
// chosen members written from 按会员.

#include "report/holddialog.h"
#include "report/holdspage.h"
#include "report/loanmodel.h"
#include "report/renewdialog.h"
#include "reportdesk.h"
#include "store/paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using report::View;

namespace {

// Runs step on the modal dialog the next command opens, once it is up (a button's shortcut clicks
// it a moment later).
template <typename Dialog> void whenShown(const std::function<void(Dialog&)>& step)
{
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, step] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            timer->stop();
            step(*dialog);
        } else if (++*waited > 500) {
            qFatal("no dialog came up");
        }
    });
    timer->start(10);
}

void press(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

// Chooses rows of a grid as the operator does, with Ctrl held.
void choose(QTableView* grid, const QList<int>& rows)
{
    grid->clearSelection();
    for (int row : rows)
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString dueOf(TestDesk& desk, bool book, const QString& number)
{
    return desk
        .select(book ? desk.bookPath() : desk.cdPath(),
                book ? QStringLiteral("SELECT 归还日期 FROM 图书 WHERE 图书编号 = '%1'").arg(number)
                     : QStringLiteral("SELECT 归还日期 FROM 光盘管理 WHERE 光盘编号 = '%1'").arg(number))
        .value(0)
        .value(0)
        .toString();
}

// Three overdue loans of M1 (two CDs and a book), one of M2.
void addLoans(ReportDesk& report)
{
    report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                   QStringLiteral("王小明"), QStringLiteral("138"), at(12, 1), at(12, 15));
    report.addLoan(false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138"), at(12, 1), at(12, 16));
    report.addLoan(true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138"), at(12, 1), at(12, 17));
    report.addLoan(false, QStringLiteral("C3"), QStringLiteral("茶花女"), QStringLiteral("M2"), QStringLiteral("李华"),
                   QStringLiteral("139"), at(12, 1), at(12, 18));
}

} // namespace

class HoldTabCheck : public QObject {
    Q_OBJECT

private slots:
    void renewTheLoansChosen()
    {
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(View::Overdue);
        QTableView* grid = report.view("overdueView");
        QCOMPARE(grid->model()->rowCount(), 4);
        // Most days overdue first: C1, C2, B1, C3. Choose C1 and C3.
        choose(grid, {0, 3});
        whenShown<report::RenewDialog>([](report::RenewDialog& dialog) {
            QCOMPARE(dialog.findChild<QTableWidget*>()->rowCount(), 2);
            press(dialog, QDialogButtonBox::Ok);
        });
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QStringLiteral("已续借 2 件。"));
        QCOMPARE(report.desk().boxes().shown.size(), 0);
        // Each by its own length (14 and 17 days), from its due date; the list read again.
        QCOMPARE(dueOf(report.desk(), false, QStringLiteral("C1")), QStringLiteral("2026-12-29 00:00:00"));
        QCOMPARE(dueOf(report.desk(), false, QStringLiteral("C3")), QStringLiteral("2027-01-04 00:00:00"));
        QCOMPARE(dueOf(report.desk(), false, QStringLiteral("C2")), QStringLiteral("2026-12-16 00:00:00"));
        QCOMPARE(ReportDesk::column(grid->model(), 1), (QStringList{QStringLiteral("C2"), QStringLiteral("B1")}));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QStringLiteral("已续借 2 件。"));
        // The history counts them.
        QCOMPARE(report.desk()
                     .select(report.desk().cdPath(), QStringLiteral("SELECT sum(renewals) FROM borvik_loans"))
                     .value(0)
                     .value(0)
                     .toString(),
                 QStringLiteral("2"));

        // Nothing chosen: said so, no dialog.
        grid->clearSelection();
        QVERIFY(!window.renewChosen());
        QCOMPARE(report.desk().boxes().shown.size(), 1);
        QVERIFY(report.desk().boxes().texts().first().contains(QStringLiteral("请先选择要续借的借出")));
        // Not on a tab of loans.
        window.showView(View::Holds);
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("renewButton"))->isEnabled());
    }

    void renewAMembersPile()
    {
        // A member brings the pile: the member chosen on 按会员, every loan of theirs renewed.
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(View::Members);
        QTableView* members = report.view("membersView");
        QCOMPARE(ReportDesk::column(members->model(), 0).first(), QStringLiteral("M1"));
        choose(members, {0});
        QCOMPARE(window.chosenLoans().size(), size_t(3));
        whenShown<report::RenewDialog>([](report::RenewDialog& dialog) { press(dialog, QDialogButtonBox::Ok); });
        QVERIFY(window.renewChosen());
        // Each by its own length, from its due date.
        QCOMPARE(dueOf(report.desk(), false, QStringLiteral("C1")), QStringLiteral("2026-12-29 00:00:00"));
        QCOMPARE(dueOf(report.desk(), false, QStringLiteral("C2")), QStringLiteral("2026-12-31 00:00:00"));
        QCOMPARE(dueOf(report.desk(), true, QStringLiteral("B1")), QStringLiteral("2027-01-02 00:00:00"));
        QCOMPARE(dueOf(report.desk(), false, QStringLiteral("C3")), QStringLiteral("2026-12-18 00:00:00"));
    }

    void holdsTabCommands()
    {
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(View::Holds);
        report::HoldsPage* page = window.holdsPage();
        QTableView* grid = report.view("holdsView");
        const auto add = [&](const QString& number, const QString& member) {
            whenShown<report::AddHoldDialog>([number, member](report::AddHoldDialog& dialog) {
                typeText(dialog.findChild<QLineEdit*>(QStringLiteral("numberEdit")), number);
                typeText(dialog.findChild<QLineEdit*>(QStringLiteral("memberNumberEdit")), member);
                press(dialog, QDialogButtonBox::Ok);
            });
            return page->addHold();
        };
        // A member the report knows is filled in; a new one is taken as typed.
        QVERIFY(add(QStringLiteral("C1"), QStringLiteral("M2")));
        QVERIFY(add(QStringLiteral("C1"), QStringLiteral("M7")));
        QVERIFY(add(QStringLiteral("C1"), QStringLiteral("M8")));
        QCOMPARE(ReportDesk::rows(grid->model()).first(),
                 QStringLiteral("光盘|C1|天鹅湖|1/3|M2|李华|139|2026/12/22|借出中（归还日期 2026/12/15）"));
        QCOMPARE(ReportDesk::column(grid->model(), 4),
                 (QStringList{QStringLiteral("M2"), QStringLiteral("M7"), QStringLiteral("M8")}));
        // The one added is chosen.
        QCOMPARE(page->chosen().front().memberNumber, QStringLiteral("M8"));

        // From the keyboard (撤销归还's Alt+U is on a tab not shown).
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(page->chosen().front().place, 2);
        QVERIFY(page->moveChosen(1));
        // Up, twice; the bottom and the top cannot move on.
        QVERIFY(page->moveChosen(-1));
        QVERIFY(page->moveChosen(-1));
        QVERIFY(!page->moveChosen(-1));
        QCOMPARE(ReportDesk::column(grid->model(), 4),
                 (QStringList{QStringLiteral("M8"), QStringLiteral("M2"), QStringLiteral("M7")}));

        // While C1 is lent there is nothing to tell: no notice, nothing to copy.
        choose(grid, {0, 1});
        QCOMPARE(page->noticeTexts(), QString());
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("copyHoldNoticeButton"))->isEnabled());

        // The desk takes C1 back: M8 is first, the notice for them.
        report.desk().exec(report.desk().cdPath(),
                           QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = NULL WHERE 光盘编号 = 'C1'"));
        window.refresh();
        QCOMPARE(ReportDesk::column(grid->model(), 8).first(), QStringLiteral("在库，可以通知"));
        // Chosen with the one behind them, the notice is M8's alone.
        choose(grid, {0, 1});
        QVERIFY2(page->noticeTexts().contains(QStringLiteral("1. 光盘 C1《天鹅湖》")), qPrintable(page->noticeTexts()));
        QVERIFY2(!page->noticeTexts().contains(QStringLiteral("李华")), qPrintable(page->noticeTexts()));
        QVERIFY2(!page->noticeTexts().contains(QStringLiteral("\n\n")), qPrintable(page->noticeTexts()));
        choose(grid, {0});
        window.findChild<QPushButton*>(QStringLiteral("copyHoldNoticeButton"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), page->noticeTexts());
        QVERIFY(page->markChosenNotified());
        QCOMPARE(ReportDesk::column(grid->model(), 8).first(), QStringLiteral("已通知（2026/12/22）"));

        // Removed, after the question; the others move up.
        choose(grid, {0});
        report.desk().boxes().queue(platform::Answer::Yes);
        QVERIFY(page->removeChosen());
        QCOMPARE(ReportDesk::column(grid->model(), 3), (QStringList{QStringLiteral("1/2"), QStringLiteral("2/2")}));

        // Changed by another program since shown: refused, said, and the list read again.
        choose(grid, {0});
        report.desk().exec(report.desk().cdPath(), QStringLiteral("UPDATE borvik_holds SET notified_on = "
                                                                  "'2026-12-20 00:00:00' WHERE member_number = 'M2'"));
        report.desk().boxes().clear();
        QVERIFY(!page->markChosenNotified());
        QCOMPARE(report.desk().boxes().shown.size(), 1);
        QVERIFY(report.desk().boxes().texts().first().contains(QStringLiteral("在显示之后有了改动")));
        QCOMPARE(ReportDesk::column(grid->model(), 8).first(), QStringLiteral("已通知（2026/12/20）"));

        // The tab's CSV: the holds as listed.
        const QString path = report.desk().directory() + QStringLiteral("/预约.csv");
        QVERIFY(window.exportCsv(path));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 3);
    }

    void noticesOfTheChosenMembers()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        QVERIFY2(!pdftotext.isEmpty(), "pdftotext is installed by scripts/setup (poppler-utils)");
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(View::Members);
        choose(report.view("membersView"), {1});
        report::NoticeSettings settings = window.noticeSettings();
        settings.club = QStringLiteral("音乐俱乐部");
        settings.paper = QPageSize::A5;
        const QString path = report.desk().directory() + QStringLiteral("/通知单.pdf");
        const auto pages = [&] {
            QProcess text;
            text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
            text.waitForFinished();
            return QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        };
        QVERIFY(window.exportNoticesPdf(path, settings, true));
        QStringList printed = pages();
        QCOMPARE(printed.size(), 1);
        QVERIFY(printed.first().contains(QStringLiteral("李华（会员号：M2）")));
        QVERIFY(printed.first().contains(QStringLiteral("音乐俱乐部")));
        // Every member with an overdue loan; the club kept for the next time.
        QVERIFY(window.exportNoticesPdf(path, settings, false));
        printed = pages();
        QCOMPARE(printed.size(), 2);
        QVERIFY(printed[0].contains(QStringLiteral("王小明（会员号：M1）")));
        QCOMPARE(window.noticeSettings().club, QStringLiteral("音乐俱乐部"));
        QCOMPARE(window.noticeSettings().paper, QPageSize::A5);
    }
};

BORVIK_TEST(HoldTabCheck)
#include "holdtabcheck.moc"
