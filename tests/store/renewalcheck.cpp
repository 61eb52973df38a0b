// SPDX-License-Identifier: GPL-3.0-or-later
// Renewals from the report: several loans of both files in one transaction, each loan changed at
// the desk since it was shown refusing the whole write, the overdue flag set again by the sweep's
// own rules, and the history counting the renewal.

#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/error.h"
#include "store/loans.h"
#include "store/renewals.h"
#include "store/sweep.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

namespace {

const QDate kToday(2026, 12, 22);

QDateTime day(int offset)
{
    return QDateTime(kToday.addDays(offset), QTime(0, 0));
}

QString stored(const QDateTime& value)
{
    return TestDesk::storedDate(value);
}

// CD X1 lent to M1 since 2026-12-01, due 2026-12-15 and flagged overdue; X2 lent to M2 due in a
// week; book B1 lent to M1 due 2026-12-30, flagged "否".
void insertLoans(TestDesk& desk)
{
    desk.insertCd({QStringLiteral("X1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"), QStringLiteral("张三"),
                   QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("137"), QStringLiteral("2026-12-15 00:00:00"),
                   QStringLiteral("是")});
    desk.insertCd({QStringLiteral("X2"),
                   QStringLiteral("卡门"),
                   QStringLiteral("M2"),
                   QStringLiteral("李四"),
                   QStringLiteral("2026-12-20 00:00:00"),
                   {},
                   stored(day(7)),
                   {}});
    desk.insertBook({QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"), QStringLiteral("张三"),
                     QStringLiteral("2026-12-02 00:00:00"), QStringLiteral("2026-12-30 00:00:00"), QStringLiteral("否"),
                     QStringLiteral("137")});
}

// Every loan of both files as the report shows them (in its default order: most days overdue
// first, CDs before books, by number), read by a reader that then goes.
std::vector<store::Loan> shownLoans(const TestDesk& desk)
{
    store::LoanReader reader(desk.cdPath(), desk.bookPath());
    reader.setToday(kToday);
    store::LoanSelection every;
    const std::vector<store::LoanKey> keys = reader.keys(every);
    std::vector<store::Loan> loans = reader.read(keys.data(), int(keys.size()));
    store::Connection::setReadOnly(false);
    return loans;
}

const store::Loan& loanOf(const std::vector<store::Loan>& loans, const QString& number)
{
    for (const store::Loan& loan : loans)
        if (loan.number == number)
            return loan;
    qFatal("no loan of %s", qPrintable(number));
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Number, due date and flag of every record, and the renewals the history counted.
QStringList state(const TestDesk& desk)
{
    QStringList lines;
    for (const QString& path : {desk.cdPath(), desk.bookPath()}) {
        const store::TableDescriptor& table = *store::tableForFile(path);
        for (const QVariantList& row :
             desk.select(path, QStringLiteral("SELECT t.%1, t.归还日期, coalesce(t.是否超时, '∅'), l.renewals, "
                                              "coalesce(l.due_before, '∅') FROM %2 AS t LEFT JOIN borvik_loans AS l ON "
                                              "l.number = t.%1 AND l.returned_at IS NULL ORDER BY t.rowid")
                                   .arg(store::quoted(table.columns[0]), store::quoted(table.name))))
            lines << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(row[0].toString(), row[1].toString().left(10), row[2].toString(), row[3].toString(),
                              row[4].toString().left(10));
    }
    return lines;
}

} // namespace

class RenewalCheck : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { store::Connection::setReadOnly(false); }

