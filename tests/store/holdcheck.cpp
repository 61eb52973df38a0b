// SPDX-License-Identifier: GPL-3.0-or-later
// Holds in the files: the queue of an item as the report keeps it, the writes refused whenever
// what was shown has changed or the file cannot be written (with the file as it was), and a hold
// ended by whatever writer lends the item to its member.

#include "store/connection.h"
#include "store/error.h"
#include "store/holds.h"
#include "store/holdtables.h"
#include "store/schema.h"
#include "store/tables.h"
#include "store/upgrade.h"
#include "support/testdesk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <sqlite3.h>

namespace {

const QDate kToday(2026, 12, 22);

QString stateName(store::HoldState state)
{
    switch (state) {
    case store::HoldState::OnLoan:
        return QStringLiteral("on loan");
    case store::HoldState::Ready:
        return QStringLiteral("ready");
    case store::HoldState::Waiting:
        return QStringLiteral("waiting");
    case store::HoldState::Notified:
        return QStringLiteral("notified");
    case store::HoldState::Lent:
        return QStringLiteral("lent");
    case store::HoldState::NoItem:
        return QStringLiteral("no item");
    }
    return QString();
}

// A hold as one line: kind, number, member, place of queue, state (and its date).
QString line(const store::Hold& hold)
{
    QString text = QStringLiteral("%1 %2 %3 %4/%5 %6")
                       .arg(hold.key.book ? QStringLiteral("B") : QStringLiteral("C"), hold.number, hold.memberNumber)
                       .arg(hold.place)
                       .arg(hold.queueLength)
                       .arg(stateName(hold.state));
    if (hold.state == store::HoldState::OnLoan)
        text += QLatin1Char(' ') + hold.dueOn.toDateTime().date().toString(Qt::ISODate);
    if (hold.state == store::HoldState::Notified)
        text += QLatin1Char(' ') + hold.notifiedOn.toString(Qt::ISODate);
    return text;
}

QStringList lines(const std::vector<store::Hold>& holds)
{
    QStringList result;
    for (const store::Hold& hold : holds)
        result << line(hold);
    return result;
}

// CD X1 on the shelf, X2 lent to M5 (due 2026-12-30); book B1 on the shelf.
void insertItems(TestDesk& desk)
{
    desk.insertCd(QStringLiteral("X1"), QStringLiteral("天鹅湖"));
    desk.insertCd({QStringLiteral("X2"),
                   QStringLiteral("卡门"),
                   QStringLiteral("M5"),
                   QStringLiteral("赵六"),
                   QStringLiteral("2026-12-01 00:00:00"),
                   QStringLiteral("137"),
                   QStringLiteral("2026-12-30 00:00:00"),
                   {}});
    desk.insertBook(QStringLiteral("B1"), QStringLiteral("红楼梦"));
}

store::NewHold newHold(bool book, const QString& number, const QString& member)
{
    return {book, number, member, QStringLiteral("会员") + member, QStringLiteral("139")};
}

const store::Hold& holdOf(const std::vector<store::Hold>& holds, const QString& number, const QString& member)
{
    for (const store::Hold& hold : holds)
        if (hold.number == number && hold.memberNumber == member)
            return hold;
    qFatal("no hold of %s on %s", qPrintable(member), qPrintable(number));
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The holds' rows as the file keeps them: number, member, position, ended or not.
QStringList storedHolds(const TestDesk& desk, const QString& path)
{
    QStringList result;
    for (const QVariantList& row :
         desk.select(path, QStringLiteral("SELECT number, member_number, coalesce(position, '∅'), lent_at IS NOT NULL, "
                                          "coalesce(loan_id = (SELECT max(id) FROM borvik_loans), '∅') FROM "
                                          "borvik_holds ORDER BY id")))
        result << QStringLiteral("%1 %2 %3%4")
                      .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                           row.value(3).toString() == QLatin1String("1")
                               ? QStringLiteral(" ended, last loan %1").arg(row.value(4).toString())
                               : QString());
    return result;
}

// Holds of the members on X1, in this order, written by a store of their own.
void addHolds(const TestDesk& desk, const QStringList& members)
{
    store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
    for (const QString& member : members)
        store.add(newHold(false, QStringLiteral("X1"), member), kToday);
}

// One of the writes on the first two holds shown, by name.
void writeShown(store::HoldStore& store, const QString& write, const std::vector<store::Hold>& shown)
{
    if (write == QLatin1String("add"))
        store.add(newHold(false, QStringLiteral("X1"), QStringLiteral("M3")), kToday);
    else if (write == QLatin1String("remove"))
        store.remove(shown[0]);
    else if (write == QLatin1String("swap"))
        store.swapPlaces(shown[0], shown[1]);
    else
        store.markNotified({shown[0]}, kToday);
}

} // namespace

