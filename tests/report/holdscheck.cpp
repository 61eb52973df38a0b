// SPDX-License-Identifier: GPL-3.0-or-later
// The report's side of holds and renewals without the window: the holds CSV byte for byte, the
// notice text for holds, the add dialog as it is typed into, and the renewal dialog's due dates,
// its save and a loan returned at the desk meanwhile.

#include "report/holddialog.h"
#include "report/holdtexts.h"
#include "report/renewdialog.h"
#include "reportdesk.h"
#include "store/dates.h"
#include "store/paths.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

// The day handed to the dialogs, the notice text and the loan reader, so expected dates can be
// written out: seven days on is 2026-12-29, fourteen is 2027-01-05. It does not govern the end of
// a hold, which holdsCsvBytes compares with the real current date.
const QDate kToday(2026, 12, 22);

store::HoldStore openHolds()
{
    return store::HoldStore(store::cdDatabasePath(), store::bookDatabasePath(), store::HoldStore::Access::ReadWrite);
}

// C1 lent to M9 (due 12-30), C2 on the shelf, a book B1 on the shelf; holds: M1 and M2 on C1,
// M3 on C2 (told on 12-21), M1 on B1; then C2 is lent to M3, which ends that hold.
void addHolds(ReportDesk& report)
{
    // The comma in the title makes the CSV quote that field. The due date of 12-30 is the one the
    // status of both C1 holds repeats.
    report.addLoan(false, QStringLiteral("C1"), QStringLiteral("Bach, Suites"), QStringLiteral("M9"),
                   QStringLiteral("赵九"), QStringLiteral("139"), at(12, 1), at(12, 30));
    report.desk().insertCd(QStringLiteral("C2"), QStringLiteral("卡门"));
    report.desk().insertBook(QStringLiteral("B1"), QStringLiteral("红楼梦"));
    store::HoldStore holds(store::cdDatabasePath(), store::bookDatabasePath(), store::HoldStore::Access::ReadWrite);
    // The inner quotes test CSV escaping, where say "hi" becomes "say ""hi""". M1 has the same
    // name and contact on B1 below, so both holds can go into one notice.
    holds.add(
        {false, QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("王小明"), QStringLiteral("say \"hi\"")},
        QDate(2026, 12, 10));
    // The lower-case number must join the queue of C1: the CSV prints C1 for this hold, and the
    // add dialog later finds M2 in second place. The contact left empty gives an empty CSV field.
    holds.add({false, QStringLiteral("c1"), QStringLiteral("M2"), QStringLiteral("李华"), QString()},
              QDate(2026, 12, 11));
    holds.add({false, QStringLiteral("C2"), QStringLiteral("M3"), QStringLiteral("赵六"), QStringLiteral("135")},
              QDate(2026, 12, 12));
    holds.add(
        {true, QStringLiteral("B1"), QStringLiteral("M1"), QStringLiteral("王小明"), QStringLiteral("say \"hi\"")},
        QDate(2026, 12, 13));
    // Index 2 is M3's hold, as the list runs C1 (M1, M2), C2, then the book B1. The notice test
    // picks its holds by the same positions.
    holds.markNotified({holds.holds()[2]}, QDate(2026, 12, 21));
    // The loan is written as plain SQL, with no call on the hold store, yet the hold must end: the
    // CSV shows it as 已借给预约人.
    report.desk().exec(store::cdDatabasePath(),
                       QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M3', 借用日期 = '2026-12-22 00:00:00' WHERE "
                                      "光盘编号 = 'C2'"));
}

// Every loan as the report shows it, read by a reader that then goes.
std::vector<store::Loan> shownLoans()
{
    store::LoanReader reader(store::cdDatabasePath(), store::bookDatabasePath());
    // Without a fixed day, whatever the reader works out from today would change with the day of
    // the run.
    reader.setToday(kToday);
    const std::vector<store::LoanKey> keys = reader.keys({});
    std::vector<store::Loan> loans = reader.read(keys.data(), int(keys.size()));
    // The setting is static and so outlives the reader. It is put back to false here because the
    // tests go on to renew these loans through a LoanRenewer, which writes to the same files.
    store::Connection::setReadOnly(false);
    return loans;
}

