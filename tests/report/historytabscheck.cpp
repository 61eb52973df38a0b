// SPDX-License-Identifier: GPL-3.0-or-later
// The history's tabs as the operator uses them: who had an item and what a member borrowed, a
// deleted record put back and a return undone through their buttons (exactly what was there, or
// refused when the desk changed it meanwhile), old history removed through its dialog with every
// running loan kept, and the year's figures with their chart.

#include "report/historymodel.h"
#include "report/historypages.h"
#include "report/loanmodel.h"
#include "report/monthchart.h"
#include "reportdesk.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using report::View;

namespace {

QString pathOf(TestDesk& desk, bool book)
{
    return book ? desk.bookPath() : desk.cdPath();
}

// The two files differ in the names of their table, number column and title column, but share
// those of the loan's columns. That lets exactRows read either file with one statement.
QString table(bool book)
{
    return book ? QStringLiteral("图书") : QStringLiteral("光盘管理");
}

QString numberColumn(bool book)
{
    return book ? QStringLiteral("图书编号") : QStringLiteral("光盘编号");
}

// Every value of the file's table exactly as stored, its type told (NULL, '' and text differ).
QStringList exactRows(TestDesk& desk, bool book)
{
    // SQLite's quote() turns a Null into the text NULL and an empty text into ''. Besides telling
    // the two apart, this keeps the line whole, since joining a bare Null with || would make the
    // entire line Null.
    QStringList quotes;
    for (const QString& column :
         {numberColumn(book), book ? QStringLiteral("图书名称") : QStringLiteral("光盘名称"),
          QStringLiteral("借用人会员号"), QStringLiteral("借用人姓名"), QStringLiteral("借用日期"),
          QStringLiteral("借用人联系方式"), QStringLiteral("归还日期"), QStringLiteral("是否超时")})
        quotes << QStringLiteral("quote(%1)").arg(column);
    QStringList lines;
    // The order of rowid shows where a record stands in the table, so a record deleted and put
    // back can turn up in another place than before.
    for (const QVariantList& row :
         desk.select(pathOf(desk, book), QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                             .arg(quotes.join(QLatin1String(" || '|' || ")), table(book))))
        lines << row.value(0).toString();
    return lines;
}

// A loan of the history written as the triggers write one, returned at the time given.
void pastLoan(TestDesk& desk, bool book, const QString& number, const QString& title, const QString& member,
              const QString& name, const QString& lentOn, const QString& returnedAt)
{
    // The contact is not set and the day due is the day lent. The return time is required, so a
    // running loan has to come from addLoan, which writes the item's record instead.
    desk.exec(pathOf(desk, book),
              QStringLiteral("INSERT INTO borvik_loans (number, title, member_number, member_name, lent_on, due_on, "
                             "returned_at) VALUES ('%1', '%2', '%3', '%4', '%5', '%5', '%6')")
                  .arg(number, title, member, name, lentOn, returnedAt));
}

// Looks the button up by its object name, so the cases do not depend on its caption or its place
// in the window.
QPushButton* button(report::ReportWindow& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

// Leaves focus, selection and current index on the row together, as a click on it would. The row
// counts in the view's own model, so after sorting or filtering 0 is the first row shown.
void choose(QTableView* view, int row)
{
    view->setFocus();
    view->selectRow(row);
    view->setCurrentIndex(view->model()->index(row, 0));
}

} // namespace

// Each case builds its own ReportDesk and shares nothing with the others. The window's today is 22
// December 2026 here, not the real day the command uses; the default purge day and the year of the
// figures rest on it.
class HistoryTabsCheck : public QObject {
    Q_OBJECT

private slots:
    void whoHadItAndWhatAMemberBorrowed()
    {
        ReportDesk report;
        TestDesk& desk = report.desk();
        // CD017 and B1 exist only in the history, with no record of their own: the history's lists
        // must not need one.
        pastLoan(desk, false, QStringLiteral("CD017"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                 QStringLiteral("张三"), QStringLiteral("2026-10-01 00:00:00"), QStringLiteral("2026-10-09 10:00:00"));
        pastLoan(desk, false, QStringLiteral("CD017"), QStringLiteral("天鹅湖"), QStringLiteral("M2"),
                 QStringLiteral("李四"), QStringLiteral("2026-11-20 00:00:00"), QStringLiteral("2026-12-01 15:30:00"));
        pastLoan(desk, true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M2"),
                 QStringLiteral("李四"), QStringLiteral("2026-12-02 00:00:00"), QStringLiteral("2026-12-10 09:00:00"));
        report.addLoan(false, QStringLiteral("CD018"), QStringLiteral("卡门"), QStringLiteral("M3"),
                       QStringLiteral("王五"), QStringLiteral(""), at(12, 20), at(12, 27));
        report::ReportWindow& window = report.open(View::History);
        QTableView* history = report.view("historyView");
        // The loans of both files are merged by the day lent, latest first: 20 December, 2
        // December, 20 November, 1 October.
        QCOMPARE(ReportDesk::column(history->model(), 1), (QStringList{"CD018", "B1", "CD017", "CD017"}));
        QCOMPARE(history->model()->index(0, 10).data().toString(), QStringLiteral("借出中"));

        // "Who had CD017 last?": its number in the filter, the first row is the last lending.
        report.filter(QStringLiteral("cd017"));
        // The filter ignores upper and lower case. The contact is empty because pastLoan sets
        // none, and so is the last field, the loan's state, for an ordinary returned loan.
        QCOMPARE(ReportDesk::rows(history->model()).first(),
                 QStringLiteral("光盘|CD017|天鹅湖|M2|李四||2026/11/20|2026/11/20|2026/12/1 15:30||"));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("statusLabel"))
                    ->text()
                    .startsWith(QStringLiteral("共 2 次借出（筛选：cd017）")));
        choose(history, 0);
        const report::HistoryPages& pages = *window.historyPages();
        // Row 0 is M2's loan of CD017. The first list holds everyone who had that item, the second
        // everything M2 borrowed; B1 is in it although the filter cd017 hides it above, so neither
        // list follows the filter.
        QCOMPARE(ReportDesk::column(pages.itemModel(), 3), (QStringList{"M2", "M1"}));
        QCOMPARE(ReportDesk::column(pages.memberModel(), 1), (QStringList{"B1", "CD017"}));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("itemHistoryLabel"))
                    ->text()
                    .contains(QStringLiteral("光盘“CD017”")));
        QVERIFY(desk.boxes().shown.isEmpty());
    }

    void restoreGivesBackExactlyWhatWasThere_data()
    {
        QTest::addColumn<bool>("book");
        QTest::newRow("CD") << false;
        QTest::newRow("book") << true;
    }

    void restoreGivesBackExactlyWhatWasThere()
    {
        QFETCH(bool, book);
        ReportDesk report;
        TestDesk& desk = report.desk();
        // Lent, with an empty contact and no name: it comes back lent, the empty text still empty.
        report.addLoan(book, QStringLiteral("X1"), QStringLiteral(""), QStringLiteral("M1"), QVariant(),
                       QStringLiteral(""), at(12, 1), at(12, 8), QStringLiteral("是"));
        // Never lent and never deleted, this record keeps the table from being empty and shows by
        // its place where X1 comes back.
        report.addLoan(book, QStringLiteral("X2"), QStringLiteral("卡门"), QVariant());
        const QStringList before = exactRows(desk, book);
        desk.exec(pathOf(desk, book),
                  QStringLiteral("DELETE FROM \"%1\" WHERE %2 = 'X1'").arg(table(book), numberColumn(book)));
        report::ReportWindow& window = report.open(View::Loans);
        // X2 has no member, so with X1 gone nothing is lent. This list has now been read once, and
        // the restore must make it read again.
        QCOMPARE(window.loanModel(View::Loans)->rowCount(), 0);

        window.showView(View::Deleted);
        QTableView* deleted = report.view("deletedView");
        QCOMPARE(ReportDesk::rows(deleted->model()).size(), 1);
        QVERIFY(ReportDesk::rows(deleted->model())
                    .first()
                    .startsWith((book ? QStringLiteral("图书") : QStringLiteral("光盘")) + QStringLiteral("|X1||")));
        choose(deleted, 0);
        // No answer is queued: with the number free, restoring asks nothing and shows no box.
        QTest::mouseClick(button(window, "restoreButton"), Qt::LeftButton);
        QCOMPARE(desk.boxes().texts(), QStringList());
        // The order is turned round because X1 now stands after X2 in the table. Its values must
        // still match the old line in full, the Null name and the empty contact included.
        QCOMPARE(exactRows(desk, book), (QStringList{before[1], before[0]}));
        // The other lists are read again: the record is lent again, in 全部借出.
        QCOMPARE(deleted->model()->rowCount(), 0);
        QCOMPARE(window.loanModel(View::Loans)->rowCount(), 1);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text().contains(QStringLiteral("已恢复")));
    }

    void restoreOfANumberTaken_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("restored");
        // Yes is queued for the book too, to show that no answer can force the restore there: its
        // box only tells, with a single Ok.
        QTest::newRow("book: refused") << true << int(platform::Answer::Yes) << false;
        QTest::newRow("CD: asked, no") << false << int(platform::Answer::No) << false;
        QTest::newRow("CD: asked, yes") << false << int(platform::Answer::Yes) << true;
    }

    void restoreOfANumberTaken()
    {
        QFETCH(bool, book);
        QFETCH(int, answer);
        QFETCH(bool, restored);
        ReportDesk report;
        TestDesk& desk = report.desk();
        report.addLoan(book, QStringLiteral("X1"), QStringLiteral("天鹅湖"), QVariant());
        desk.exec(pathOf(desk, book), QStringLiteral("DELETE FROM \"%1\"").arg(table(book)));
        // Another record has its number now, in other letters.
        report.addLoan(book, QStringLiteral("x1"), QStringLiteral("新"), QVariant());
        report::ReportWindow& window = report.open(View::Deleted);
        // Queued before the click, since the box is shown and answered while the click is still
        // being handled. The answer came through the data table as an int and is turned back here.
        desk.boxes().queue(platform::Answer(answer));
        QTest::mouseClick(button(window, "restoreButton"), Qt::LeftButton);
        QCOMPARE(desk.boxes().shown.size(), 1);
        const ShownBox& box = desk.boxes().shown.first();
        // X1 and x1 count as the same number in both files. For a book that ends the restore, with
        // the file named; for a CD the operator may go on and have two records.
        if (book) {
            QCOMPARE(box.buttons, platform::Buttons::Ok);
            QVERIFY2(box.text.contains(QStringLiteral("图书“X1”（天鹅湖）不能恢复")) &&
                         box.text.contains(desk.bookPath()),
                     qPrintable(box.text));
        } else {
            QCOMPARE(box.buttons, platform::Buttons::YesNo);
            QVERIFY2(box.text.contains(QStringLiteral("编号也是“X1”")), qPrintable(box.text));
        }
        // One record left is the new x1 alone, two are x1 and the restored X1. The deleted list
        // gives up its row only in the second case.
        QCOMPARE(desk.select(pathOf(desk, book), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table(book)))
                     .value(0)
                     .value(0)
                     .toString(),
                 restored ? QStringLiteral("2") : QStringLiteral("1"));
        QCOMPARE(report.view("deletedView")->model()->rowCount(), restored ? 0 : 1);
    }

    void restoreRefusedWhenChangedMeanwhile()
    {
        // Another copy of the report put the record back while this one showed it.
        ReportDesk report;
        TestDesk& desk = report.desk();
        report.addLoan(false, QStringLiteral("X1"), QStringLiteral("天鹅湖"), QVariant());
        desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM 光盘管理"));
        report::ReportWindow& window = report.open(View::Deleted);
        // Both halves of a restore, the record and the mark in borvik_deleted, made behind the
        // window's back; the list on screen still offers X1.
        desk.exec(desk.cdPath(),
                  QStringLiteral("INSERT INTO 光盘管理 (光盘编号, 光盘名称) VALUES ('X1', '天鹅湖'); UPDATE "
                                 "borvik_deleted SET restored_at = '2026-12-22 09:00:00'"));
        const QStringList before = exactRows(desk, false);
        // X1 is in the table again, so the question about a number in use comes first and needs a
        // Yes. Only then does the refusal follow, which makes two boxes: the restore goes by what
        // the file says now, not by the list.
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(window, "restoreButton"), Qt::LeftButton);
        const QStringList texts = desk.boxes().texts();
        QVERIFY2(texts.size() == 2 && texts.last().contains(QStringLiteral("已经恢复了")) &&
                     texts.last().contains(desk.cdPath()),
                 qPrintable(texts.join(u'\n')));
        // Without the refusal a second X1 would stand here, as a CD's number may occur twice.
        QCOMPARE(exactRows(desk, false), before);
        // The list is read again: nothing left to put back.
        QCOMPARE(report.view("deletedView")->model()->rowCount(), 0);
    }

    void undoReturnGivesBackExactlyWhatWasThere()
    {
        ReportDesk report;
        TestDesk& desk = report.desk();
        // The name is Null and the contact an empty text, two values that a careless undo would
        // make alike.
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"), QVariant(),
                       QStringLiteral(""), at(12, 1), at(12, 8, 12), QStringLiteral("是"));
        const QStringList lent = exactRows(desk, true);
        // The desk's return: positions 2 to 7 to Null.
        desk.exec(desk.bookPath(), QStringLiteral("UPDATE 图书 SET 借用人会员号 = NULL, 借用人姓名 = NULL, 借用日期 = "
                                                  "NULL, 归还日期 = NULL, 是否超时 = NULL, 借用人联系方式 = NULL"));
        report::ReportWindow& window = report.open(View::Returns);
        QTableView* returns = report.view("returnsView");
        QCOMPARE(returns->model()->rowCount(), 1);
        QVERIFY(ReportDesk::rows(returns->model()).first().startsWith(QStringLiteral("图书|B1|红楼梦|M1||2026/12/1|")));
        // Undoing a return asks first even when nothing stands in its way, unlike restoring a
        // record whose number is free.
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(window, "undoReturnButton"), Qt::LeftButton);
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY2(desk.boxes().shown.first().text.contains(QStringLiteral("撤销图书“B1”（红楼梦）")),
                 qPrintable(desk.boxes().shown.first().text));
        // The record was changed and not deleted, so it keeps its place and the whole table must
        // equal what it was while lent.
        QCOMPARE(exactRows(desk, true), lent);
        QCOMPARE(returns->model()->rowCount(), 0);
        // The history shows the undo on the loan, running again.
        window.showView(View::History);
        QVERIFY2(
            report.view("historyView")->model()->index(0, 10).data().toString().contains(QStringLiteral("撤销过归还")),
            qPrintable(report.view("historyView")->model()->index(0, 10).data().toString()));
    }

    void undoRefusedWhenLentAgainMeanwhile()
    {
        ReportDesk report;
        TestDesk& desk = report.desk();
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"));
        // Clearing the member number alone is enough to count as a return and to put the loan in
        // the list of returns.
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = NULL"));
        report::ReportWindow& window = report.open(View::Returns);
        // Lent again at the desk while the list was shown.
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M7', 借用人姓名 = '赵六'"));
        // Taken after the second lending, so the refusal must leave M7's loan as it is, in the
        // table and in the history.
        const QStringList before = exactRows(desk, false);
        const QStringList history = desk.history(desk.cdPath());
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(window, "undoReturnButton"), Qt::LeftButton);
        // The question, then the refusal: the record is looked at again after the Yes. Undoing
        // blindly would put M1 over M7, who has the CD now.
        QCOMPARE(desk.boxes().shown.size(), 2);
        const QString refusal = desk.boxes().shown.last().text;
        QVERIFY2(refusal.contains(QStringLiteral("光盘“C1”的归还没有撤销")) && refusal.contains(desk.cdPath()),
                 qPrintable(refusal));
        QCOMPARE(exactRows(desk, false), before);
        QCOMPARE(desk.history(desk.cdPath()), history);
        // The list is read again after a refusal too, and the return of an item that is out again
        // is no longer offered.
        QCOMPARE(report.view("returnsView")->model()->rowCount(), 0);
    }

    void purgeLeavesEveryRunningLoan()
    {
        ReportDesk report;
        TestDesk& desk = report.desk();
        // Lent long before the purge day but never returned: a purge that went by the day lent
        // would remove it.
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                       QStringLiteral("张三"), QStringLiteral("138"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        pastLoan(desk, false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("M2"),
                 QStringLiteral("李四"), QStringLiteral("2024-05-01 00:00:00"), QStringLiteral("2024-05-09 10:00:00"));
        // Returned on 21 December 2025, the last day before the default purge day, so this loan
        // goes.
        pastLoan(desk, true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M2"),
                 QStringLiteral("李四"), QStringLiteral("2025-12-01 00:00:00"), QStringLiteral("2025-12-21 10:00:00"));
        // Returned on the purge day itself, 22 December 2025 at 10:00. Only returns before that
        // day are removed, so this loan stays.
        pastLoan(desk, true, QStringLiteral("B2"), QStringLiteral("西游记"), QStringLiteral("M2"),
                 QStringLiteral("李四"), QStringLiteral("2025-12-01 00:00:00"), QStringLiteral("2025-12-22 10:00:00"));
        report::ReportWindow& window = report.open(View::History);
        QCOMPARE(report.view("historyView")->model()->rowCount(), 4);

        // The dialog asks for the day (a year before today by default); then how many, then gone.
        QString question;
        // Keeps the text of the question; the Ok queued next answers it.
        desk.boxes().onShow = [&](const ShownBox& box) { question = box.text; };
        desk.boxes().queue(platform::Answer::Ok);
        // The click does not return while the dialog is open, so the timer is set beforehand and
        // fires inside the dialog's own event loop.
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<QDialog*>(QStringLiteral("purgeDialog"));
            QVERIFY(dialog);
            auto* date = dialog->findChild<QDateEdit*>(QStringLiteral("purgeDate"));
            QCOMPARE(date->date(), QDate(2025, 12, 22));
            dialog->accept();
        });
        QTest::mouseClick(button(window, "purgeButton"), Qt::LeftButton);
        // The handler writes to a local variable and would overwrite the question with the text of
        // a later box.
        desk.boxes().onShow = {};
        // C2 is the one CD and B1 the one book. B2 is not counted, and neither is C1, still out.
        QVERIFY2(question.contains(QStringLiteral("2025/12/22 以前归还的 2 次借阅（光盘 1 次，图书 1 次）")),
                 qPrintable(question));
        QCOMPARE(ReportDesk::column(report.view("historyView")->model(), 1), (QStringList{"B2", "C1"}));
        QCOMPARE(desk.history(desk.cdPath()).first(),
                 QStringLiteral("C1|M1|张三|138|2020-01-01 00:00:00|2026-12-30 00:00:00|0|∅|running"));

        // Nothing before a day with nothing returned before it: said so, nothing asked.
        desk.boxes().clear();
        // Called directly, which skips the dialog for the day. C1 was lent on this very day but
        // has no return, and B2 came back years later, so nothing is found and the result is
        // false.
        QVERIFY(!window.historyPages()->purge(QDate(2020, 1, 1)));
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown.first().buttons, platform::Buttons::Ok);
    }

    void figuresOfTheYear()
    {
        ReportDesk report;
        TestDesk& desk = report.desk();
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QVariant());
        report.addLoan(false, QStringLiteral("C2"), QStringLiteral("卡门"), QVariant());
        // January and December 2026 are the first and the last of the twelve months that end with
        // today's.
        pastLoan(desk, false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                 QStringLiteral("张三"), QStringLiteral("2026-01-05 00:00:00"), QStringLiteral("2026-01-09 10:00:00"));
        pastLoan(desk, false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M2"),
                 QStringLiteral("李四"), QStringLiteral("2026-12-05 00:00:00"), QStringLiteral("2026-12-09 10:00:00"));
        // Outside the twelve months, so it must show only when 2025 is chosen. B1 gets no record
        // of its own, which matters for the list of items not lent.
        pastLoan(desk, true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"),
                 QStringLiteral("张三"), QStringLiteral("2025-06-05 00:00:00"), QStringLiteral("2025-06-09 10:00:00"));
        report::ReportWindow& window = report.open(View::Figures);
        const report::HistoryPages& pages = *window.historyPages();
        QCOMPARE(ReportDesk::rows(pages.monthsModel()).first(), QStringLiteral("2026-01|1|0|1"));
        QCOMPARE(ReportDesk::rows(pages.monthsModel()).last(), QStringLiteral("2026-12|1|0|1"));
        const auto* chart = window.findChild<report::MonthChart*>(QStringLiteral("monthChart"));
        // The chart has the empty months as well, not just the two with loans.
        QCOMPARE(int(chart->months().size()), 12);
        QVERIFY(chart->isVisible());
        // Rank, kind, title and number of loans in 2026. C2 was not lent and is left out instead
        // of being listed with 0.
        QCOMPARE(ReportDesk::rows(pages.mostLentModel()), QStringList{QStringLiteral("1|光盘|天鹅湖|2")});
        auto* label = window.findChild<QLabel*>(QStringLiteral("borrowersLabel"));
        QCOMPARE(label->text(), QStringLiteral("今年（2026年）借阅的会员：2 位"));
        // Another year, chosen as the operator chooses: its titles and borrowers.
        auto* period = window.findChild<QComboBox*>(QStringLiteral("periodBox"));
        // findText gives -1 for a year the box does not offer, and the check stops the case before
        // that index is used.
        const int lastYear = period->findText(QStringLiteral("2025年"));
        QVERIFY(lastYear >= 0);
        period->setCurrentIndex(lastYear);
        // QComboBox sends activated only when a user chooses, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit period->activated(lastYear);
        QCOMPARE(ReportDesk::rows(pages.mostLentModel()), QStringList{QStringLiteral("1|图书|红楼梦|1")});
        QCOMPARE(label->text(), QStringLiteral("2025年借阅的会员：1 位"));
        // Not lent for a year: C2 never, B1's record is gone (only records there count).
        QCOMPARE(ReportDesk::column(pages.notLentModel(), 1), QStringList{QStringLiteral("C2")});
        QVERIFY(desk.boxes().shown.isEmpty());
    }
};

BORVIK_TEST(HistoryTabsCheck)
#include "historytabscheck.moc"
