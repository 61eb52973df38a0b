// SPDX-License-Identifier: GPL-3.0-or-later
// Reminders to the chosen members: the default text, a template of the operator's own that
// is kept between runs, and "复制".

#include "report/loanmodel.h"
#include "report/membermodel.h"
#include "report/reminder.h"
#include "reportdesk.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using report::View;

namespace {

// 王小明 has three items out: one five days overdue, one due yesterday at noon, one due later.
void addThreeItems(ReportDesk& report)
{
    // C1 is due 12/17 and the desk's fixed today is 12/22, so this loan gives the "5 天" in the
    // expected text.
    report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138 0013 4521"), at(12, 1), at(12, 17));
    // Due 12/21 at noon while the desk's clock stands at 12/22 09:30: fewer than 24 hours have
    // passed, yet the text expects one day overdue. The count therefore goes by calendar dates,
    // not by elapsed hours.
    report.addLoan(true, QStringLiteral("B1"), QStringLiteral("活着"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138 0013 4521"), at(12, 7), at(12, 21, 12));
    // Not yet due, so its line in the reminder must end at the date, with no count of days.
    report.addLoan(false, QStringLiteral("C2"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                   QStringLiteral("王小明"), QStringLiteral("138 0013 4521"), at(12, 15), at(12, 30));
    // A second member, three days overdue (12/19 to 12/22), so that the tests can tell one
    // member's text from another's.
    report.addLoan(true, QStringLiteral("B2"), QStringLiteral("围城"), QStringLiteral("M2"), QStringLiteral("李华"),
                   QStringLiteral("139"), at(12, 2), at(12, 19));
}

// What the default template must give for M1. CDs and books share one numbered list, a due time is
// printed only where it is not midnight, and the overdue clause appears only on late items.
const QString kThreeItems = QStringLiteral("王小明您好（会员号：M1）：\n"
                                           "截至2026/12/22，您从俱乐部借用的以下物品尚未归还：\n"
                                           "1. 光盘 C1《梁祝》，归还日期 2026/12/17，已超期 5 天\n"
                                           "2. 图书 B1《活着》，归还日期 2026/12/21 12:00，已超期 1 天\n"
                                           "3. 光盘 C2《天鹅湖》，归还日期 2026/12/30\n"
                                           "已过归还日期的请尽快归还，其余的请在归还日期前归还。谢谢！");

} // namespace

// Tests that need the window build their own ReportDesk, whose settings lie in a new temporary
// folder, so a template saved by one test cannot reach the next.
class ReminderCheck : public QObject {
    Q_OBJECT

private slots:
    // The window's reminderTexts() and the text box the operator sees must agree. Row 0 is first
    // checked to be M1, so a change in the list's order fails there and not as a puzzling text
    // mismatch.
    void memberWithThreeItems()
    {
        ReportDesk report;
        addThreeItems(report);
        report::ReportWindow& window = report.open(View::Members);
        QTableView* members = report.view("membersView");
        QCOMPARE(members->model()->index(0, 0).data().toString(), QStringLiteral("M1"));
        members->selectRow(0);
        QCOMPARE(window.reminderTexts(), kThreeItems);
        QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("reminderView"))->toPlainText(), kThreeItems);
    }

    // "复制" puts the texts of every chosen member on the clipboard, in the list's order.
    void copyChosenMembers()
    {
        ReportDesk report;
        addThreeItems(report);
        report::ReportWindow& window = report.open(View::Members);
        auto* copy = window.findChild<QPushButton*>(QStringLiteral("copyButton"));
        QVERIFY(!copy->isEnabled());
        QTableView* members = report.view("membersView");
        // Row 1 is chosen before row 0, the reverse of the list. The copied text must still begin
        // with M1, which a copy made in the order of choosing would fail.
        members->selectionModel()->select(members->model()->index(1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        members->selectionModel()->select(members->model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(copy->isEnabled());
        // Emptied first, so text left from earlier cannot pass for the button's work.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        const QString text = QGuiApplication::clipboard()->text();
        // A blank line parts one member's reminder from the next.
        QVERIFY2(text.startsWith(kThreeItems + QStringLiteral("\n\n李华您好（会员号：M2）：\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("1. 图书 B2《围城》，归还日期 2026/12/19，已超期 3 天\n")));
    }

    // The operator's template is used at once and is there at the next run; "恢复默认模板"
    // brings the default back.
    void templateKeptBetweenRuns()
    {
        ReportDesk report;
        addThreeItems(report);
        report::ReportWindow& window = report.open(View::Members);
        auto* edit = window.findChild<QPlainTextEdit*>(QStringLiteral("templateEdit"));
        QCOMPARE(edit->toPlainText(), report::defaultReminderTemplate());
        report.view("membersView")->selectRow(1);
        // M2 has one loan and it is late, hence 1/1 and 3 days; the edit must show in
        // reminderTexts() with no saving step.
        edit->setPlainText(QStringLiteral("{姓名}：请归还{超期件数}/{件数}件，最久{超期天数}天。{联系方式}"));
        QCOMPARE(window.reminderTexts(), QStringLiteral("李华：请归还1/1件，最久3天。139"));

        // Closing destroys the window but keeps the desk's records and settings, so the next
        // open() stands for a new run. The references window and edit are dead from here on.
        report.close();
        report::ReportWindow& again = report.open(View::Members);
        report.view("membersView")->selectRow(0);
        // M1 has two late loans of three, and the longest delay is the larger of 5 and 1 days.
        QCOMPARE(again.reminderTexts(), QStringLiteral("王小明：请归还2/3件，最久5天。138 0013 4521"));
        QTest::mouseClick(again.findChild<QPushButton*>(QStringLiteral("resetTemplateButton")), Qt::LeftButton);
        QCOMPARE(again.reminderTexts(), kThreeItems);
        report.close();
        // Read through a second QSettings after close() has synced. The default text itself must
        // be stored: a missing key would read as an empty string and fail.
        QSettings stored(report.settingsPath(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("reminder/template")).toString(), report::defaultReminderTemplate());
    }

    // What is put in is never read as a field; a name in braces that is no field stays.
    void fieldsFilledOnce()
    {
        // The member's name and the loan's title are themselves written like fields. Filling the
        // template in repeated passes would turn the name into the date and the title into the
        // name.
        store::MemberLoans member;
        member.name = QStringLiteral("{今天}");
        member.number = QStringLiteral("M{1}");
        store::Loan loan;
        loan.number = QStringLiteral("C1");
        loan.title = QStringLiteral("{姓名}");
        loan.dueOn = QDateTime(QDate(2026, 12, 30), QTime(0, 0));
        // The template also holds an unknown field and an unclosed "{今天|". Both must stay as
        // typed, and the unclosed brace must not swallow the complete {今天} after it, which becomes
        // 2026/12/22.
        const QString text = report::reminderText(QStringLiteral("{姓名}|{会员号}|{未知}|{物品}|{今天|{今天}"), member,
                                                  {loan}, QDate(2026, 12, 22));
        QCOMPARE(text, QStringLiteral("{今天}|M{1}|{未知}|1. 光盘 C1《{姓名}》，归还日期 2026/12/30|{今天|2026/12/22"));
    }
};

BORVIK_TEST(ReminderCheck)
#include "remindercheck.moc"