// Opened without text translation, so the \r\n line ends and the byte order mark reach the
// comparison unchanged. A file that cannot be opened gives an empty array, just as an empty file
// does.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, feeding it rows from the slot of the same name ending
// in _data, where there is one. Each test makes its own ReportDesk before it opens a store or
// dialog; as locals go in reverse order, the dialog is destroyed before its store and the desk
// after both.
class HoldsCheck : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and data row, even when a failed QCOMPARE has
    // returned early, so a read-only setting left behind cannot reach the next test.
    void cleanup() { store::Connection::setReadOnly(false); }

    void holdsCsvBytes()
    {
        ReportDesk report;
        addHolds(report);
        store::HoldStore holds = openHolds();
        const QString path = report.desk().directory() + QStringLiteral("/预约.csv");
        // The result counts the holds written, without the header: two on C1, one on C2 and one on
        // B1. The hold already ended is still among them.
        QCOMPARE(report::writeHoldsCsv(holds, path), qint64(4));
        const QString ended = QDate::currentDate().toString(Qt::ISODate);
        // Only fields holding a comma or a quote are quoted. CDs come before books, and holds on
        // one item stand in queue order.
        QCOMPARE(readAll(path),
                 QByteArray("\xEF\xBB\xBF"
                            "类别,编号,名称,会员号,借用人,联系方式,预约日期,状态\r\n"
                            "光盘,C1,\"Bach, Suites\",M1,王小明,\"say \"\"hi\"\"\",2026-12-10,"
                            "借出中（归还日期 2026-12-30）\r\n"
                            "光盘,C1,\"Bach, Suites\",M2,李华,,2026-12-11,借出中（归还日期 2026-12-30）\r\n"
                            "光盘,C2,卡门,M3,赵六,135,2026-12-12,已借给预约人（") +
                     ended.toUtf8() +
                     QByteArray("）\r\n"
                                "图书,B1,红楼梦,M1,王小明,\"say \"\"hi\"\"\",2026-12-13,在库，可以通知\r\n"));
    }

    void holdsCsvCommand()
    {
        // The command writes the same bytes; without a holds table (a file made before, only read)
        // the header alone.
        ReportDesk report;
        addHolds(report);
        const QString byStore = report.desk().directory() + QStringLiteral("/预约.csv");
        {
            // The inner scope destroys this store before the command runs on the same database
            // files.
            store::HoldStore holds = openHolds();
            report::writeHoldsCsv(holds, byStore);
        }
        const QString byCommand = report.desk().directory() + QStringLiteral("/命令.csv");
        const QStringList arguments{QStringLiteral("--dir"),  report.desk().directory(),
                                    QStringLiteral("--csv"),  byCommand,
                                    QStringLiteral("--view"), QStringLiteral("holds")};
        const Run run = runReport(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(readAll(byCommand), readAll(byStore));
        for (const QString& path : {store::cdDatabasePath(), store::bookDatabasePath()})
            report.desk().exec(
                path,
                QStringLiteral("DROP TRIGGER borvik_holds_lent; DROP TABLE borvik_holds; PRAGMA user_version = 3"));
        // The same arguments name the same output file, so this run must replace the four rows
        // written before, not add to them.
        QCOMPARE(runReport(arguments).exitCode, 0);
        QCOMPARE(readAll(byCommand), QByteArray("\xEF\xBB\xBF类别,编号,名称,会员号,借用人,联系方式,预约日期,状态\r\n"));
    }

    void holdNoticeForEachMember()
    {
        ReportDesk report;
        addHolds(report);
        // The temporary store is gone after this statement, while the vector lives on for the
        // picks below. M1's holds are at 0 and 3 with M2's between them, so the text must gather
        // by member, in order of first appearance. An unknown placeholder such as {未知} stays as
        // written, and an empty contact leaves nothing in its place.
        const std::vector<store::Hold> all = openHolds().holds();
        // The chosen: M1's two holds and M2's one, a member's text once.
        const QString text =
            report::holdNoticeTexts(QStringLiteral("{姓名}（{会员号}，{联系方式}）{件数}件：\n{物品}\n{今天} {未知}"),
                                    {all[0], all[1], all[3]}, kToday);
        QCOMPARE(text,
                 QStringLiteral("王小明（M1，say \"hi\"）2件：\n1. 光盘 C1《Bach, Suites》\n2. 图书 B1《红楼梦》\n"
                                "2026/12/22 {未知}\n\n"
                                "李华（M2，）1件：\n1. 光盘 C1《Bach, Suites》\n2026/12/22 {未知}"));
        QVERIFY(report::defaultHoldNoticeTemplate().contains(QStringLiteral("{物品}")));
    }

    void addDialogShowsTheItemAsTyped()
    {
        ReportDesk report;
        addHolds(report);
        store::HoldStore holds = openHolds();
        // M7 has no hold or loan here; the name and contact can come only from this map, keyed by
        // member number.
        report::AddHoldDialog dialog(holds, kToday,
                                     {{QStringLiteral("M7"), {QStringLiteral("钱七"), QStringLiteral("136")}}});
        // Shown for real, since the label's height below depends on a finished layout and
        // isVisible() is checked after the refused attempt.
        dialog.show();
        auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("numberEdit"));
        auto* member = dialog.findChild<QLineEdit*>(QStringLiteral("memberNumberEdit"));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("memberNameEdit"));
        auto* contact = dialog.findChild<QLineEdit*>(QStringLiteral("contactEdit"));
        auto* item = dialog.findChild<QLabel*>(QStringLiteral("itemLabel"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(number && member && name && contact && item);
        typeText(number, QStringLiteral("c1"));
        QVERIFY2(item->text().contains(QStringLiteral("Bach, Suites")), qPrintable(item->text()));
        QVERIFY2(item->text().contains(QStringLiteral("借出中")), qPrintable(item->text()));
        QVERIFY2(item->text().contains(QStringLiteral("已有 2 人预约")), qPrintable(item->text()));
        // Every line of it in sight, not cut by the rows around it.
        QVERIFY(item->height() >= item->heightForWidth(item->width()));
        // The item is found but no member is given yet; OK needs both. Further down a valid member
        // with the unknown number C9 leaves it disabled too.
        QVERIFY(!ok->isEnabled());
        typeText(member, QStringLiteral("M7"));
        QCOMPARE(name->text(), QStringLiteral("钱七"));
        QCOMPARE(contact->text(), QStringLiteral("136"));
        QVERIFY(ok->isEnabled());
        number->clear();
        typeText(number, QStringLiteral("C9"));
        QVERIFY2(item->text().contains(QStringLiteral("没有编号为“C9”的光盘")), qPrintable(item->text()));
        QVERIFY(!ok->isEnabled());

        // A member already in the queue: said, and the dialog stays.
        number->clear();
        typeText(number, QStringLiteral("C1"));
        member->clear();
        typeText(member, QStringLiteral("M2"));
        // click() does nothing on a disabled button, so the box counted next also proves that OK
        // was enabled: the duplicate is found on adding, not while typing.
        ok->click();
        QCOMPARE(report.desk().boxes().texts().size(), 1);
        QVERIFY2(report.desk().boxes().texts().first().contains(QStringLiteral("已经在预约光盘“C1”了（排在第2位）")),
                 qPrintable(report.desk().boxes().texts().first()));
        QVERIFY(dialog.isVisible());
        member->clear();
        typeText(member, QStringLiteral("M7"));
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // M1 and M2 are already waiting for C1, and the refused attempt has taken no place, so M7
        // comes third.
        QCOMPARE(dialog.added().place, 3);
        QCOMPARE(dialog.added().memberName, QStringLiteral("钱七"));
    }

    // An empty option leaves the dialog as it opens, so days and from go unused. For byDays, from
    // is the index in the combo box: 0 counts from the due date, 1 from today. The dues are listed
    // for C1, then B1.
    void renewalDialogListsTheNewDueDates_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("dues");
        // C1 lent 12-01 due 12-15 (14 days), B1 lent 12-02 8:00 due 12-20 (17 days 16 hours).
        QTest::newRow("own length") << QString() << 0 << 0
                                    << QStringList{QStringLiteral("2026/12/29"), QStringLiteral("2027/1/6 16:00")};
        // Each loan counts from its own due date: 12-15 plus 7 is 12-22, and 12-20 plus 7 is
        // 12-27.
        QTest::newRow("7 days from the due date")
            << QStringLiteral("byDays") << 7 << 0
            << QStringList{QStringLiteral("2026/12/22"), QStringLiteral("2026/12/27")};
        // Counted from 12-22, both loans get 12-29 whatever their old due dates.
        QTest::newRow("7 days from today") << QStringLiteral("byDays") << 7 << 1
                                           << QStringList{QStringLiteral("2026/12/29"), QStringLiteral("2026/12/29")};
        QTest::newRow("a date") << QStringLiteral("toDate") << 0 << 0
                                << QStringList{QStringLiteral("2027/1/5"), QStringLiteral("2027/1/5")};
    }
    void renewalDialogListsTheNewDueDates()
    {
        QFETCH(QString, option);
        QFETCH(int, days);
        QFETCH(int, from);
        QFETCH(QStringList, dues);
        // The table shows dates in the locale's short form, such as 2027/1/6 without leading
        // zeros. The object needs a name, as a temporary would end its effect at once.
        const PinnedLocale chinese(QStringLiteral("zh_CN"));
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                       QStringLiteral("王小明"), QStringLiteral("138"), at(12, 1), at(12, 15));
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"),
                       QStringLiteral("王小明"), QStringLiteral("138"), at(12, 2, 8), at(12, 20));
        const std::vector<store::Loan> loans = shownLoans();
        // The expected dues go by table row, so C1 has to come first.
        QCOMPARE(loans.front().number, QStringLiteral("C1"));
        store::LoanRenewer renewer(store::cdDatabasePath(), store::bookDatabasePath());
        report::RenewDialog dialog(loans, renewer, kToday);
        dialog.show();
        auto* table = dialog.findChild<QTableWidget*>();
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("2026/12/15"));
        if (option == QLatin1String("byDays")) {
            // No radio button is clicked for this option; setting the combo box and the spin box
            // has to be enough for the table to follow.
            dialog.findChild<QComboBox*>()->setCurrentIndex(from);
            dialog.findChild<QSpinBox*>()->setValue(days);
        } else if (option == QLatin1String("toDate")) {
            // The date offered: two weeks from today.
            QCOMPARE(dialog.findChild<QDateEdit*>()->date(), QDate(2027, 1, 5));
            // The third radio button takes the offered date unchanged, so both loans get 2027/1/5.
            dialog.findChildren<QRadioButton*>().value(2)->click();
        }
        // Column 4 holds the present due date and column 5 the new one, already filled in before
        // OK. The extra parentheses keep the macro from splitting its arguments at the comma
        // inside the braces.
        QCOMPARE((QStringList{table->item(0, 5)->text(), table->item(1, 5)->text()}), dues);

        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.renewed(), 2);
        QVERIFY(report.desk().boxes().shown.isEmpty());
        // C1's row is read back from the database and put into display form, so the date saved
        // must be the one the table promised.
        QCOMPARE(store::displayValue(
                     QVariant(*store::fromStorageText(report.desk().cdRows().first().at(store::cd::DueOn).toString()))),
                 dues[0]);
    }

    void renewalOfALoanReturnedMeanwhileAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("the others renewed") << true;
        QTest::newRow("nothing renewed") << false;
    }
    void renewalOfALoanReturnedMeanwhileAsks()
    {
        QFETCH(bool, yes);
        const PinnedLocale chinese(QStringLiteral("zh_CN"));
        ReportDesk report;
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                       QStringLiteral("王小明"), QStringLiteral("138"), at(12, 1), at(12, 15));
        report.addLoan(false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("M1"),
                       QStringLiteral("王小明"), QStringLiteral("138"), at(12, 1), at(12, 15));
        // Read before the desk takes C2 back, so the dialog still lists both loans and learns of
        // the return only on saving.
        const std::vector<store::Loan> loans = shownLoans();
        store::LoanRenewer renewer(store::cdDatabasePath(), store::bookDatabasePath());
        report::RenewDialog dialog(loans, renewer, kToday);
        dialog.show();
        // The desk takes C2 back meanwhile.
        report.desk().exec(store::cdDatabasePath(),
                           QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = NULL WHERE 光盘编号 = 'C2'"));
        // The answer is queued before the click because the question comes up, and is answered,
        // while click() is still running.
        report.desk().boxes().queue(yes ? platform::Answer::Yes : platform::Answer::No);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(report.desk().boxes().shown.size(), 1);
        const QString asked = report.desk().boxes().shown.first().text;
        QVERIFY2(asked.contains(QStringLiteral("光盘“C2”（会员“M1” 王小明）")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("其余 1 件还要续借吗？")), qPrintable(asked));
        QCOMPARE(report.desk().boxes().shown.first().buttons, platform::Buttons::YesNo);
        QCOMPARE(dialog.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(dialog.renewed(), yes ? 1 : 0);
        // With yes, C1 gains its own 14 days, from 12-15 to 12-29. With no, it keeps 12-15: the
        // loan that could have been renewed must not be written before the answer.
        QCOMPARE(report.desk().cdRows().first().at(store::cd::DueOn).toString(),
                 yes ? QStringLiteral("2026-12-29 00:00:00") : QStringLiteral("2026-12-15 00:00:00"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the full definition.
BORVIK_TEST(HoldsCheck)
#include "holdscheck.moc"