    void renewsSeveralLoansOfBothFilesAtOnce()
    {
        TestDesk desk;
        insertLoans(desk);
        const std::vector<store::Loan> loans = shownLoans(desk);
        // X1 no longer overdue, B1 renewed into the past (the operator's choice), X2 not chosen.
        QVERIFY(
            store::LoanRenewer(desk.cdPath(), desk.bookPath())
                .renew({{loanOf(loans, QStringLiteral("X1")), day(14)}, {loanOf(loans, QStringLiteral("B1")), day(-1)}},
                       kToday)
                .empty());
        QCOMPARE(state(desk),
                 (QStringList{QStringLiteral("X1 2027-01-05 ∅ 1 2026-12-15"), QStringLiteral("X2 2026-12-29 ∅ 0 ∅"),
                              QStringLiteral("B1 2026-12-21 是 1 2026-12-30")}));
        // Again: the count goes on.
        const store::Loan first = shownLoans(desk).front();
        store::LoanRenewer(desk.cdPath(), desk.bookPath()).renew({{first, day(20)}}, kToday);
        QCOMPARE(state(desk).last(), QStringLiteral("B1 2027-01-11 否 2 2026-12-21"));
    }

    void flagIsTheSweepsOwn_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<int>("dueIn");
        QTest::addColumn<QVariant>("flagBefore");
        for (const bool book : {false, true})
            for (const int dueIn : {-3, -1, 0, 1})
                for (const QVariant& flag :
                     {QVariant(), QVariant(QStringLiteral("是")), QVariant(QStringLiteral("否"))})
                    QTest::addRow("%s due in %d, flagged %s", book ? "book" : "CD", dueIn,
                                  flag.isValid() ? qPrintable(flag.toString()) : "Null")
                        << book << dueIn << flag;
    }
    void flagIsTheSweepsOwn()
    {
        // The flag a renewal leaves is the one the start-up sweep gives the loan with its new due
        // date (as it gives it to a loan it meets the first time: a CD's "是" of the old due date
        // does not stay).
        QFETCH(bool, book);
        QFETCH(int, dueIn);
        QFETCH(QVariant, flagBefore);
        TestDesk desk;
        const QVariantList cd{QStringLiteral("X1"), QStringLiteral("天鹅湖"),
                              QStringLiteral("M1"), QStringLiteral("张三"),
                              stored(day(-30)),     {},
                              stored(day(-10)),     flagBefore};
        const QVariantList books{
            QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"), QStringLiteral("张三"),
            stored(day(-30)),     stored(day(-10)),         flagBefore,           {}};
        book ? desk.insertBook(books) : desk.insertCd(cd);
        const QString path = book ? desk.bookPath() : desk.cdPath();
        const store::TableDescriptor& table = book ? store::bookTable() : store::cdTable();
        const QString flag = QStringLiteral("SELECT 是否超时 FROM ") + store::quoted(table.name);

        const store::Loan shown = shownLoans(desk).front();
        store::LoanRenewer(desk.cdPath(), desk.bookPath()).renew({{shown, day(dueIn)}}, kToday);
        const QVariant renewed = desk.select(path, flag).value(0).value(0);

        desk.exec(path, QStringLiteral("UPDATE %1 SET 是否超时 = NULL").arg(store::quoted(table.name)));
        store::DataControl control(QStringLiteral("Data2"));
        control.setDatabaseName(path);
        book ? store::sweepBooks(control, day(0)) : store::sweepCds(control, day(0));
        QCOMPARE(renewed, desk.select(path, flag).value(0).value(0));
        QCOMPARE(renewed.isValid() && renewed.toString() == QStringLiteral("是"), dueIn < 0);
    }

    void loanChangedAtTheDeskIsNotRenewed_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("returned") << QStringLiteral(
            "UPDATE 光盘管理 SET 借用人会员号 = NULL, 借用人姓名 = NULL, 借用日期 = "
            "NULL, 借用人联系方式 = NULL, 归还日期 = NULL, 是否超时 = NULL WHERE "
            "光盘编号 = 'X2'");
        QTest::newRow("lent again") << QStringLiteral(
            "UPDATE 光盘管理 SET 借用日期 = '2026-12-22 00:00:00' WHERE 光盘编号 "
            "= 'X2'");
        QTest::newRow("another member") << QStringLiteral(
            "UPDATE 光盘管理 SET 借用人会员号 = 'M7' WHERE 光盘编号 = 'X2'");
        QTest::newRow("renewed meanwhile")
            << QStringLiteral("UPDATE 光盘管理 SET 归还日期 = '2027-02-01 00:00:00' WHERE 光盘编号 = 'X2'");
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM 光盘管理 WHERE 光盘编号 = 'X2'");
    }
    void loanChangedAtTheDeskIsNotRenewed()
    {
        QFETCH(QString, sql);
        TestDesk desk;
        insertLoans(desk);
        const std::vector<store::Loan> loans = shownLoans(desk);
        desk.exec(desk.cdPath(), sql);
        const QByteArray cds = bytes(desk.cdPath());
        const QByteArray books = bytes(desk.bookPath());
        store::LoanRenewer renewer(desk.cdPath(), desk.bookPath());
        std::vector<store::Renewal> pile;
        for (const store::Loan& loan : loans)
            pile.push_back({loan, day(30)});
        const std::vector<int> changed = renewer.renew(pile, kToday);
        QCOMPARE(changed.size(), size_t(1));
        QCOMPARE(loans[size_t(changed.front())].number, QStringLiteral("X2"));
        // Nothing of the pile is written.
        QCOMPARE(bytes(desk.cdPath()), cds);
        QCOMPARE(bytes(desk.bookPath()), books);
        // The others, when the operator still wants them.
        pile.erase(pile.begin() + changed.front());
        QVERIFY(renewer.renew(pile, kToday).empty());
        for (const QString& line : state(desk))
            if (line.startsWith(QLatin1String("X1")) || line.startsWith(QLatin1String("B1")))
                QVERIFY2(line.contains(QLatin1String(" 2027-01-21 ")), qPrintable(line));
    }

    void fileThatCannotBeWrittenRefusesTheWhole_data()
    {
        QTest::addColumn<bool>("bookFile");
        QTest::addColumn<bool>("locked");
        QTest::newRow("CD file locked") << false << true;
        QTest::newRow("book file locked") << true << true;
        // Root writes any file whatever its mode: the engine is told, of both (the book file is
        // opened as the CD file is).
        QTest::newRow("read-only") << false << false;
    }
    void fileThatCannotBeWrittenRefusesTheWhole()
    {
        QFETCH(bool, bookFile);
        QFETCH(bool, locked);
        TestDesk desk;
        insertLoans(desk);
        const std::vector<store::Loan> loans = shownLoans(desk);
        const QString path = bookFile ? desk.bookPath() : desk.cdPath();
        if (!locked)
            store::Connection::setReadOnly(true);
        store::LoanRenewer renewer(desk.cdPath(), desk.bookPath());
        sqlite3* other = nullptr;
        if (locked) {
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const QByteArray cds = bytes(desk.cdPath());
        const QByteArray books = bytes(desk.bookPath());
        try {
            renewer.renew(
                {{loanOf(loans, QStringLiteral("X1")), day(14)}, {loanOf(loans, QStringLiteral("B1")), day(14)}},
                kToday);
            QFAIL("renewed");
        } catch (const store::Error& error) {
            const QString text = error.description();
            QVERIFY2(
                text.startsWith(QStringLiteral("光盘“X1”（会员“M1” 张三）、图书“B1”（会员“M1” 张三）都没有续借。\n")),
                qPrintable(text));
            QVERIFY2(text.contains(path), qPrintable(text));
            QVERIFY2(!text.contains(bookFile ? desk.cdPath() : desk.bookPath()), qPrintable(text));
            QVERIFY2(text.contains(locked ? QStringLiteral("已锁定") : QStringLiteral("只读")), qPrintable(text));
        }
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        QCOMPARE(bytes(desk.cdPath()), cds);
        QCOMPARE(bytes(desk.bookPath()), books);
    }
};

BORVIK_TEST(RenewalCheck)
#include "renewalcheck.moc"