class HoldCheck : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { store::Connection::setReadOnly(false); }

    void queueShowsEachItemsState()
    {
        TestDesk desk;
        insertItems(desk);
        store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
        store.add(newHold(false, QStringLiteral("X1"), QStringLiteral("M1")), kToday);
        // The number as typed finds the record as the desk does; the hold keeps the record's.
        const store::Hold second = store.add(newHold(false, QStringLiteral(" x1 "), QStringLiteral("M2")), kToday);
        QCOMPARE(second.number, QStringLiteral("X1"));
        QCOMPARE(second.title, QStringLiteral("天鹅湖"));
        QCOMPARE(second.placedOn, kToday);
        store.add(newHold(false, QStringLiteral("X2"), QStringLiteral("M3")), kToday);
        store.add(newHold(true, QStringLiteral("B1"), QStringLiteral("M1")), kToday);
        QCOMPARE(lines(store.holds()),
                 (QStringList{QStringLiteral("C X1 M1 1/2 ready"), QStringLiteral("C X1 M2 2/2 waiting"),
                              QStringLiteral("C X2 M3 1/1 on loan 2026-12-30"), QStringLiteral("B B1 M1 1/1 ready")}));
        QCOMPARE(lines(store.holdsOf(QStringLiteral("M1"))),
                 (QStringList{QStringLiteral("C X1 M1 1/2 ready"), QStringLiteral("B B1 M1 1/1 ready")}));
        const store::HoldItem item = store.item(false, QStringLiteral("x1"));
        QVERIFY(item.found);
        QCOMPARE(item.waiting, 2);
        QVERIFY(!store.item(false, QStringLiteral("X9")).found);

        // The item gone from the catalogue, its holds stay until taken away.
        desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM 光盘管理 WHERE 光盘编号 = 'X1'"));
        QCOMPARE(lines(store.holds()).first(), QStringLiteral("C X1 M1 1/2 no item"));
    }

    void addIsRefused_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("no such item") << false << QStringLiteral("X9") << QStringLiteral("M7")
                                      << QStringList{QStringLiteral("没有编号为“X9”的光盘")};
        QTest::newRow("no such book") << true << QStringLiteral("X1") << QStringLiteral("M7")
                                      << QStringList{QStringLiteral("没有编号为“X1”的图书")};
        QTest::newRow("waiting already") << false << QStringLiteral("x1") << QStringLiteral("M1")
                                         << QStringList{QStringLiteral("会员“M1”已经在预约光盘“X1”了（排在第1位）")};
        QTest::newRow("has it now") << false << QStringLiteral("X2") << QStringLiteral("M5")
                                    << QStringList{QStringLiteral("光盘“X2”现在就借给了会员“M5”")};
        QTest::newRow("no member number")
            << false << QStringLiteral("X1") << QStringLiteral("  ") << QStringList{QStringLiteral("会员号")};
    }
    void addIsRefused()
    {
        QFETCH(bool, book);
        QFETCH(QString, number);
        QFETCH(QString, member);
        QFETCH(QStringList, said);
        TestDesk desk;
        insertItems(desk);
        store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
        store.add(newHold(false, QStringLiteral("X1"), QStringLiteral("M1")), kToday);
        const QByteArray before = bytes(book ? desk.bookPath() : desk.cdPath());
        try {
            store.add(newHold(book, number, member), kToday);
            QFAIL("the hold was saved");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::Changed);
            QVERIFY2(error.description().startsWith(QStringLiteral("会员")), qPrintable(error.description()));
            QVERIFY2(error.description().contains(QStringLiteral("的预约没有保存。\n")),
                     qPrintable(error.description()));
            for (const QString& text : said)
                QVERIFY2(error.description().contains(text), qPrintable(error.description()));
        }
        QCOMPARE(bytes(book ? desk.bookPath() : desk.cdPath()), before);
    }

    void queueIsReordered()
    {
        TestDesk desk;
        insertItems(desk);
        addHolds(desk, {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")});
        store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
        std::vector<store::Hold> shown = store.holds();
        store.swapPlaces(holdOf(shown, QStringLiteral("X1"), QStringLiteral("M3")),
                         holdOf(shown, QStringLiteral("X1"), QStringLiteral("M2")));
        shown = store.holds();
        QCOMPARE(lines(shown), (QStringList{QStringLiteral("C X1 M1 1/3 ready"), QStringLiteral("C X1 M3 2/3 waiting"),
                                            QStringLiteral("C X1 M2 3/3 waiting")}));
        // Only neighbours trade places.
        QVERIFY_THROWS_EXCEPTION(store::Error,
                                 store.swapPlaces(holdOf(shown, QStringLiteral("X1"), QStringLiteral("M1")),
                                                  holdOf(shown, QStringLiteral("X1"), QStringLiteral("M2"))));
        store.remove(holdOf(shown, QStringLiteral("X1"), QStringLiteral("M1")));
        QCOMPARE(lines(store.holds()),
                 (QStringList{QStringLiteral("C X1 M3 1/2 ready"), QStringLiteral("C X1 M2 2/2 waiting")}));
        // The file's own places follow, for whoever reads it with the shell.
        QCOMPARE(storedHolds(desk, desk.cdPath()), (QStringList{QStringLiteral("X1 M2 2"), QStringLiteral("X1 M3 1")}));

        store.markNotified({store.holds().front()}, kToday.addDays(1));
        QCOMPARE(lines(store.holds()).first(), QStringLiteral("C X1 M3 1/2 notified 2026-12-23"));
        QVERIFY(store.holds().front().ready());
    }

    void writeIsRefusedWhenTheHoldChangedSinceShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("write");
        const QStringList changes{
            QStringLiteral("DELETE FROM borvik_holds WHERE member_number = 'M1'"),
            QStringLiteral("UPDATE borvik_holds SET position = 3 - position"),
            QStringLiteral("UPDATE borvik_holds SET notified_on = '2026-12-21 00:00:00'"),
            // Lent to the member meanwhile: the hold has ended.
            QStringLiteral(
                "UPDATE 光盘管理 SET 借用人会员号 = 'M1', 借用日期 = '2026-12-22 00:00:00' WHERE 光盘编号 = 'X1'"),
        };
        const QStringList names{QStringLiteral("removed"), QStringLiteral("moved"), QStringLiteral("notified"),
                                QStringLiteral("lent")};
        for (int c = 0; c < changes.size(); ++c)
            for (const char* write : {"remove", "swap", "notify"})
                QTest::addRow("%s, %s", qPrintable(names[c]), write) << changes[c] << QString::fromLatin1(write);
    }
    void writeIsRefusedWhenTheHoldChangedSinceShown()
    {
        QFETCH(QString, change);
        QFETCH(QString, write);
        TestDesk desk;
        insertItems(desk);
        addHolds(desk, {QStringLiteral("M1"), QStringLiteral("M2")});
        store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
        const std::vector<store::Hold> shown = store.holds();
        desk.exec(desk.cdPath(), change);
        const QByteArray before = bytes(desk.cdPath());
        try {
            writeShown(store, write, shown);
            QFAIL("written");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::Changed);
            const QString text = error.description();
            QVERIFY2(text.startsWith(QStringLiteral("会员“M1”（会员M1）对光盘“X1”的预约")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("在显示之后有了改动")), qPrintable(text));
            QVERIFY2(text.contains(desk.cdPath()), qPrintable(text));
        }
        QCOMPARE(bytes(desk.cdPath()), before);
    }

    void holdEndsWhenItsMemberIsLentTheItem_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        const QString m1 = QStringLiteral("X1 M1 1");
        const QString m3 = QStringLiteral("X2 M3 1");
        QTest::newRow("lent to the member")
            << QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M2', 借用人姓名 = '钱二', 借用日期 = '2026-12-22 "
                              "00:00:00', 归还日期 = '2026-12-29 00:00:00' WHERE 光盘编号 = 'X1'")
            << QStringList{m1, QStringLiteral("X1 M2 ∅ ended, last loan 1"), QStringLiteral("X1 M4 2"), m3}
            << QStringList{QStringLiteral("C X1 M1 1/2 on loan 2026-12-29"),
                           QStringLiteral("C X1 M4 2/2 on loan 2026-12-29"), QStringLiteral("C X1 M2 0/0 lent"),
                           QStringLiteral("C X2 M3 1/1 on loan 2026-12-30")};
        QTest::newRow("lent to another")
            << QStringLiteral(
                   "UPDATE 光盘管理 SET 借用人会员号 = 'M9', 借用日期 = '2026-12-22 00:00:00' WHERE 光盘编号 "
                   "= 'X1'")
            << QStringList{m1, QStringLiteral("X1 M2 2"), QStringLiteral("X1 M4 3"), m3} << QStringList{};
        QTest::newRow("another member in place")
            << QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M3' WHERE 光盘编号 = 'X2'")
            << QStringList{m1, QStringLiteral("X1 M2 2"), QStringLiteral("X1 M4 3"),
                           QStringLiteral("X2 M3 ∅ ended, last loan 1")}
            << QStringList{};
        QTest::newRow("added lent, letter case aside")
            << QStringLiteral("INSERT INTO 光盘管理 (光盘编号, 光盘名称, 借用人会员号) VALUES ('x1', '天鹅湖', 'M1')")
            << QStringList{QStringLiteral("X1 M1 ∅ ended, last loan 1"), QStringLiteral("X1 M2 1"),
                           QStringLiteral("X1 M4 2"), m3}
            << QStringList{};
        QTest::newRow("renewed") << QStringLiteral(
                                        "UPDATE 光盘管理 SET 归还日期 = '2027-01-30 00:00:00' WHERE 光盘编号 = 'X2'")
                                 << QStringList{m1, QStringLiteral("X1 M2 2"), QStringLiteral("X1 M4 3"), m3}
                                 << QStringList{};
        QTest::newRow("returned") << QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = NULL WHERE 光盘编号 = 'X2'")
                                  << QStringList{m1, QStringLiteral("X1 M2 2"), QStringLiteral("X1 M4 3"), m3}
                                  << QStringList{};
    }
    void holdEndsWhenItsMemberIsLentTheItem()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        TestDesk desk;
        insertItems(desk);
        addHolds(desk, {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M4")});
        store::HoldStore(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite)
            .add(newHold(false, QStringLiteral("X2"), QStringLiteral("M3")), kToday);
        // Whatever writes the file, in the same transaction: here a connection without any of the
        // program's functions.
        desk.exec(desk.cdPath(), sql);
        QCOMPARE(storedHolds(desk, desk.cdPath()), stored);
        if (!shown.isEmpty()) {
            store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadOnly);
            QCOMPARE(lines(store.holds()), shown);
        }
    }

    void theShellsLendingEndsTheHold()
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        QVERIFY2(!shell.isEmpty(), "sqlite3 is installed by scripts/setup");
        TestDesk desk;
        insertItems(desk);
        {
            store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
            store.add(newHold(true, QStringLiteral("B1"), QStringLiteral("M1")), kToday);
        }
        QProcess process;
        process.start(shell, {desk.bookPath(), QStringLiteral("UPDATE 图书 SET 借用人会员号 = 'M1' WHERE 图书编号 = "
                                                              "'B1'; SELECT member_number, position IS NULL, lent_at "
                                                              "IS NOT NULL FROM borvik_holds;")});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.readAllStandardOutput(), QByteArray("M1|1|1\n"));
    }

    void writeIsRefusedWhenTheFileCannotBeWritten_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("write");
        for (const bool locked : {true, false})
            for (const char* write : {"add", "remove", "swap", "notify"})
                QTest::addRow("%s, %s", locked ? "locked" : "read-only", write) << locked << QString::fromLatin1(write);
    }
    void writeIsRefusedWhenTheFileCannotBeWritten()
    {
        QFETCH(bool, locked);
        QFETCH(QString, write);
        TestDesk desk;
        insertItems(desk);
        addHolds(desk, {QStringLiteral("M1"), QStringLiteral("M2")});
        // Another program holds the file; or this one can only read it (root writes any file
        // whatever its mode, so the engine is told).
        if (!locked)
            store::Connection::setReadOnly(true);
        store::HoldStore store(desk.cdPath(), desk.bookPath(),
                               locked ? store::HoldStore::Access::ReadWrite : store::HoldStore::Access::ReadOnly);
        const std::vector<store::Hold> shown = store.holds();
        sqlite3* other = nullptr;
        if (locked) {
            QCOMPARE(sqlite3_open(QFile::encodeName(desk.cdPath()).constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const QByteArray before = bytes(desk.cdPath());
        try {
            writeShown(store, write, shown);
            QFAIL("written");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), locked ? store::Error::Kind::Busy : store::Error::Kind::ReadOnly);
            const QString text = error.description();
            QVERIFY2(text.contains(QStringLiteral("对光盘“X1”的预约")), qPrintable(text));
            QVERIFY2(text.contains(desk.cdPath()), qPrintable(text));
            QVERIFY2(text.contains(locked ? QStringLiteral("已锁定") : QStringLiteral("只读")), qPrintable(text));
        }
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        QCOMPARE(bytes(desk.cdPath()), before);
        QCOMPARE(storedHolds(desk, desk.cdPath()), (QStringList{QStringLiteral("X1 M1 1"), QStringLiteral("X1 M2 2")}));
    }

    void notifyingHoldsOfBothFilesIsOneWrite()
    {
        // The book file locked: neither file's hold is marked, and the book file is named.
        TestDesk desk;
        insertItems(desk);
        store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
        store.add(newHold(false, QStringLiteral("X1"), QStringLiteral("M1")), kToday);
        store.add(newHold(true, QStringLiteral("B1"), QStringLiteral("M1")), kToday);
        const std::vector<store::Hold> shown = store.holds();
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(desk.bookPath()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const QByteArray cds = bytes(desk.cdPath());
        try {
            store.markNotified(shown, kToday);
            QFAIL("marked");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::Busy);
            QVERIFY2(error.description().contains(desk.bookPath()), qPrintable(error.description()));
            QVERIFY2(error.description().startsWith(QStringLiteral("会员“M1”（会员M1）对光盘“X1”的预约、")),
                     qPrintable(error.description()));
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(bytes(desk.cdPath()), cds);
        store.markNotified(shown, kToday);
        QCOMPARE(lines(store.holds()), (QStringList{QStringLiteral("C X1 M1 1/1 notified 2026-12-22"),
                                                    QStringLiteral("B B1 M1 1/1 notified 2026-12-22")}));
    }

    void fileOfTheLastVersionGetsItsHoldsOnce()
    {
        // A file with its history but no holds, as the version before made it.
        TestDesk desk;
        insertItems(desk);
        desk.exec(desk.cdPath(),
                  QStringLiteral("DROP TRIGGER borvik_holds_lent; DROP TABLE borvik_holds; PRAGMA user_version = 3"));
        {
            // Read only, it has no holds.
            store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadOnly);
            QVERIFY(store.holds().empty());
        }
        store::Connection::setReadOnly(false);
        store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
        QCOMPARE(store::schemaVersion(*store::Connection::open(desk.cdPath())), store::currentSchemaVersion());
        store.add(newHold(false, QStringLiteral("X1"), QStringLiteral("M1")), kToday);
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M1' WHERE 光盘编号 = 'X1'"));
        QCOMPARE(storedHolds(desk, desk.cdPath()), QStringList{QStringLiteral("X1 M1 ∅ ended, last loan 1")});
    }
};

BORVIK_TEST(HoldCheck)
#include "holdcheck.moc"
