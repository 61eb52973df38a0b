// SPDX-License-Identifier: GPL-3.0-or-later
// The history in the files: what each change to a record writes beside it, whoever writes (a
// statement of any program, the sqlite3 shell itself), the change and its history together or
// neither when the writer is killed, and a file made before given its history once.

#include "store/connection.h"
#include "store/error.h"
#include "store/historytables.h"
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

// The test data carries a bool for the kind of record; this turns it into the table whose names
// the statements and fixtures need.
const store::TableDescriptor& tableOf(bool book)
{
    return book ? store::bookTable() : store::cdTable();
}

// A statement on either table: {T} the table, {N} its number column.
QString onTable(QString sql, const store::TableDescriptor& table)
{
    // Each occurrence is replaced, so one text may hold several statements and serve both tables.
    // The names are put in quoted.
    return sql.replace(QLatin1String("{T}"), store::quoted(table.name))
        .replace(QLatin1String("{N}"), store::quoted(table.columns[0]));
}

// X1 not lent, X2 lent with an empty contact and flagged overdue, X3 lent with a Null name.
void insertRecords(TestDesk& desk, bool book)
{
    // The loan's cells are placed by column name because the two tables order them differently:
    // the sixth column is the contact of a CD but the due date of a book.
    const store::TableDescriptor& table = tableOf(book);
    const auto record = [&](const QString& number, const QString& member, const QVariant& name, const QVariant& contact,
                            const QVariant& flag) {
        QVariantList row(8);
        row[0] = number;
        row[1] = QStringLiteral("名称") + number;
        // An empty member number here means not lent: the six loan cells stay invalid variants. A
        // loan whose member number is itself the empty text therefore cannot be made with this
        // helper.
        if (!member.isEmpty()) {
            row[table.columnIndex(store::kMemberNumber)] = member;
            row[table.columnIndex(store::kMemberName)] = name;
            row[table.columnIndex(store::kContact)] = contact;
            row[table.columnIndex(store::kLentOn)] = QStringLiteral("2026-12-01 00:00:00");
            row[table.columnIndex(store::kDueOn)] = QStringLiteral("2026-12-15 00:00:00");
            row[table.columnIndex(store::kOverdue)] = flag;
        }
        if (book)
            desk.insertBook(row);
        else
            desk.insertCd(row);
    };
    record(QStringLiteral("X1"), QString(), {}, {}, {});
    record(QStringLiteral("X2"), QStringLiteral("M2"), QStringLiteral("李四"), QStringLiteral(""),
           QStringLiteral("是"));
    record(QStringLiteral("X3"), QStringLiteral("M3"), {}, QStringLiteral("137"), {});
}

// A loan as TestDesk::history() tells it: number, member, name, contact, lent on, due on, how
// often renewed, the due date before the last renewal, and how the loan stands. ∅ is Null, and
// nothing between two bars is the empty text, as in X2's contact.
const QString kX2Running = QStringLiteral("X2|M2|李四||2026-12-01 00:00:00|2026-12-15 00:00:00|0|∅|running");
const QString kX3Running = QStringLiteral("X3|M3|∅|137|2026-12-01 00:00:00|2026-12-15 00:00:00|0|∅|running");
// A return clears the six loan cells in one statement, the overdue flag among them, so the history
// has to take their values from the row as it was before the update.
const QString kReturn = QStringLiteral("UPDATE {T} SET 借用人会员号 = NULL, 借用人姓名 = NULL, 借用日期 = NULL, "
                                       "借用人联系方式 = NULL, 归还日期 = NULL, 是否超时 = NULL WHERE {N} = 'X2'");

// A file as the desk's tools made it before there was a history: its table and the number and
// name indexes, schema version 0.
void makeFileOfBefore(const QString& path, const store::TableDescriptor& table)
{
    // The path may already hold a file. SQLite would open it as it is, and creating the table
    // again would fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray sql = (table.createSql() + QStringLiteral(";") + store::indexSql(table)).toUtf8();
    // This runs outside a test function, where a failed QVERIFY would only leave the helper;
    // qFatal stops the run instead of letting the tests go on with a half-made file.
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot make %s", qPrintable(path));
    sqlite3_close(db);
}

QString sqliteShell()
{
    // Gives the empty string when the shell is not on the PATH, which the tests check before they
    // start it.
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

} // namespace

// Histories are compared as whole lists of lines, so an extra line or a changed order fails as
// much as a wrong value. The tests change the files by plain SQL, which leaves the recording to
// the file itself.
class HistoryCheck : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each of its data rows. The read-only switch
    // is static, so left on it would reach the desks of later tests.
    void cleanup() { store::Connection::setReadOnly(false); }

    void eachChangeWritesItsHistory_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        const QString lend =
            QStringLiteral("UPDATE {T} SET 借用人姓名 = '王五', 借用人会员号 = 'M9', 借用人联系方式 = '', 借用日期 = "
                           "'2026-12-22 00:00:00', 归还日期 = '2026-12-29 12:00:00' WHERE {N} = 'X1'");
        const QString x2 = QStringLiteral("X2|M2|李四||2026-12-01 00:00:00|");
        const QString x3Deleted = QStringLiteral("X3|M3|∅|137|2026-12-01 00:00:00|2026-12-15 00:00:00|0|∅|deleted");
        // Every case is made for both tables, whose column names and orders differ; the expected
        // lines are the same.
        for (const bool book : {false, true}) {
            const char* kind = book ? "book" : "CD";
            const QString title = tableOf(book).columns[1];
            QTest::addRow("%s lent", kind)
                << book << lend
                << QStringList{kX2Running, kX3Running,
                               QStringLiteral("X1|M9|王五||2026-12-22 00:00:00|2026-12-29 12:00:00|0|∅|running")};
            // The closed line keeps the values the statement set to Null, and "returned" is
            // followed by the overdue flag as it stood before: X2 was flagged 是.
            QTest::addRow("%s returned", kind)
                << book << kReturn
                << QStringList{x2 + QStringLiteral("2026-12-15 00:00:00|0|∅|returned 是"), kX3Running};
            // Two renewals take X2 from the 15th to the 20th and then the 27th: the same loan
            // shows the count 2 and the 20th, the due date the last renewal replaced.
            QTest::addRow("%s renewed twice", kind)
                << book
                << QStringLiteral("UPDATE {T} SET 归还日期 = '2026-12-20 00:00:00' WHERE {N} = 'X2'; UPDATE {T} SET "
                                  "归还日期 = '2026-12-27 00:00:00' WHERE {N} = 'X2'")
                << QStringList{x2 + QStringLiteral("2026-12-27 00:00:00|2|2026-12-20 00:00:00|running"), kX3Running};
            // A new member number on a record still lent is a return and a lending at once: M2's
            // loan closes, and M7's begins as a line of its own with the dates of the record and
            // no renewals.
            QTest::addRow("%s lent to another in place", kind)
                << book << QStringLiteral("UPDATE {T} SET 借用人会员号 = 'M7', 借用人姓名 = '赵六' WHERE {N} = 'X2'")
                << QStringList{x2 + QStringLiteral("2026-12-15 00:00:00|0|∅|returned 是"), kX3Running,
                               QStringLiteral("X2|M7|赵六||2026-12-01 00:00:00|2026-12-15 00:00:00|0|∅|running")};
            // With the member number unchanged this is the same loan, so its line follows the
            // correction. Were the record's new number not carried over, the running loan would be
            // left under a number no record has.
            QTest::addRow("%s name and number corrected", kind)
                << book << QStringLiteral("UPDATE {T} SET 借用人姓名 = '李思', {N} = 'X2b' WHERE {N} = 'X2'")
                << QStringList{QStringLiteral("X2b|M2|李思||2026-12-01 00:00:00|2026-12-15 00:00:00|0|∅|running"),
                               kX3Running};
            // The overdue flag of a running loan is no event of its own: setting and clearing it
            // on every record leaves the lines as they were.
            QTest::addRow("%s flagged", kind)
                << book << QStringLiteral("UPDATE {T} SET 是否超时 = '否'; UPDATE {T} SET 是否超时 = NULL")
                << QStringList{kX2Running, kX3Running};
            QTest::addRow("%s not lent renamed", kind)
                << book << QStringLiteral("UPDATE {T} SET {N} = 'X1b' WHERE {N} = 'X1'")
                << QStringList{kX2Running, kX3Running};
            // Deleting a lent record does two things: its loan is closed as "deleted" rather than
            // "returned", and the record itself is kept as deleted.
            QTest::addRow("%s deleted while lent", kind)
                << book << QStringLiteral("DELETE FROM {T} WHERE {N} = 'X3'")
                << QStringList{kX2Running, x3Deleted, QStringLiteral("deleted X3")};
            QTest::addRow("%s deleted", kind) << book << QStringLiteral("DELETE FROM {T} WHERE {N} = 'X1'")
                                              << QStringList{kX2Running, kX3Running, QStringLiteral("deleted X1")};
            QTest::addRow("%s added", kind)
                << book << QStringLiteral("INSERT INTO {T} ({N}, %1) VALUES ('X9', '新')").arg(title)
                << QStringList{kX2Running, kX3Running, QStringLiteral("added X9")};
            // The empty text counts as a member number, so this record is lent from the start: one
            // insert gives both a running loan and an added record. The cells left out show as ∅.
            QTest::addRow("%s added lent", kind)
                << book
                << QStringLiteral("INSERT INTO {T} ({N}, %1, 借用人会员号, 借用日期) VALUES ('X9', '新', '', "
                                  "'2026-12-22 00:00:00')")
                       .arg(title)
                << QStringList{kX2Running, kX3Running, QStringLiteral("X9||∅|∅|2026-12-22 00:00:00|∅|0|∅|running"),
                               QStringLiteral("added X9")};
        }
    }
    void eachChangeWritesItsHistory()
    {
        QFETCH(bool, book);
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        TestDesk desk;
        insertRecords(desk, book);
        const QString path = book ? desk.bookPath() : desk.cdPath();
        // The records inserted by the fixture are records added, with their loans.
        desk.exec(path, QStringLiteral("DELETE FROM borvik_added"));
        // The starting point of every case: X1 has no loan and so no line. Lines come as loans
        // first, then records deleted, then records added.
        QCOMPARE(desk.history(path), (QStringList{kX2Running, kX3Running}));

        desk.exec(path, onTable(sql, tableOf(book)));
        QCOMPARE(desk.history(path), expected);
        // The time a change was saved, in the stored form.
        for (const QVariantList& row :
             desk.select(path, QStringLiteral("SELECT returned_at FROM borvik_loans WHERE returned_at IS NOT NULL "
                                              "UNION ALL SELECT deleted_at FROM borvik_deleted UNION ALL SELECT "
                                              "added_at FROM borvik_added")))
            QVERIFY2(QDateTime::fromString(row.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
                     qPrintable(row.value(0).toString()));
    }

    // The values are read through quote() and typeof(), which tell '' from NULL and a number from
    // its digits as text; read as plain strings they could look alike.
    void deletedRecordIsKeptExactly()
    {
        // Null, the empty text and a value the table's column made a number stay as they were.
        TestDesk desk;
        desk.insertCd({QStringLiteral("X1"), QStringLiteral(""), QStringLiteral(""), {}, {}, {}, {}, {}});
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE 光盘管理 SET 归还日期 = 20261231 WHERE 光盘编号 = 'X1'"));
        // SQLite clears a table in one go for a DELETE without WHERE only if the table has no
        // triggers; here the trigger runs for each row.
        desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM 光盘管理"));
        QCOMPARE(
            desk.select(desk.cdPath(), QStringLiteral("SELECT quote(光盘名称), quote(借用人会员号), quote(借用人姓名), "
                                                      "typeof(归还日期) FROM borvik_deleted")),
            (QList<QVariantList>{
                {QStringLiteral("''"), QStringLiteral("''"), QStringLiteral("NULL"), QStringLiteral("integer")}}));
    }

    void theShellIsRecorded()
    {
        // The stock sqlite3 shell writes the files, its return recorded by the file's triggers.
        const QString shell = sqliteShell();
        // Without the shell the test fails instead of being skipped, so an incomplete setup does
        // not go unnoticed.
        QVERIFY2(!shell.isEmpty(), "sqlite3 is installed by scripts/setup");
        TestDesk desk;
        insertRecords(desk, false);
        QProcess process;
        // The statement is passed as one argument of its own, with no command line to parse, so
        // its quotes and spaces need no escaping.
        process.start(shell, {desk.cdPath(), onTable(kReturn, store::cdTable())});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        // The error output is checked beside the exit code, so that a warning printed by the shell
        // fails the test too.
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(desk.history(desk.cdPath()).first(),
                 QStringLiteral("X2|M2|李四||2026-12-01 00:00:00|2026-12-15 00:00:00|0|∅|returned 是"));
    }

    void killedWriterLeavesChangeAndHistoryOrNeither_data()
    {
        QTest::addColumn<QString>("sql");
        // Three shapes of change: the return closes a loan, the lending opens one, and the delete
        // closes one and also keeps the record.
        QTest::newRow("return") << kReturn;
        QTest::newRow("lending") << QStringLiteral(
            "UPDATE {T} SET 借用人会员号 = 'M9', 借用人姓名 = '王五', 借用日期 = "
            "'2026-12-22 00:00:00' WHERE {N} = 'X1'");
        QTest::newRow("delete") << QStringLiteral("DELETE FROM {T} WHERE {N} = 'X3'");
    }

    void killedWriterLeavesChangeAndHistoryOrNeither()
    {
        // The shell is killed just before each of the calls that change the file or its journal,
        // the last of them the one that ends the save: what the file holds afterwards is the
        // record and its history both as before, or both as after.
        QFETCH(QString, sql);
        const QString shell = sqliteShell();
        QVERIFY(!shell.isEmpty());
        TestDesk desk;
        insertRecords(desk, false);
        const QString path = desk.cdPath();
        // Each run starts from a copy of this file, so the runs differ in nothing but the call
        // they are killed at.
        const QString pristine = desk.directory() + QStringLiteral("/pristine.mdb");
        QVERIFY(QFile::copy(path, pristine));
        // The records and their history are read as a pair and compared as a pair: a new record
        // beside an old history equals neither the state before nor the one after.
        const auto state = [&] { return std::make_pair(desk.cdRows(), desk.history(path)); };
        const auto before = state();
        // A write to another file after the save, so that the shell is also killed right after it.
        const QString after = desk.directory() + QStringLiteral("/after.db");
        // The second file is written in a transaction of its own, after the change to the first
        // has been committed.
        const QString statement = onTable(sql, store::cdTable()) +
                                  QStringLiteral("; ATTACH '%1' AS later; CREATE TABLE later.t (x)").arg(after);

        // Both files go first: QFile::copy does not overwrite, and a table left in the second file
        // would make CREATE TABLE fail. The number of the call to be killed at and the file for
        // the count reach the shell through its environment.
        const auto run = [&](int killAt) {
            QFile::remove(path);
            QFile::remove(after);
            QVERIFY(QFile::copy(pristine, path));
            QProcess process;
            process.setProcessEnvironment(
                faultEnvironment({{QStringLiteral("BORVIK_KILL_AT"), QString::number(killAt)},
                                  {QStringLiteral("BORVIK_KILL_COUNT"), desk.directory() + QStringLiteral("/count")}}));
            process.start(shell, {path, statement});
            QVERIFY(process.waitForFinished());
        };
        // With 0 the shell runs to its end. This run gives the state after the change and the
        // number of calls the loop below goes through.
        run(0);
        const auto saved = state();
        // If the statement changed nothing, both states would be the same and every kill would
        // seem to pass.
        QVERIFY(saved != before);
        QFile count(desk.directory() + QStringLiteral("/count"));
        QVERIFY(count.open(QIODevice::ReadOnly));
        const int steps = count.readAll().trimmed().toInt();
        // A count that cannot be read as a number comes out as 0 and is caught here; otherwise the
        // loop would run no step and test nothing.
        QVERIFY(steps > 2);
        int sawBefore = 0;
        int sawAfter = 0;
        for (int killAt = 1; killAt <= steps; ++killAt) {
            // Reading the state after each kill matters for the next run as well: a journal still
            // lying there would belong to a file that is about to be replaced.
            run(killAt);
            // Read as the next program reads it: a journal left behind is played back first.
            const auto now = state();
            QVERIFY2(
                now == before || now == saved,
                qPrintable(QStringLiteral("killed at %1 of %2:\n").arg(killAt).arg(steps) + now.second.join(u'\n')));
            (now == before ? sawBefore : sawAfter)++;
            // Matching rows do not show that the indexes agree with the table; the check answers
            // with the single row "ok" when they do.
            QCOMPARE(desk.select(path, QStringLiteral("PRAGMA integrity_check")).value(0).value(0).toString(),
                     QStringLiteral("ok"));
        }
        // Kills that all fell on one side of the commit would show nothing about it, so each side
        // must have been seen at least once.
        QVERIFY2(sawBefore > 0 && sawAfter > 0,
                 qPrintable(QStringLiteral("%1 before, %2 after").arg(sawBefore).arg(sawAfter)));
    }

    void fileMadeBeforeGetsItsHistoryOnce()
    {
        TestDesk desk;
        for (const auto* table : store::databaseTables()) {
            const QString path = QDir(desk.directory()).filePath(table->fileName);
            makeFileOfBefore(path, *table);
            // Confirms that the file really starts at version 0, so that the upgrade below has
            // work to do.
            QCOMPARE(store::schemaVersion(*store::Connection::open(path)), 0);
        }
        // Running loans as they stood: an empty member number is lent, values keep their types.
        desk.insertCd({QStringLiteral("C1"),
                       QStringLiteral("天鹅湖"),
                       QStringLiteral(""),
                       {},
                       QStringLiteral("2026-12-01 00:00:00"),
                       QStringLiteral(""),
                       {},
                       QStringLiteral("是")});
        desk.insertCd(QStringLiteral("C2"), QStringLiteral("卡门"));
        desk.insertBook({QStringLiteral("B1"),
                         QStringLiteral("红楼梦"),
                         QStringLiteral("M1"),
                         QStringLiteral("张三"),
                         QStringLiteral("2026/12/1"),
                         QStringLiteral("2026-12-08 00:00:00"),
                         {},
                         {}});

        // Each file is upgraded on its own, with its own table: the versions and histories of the
        // two are separate.
        for (const auto* table : store::databaseTables())
            store::upgradeFile(*store::Connection::open(QDir(desk.directory()).filePath(table->fileName)), *table);
        // The records there before were not added.
        QCOMPARE(desk.history(desk.cdPath()), QStringList{QStringLiteral("C1||∅||2026-12-01 00:00:00|∅|0|∅|running")});
        // The lending date is taken over in the form it was stored in, 2026/12/1, and not
        // rewritten.
        QCOMPARE(desk.history(desk.bookPath()),
                 QStringList{QStringLiteral("B1|M1|张三|∅|2026/12/1|2026-12-08 00:00:00|0|∅|running")});
        // typeof() gives "null" for Null, so "text" proves that the empty member number and the
        // empty contact stayed texts. The single row also shows that C2, not lent, got no loan.
        QCOMPARE(desk.select(desk.cdPath(), QStringLiteral("SELECT typeof(member_number), typeof(contact) FROM "
                                                           "borvik_loans")),
                 (QList<QVariantList>{{QStringLiteral("text"), QStringLiteral("text")}}));
        QCOMPARE(desk.cdRows().size(), 2);
        QCOMPARE(store::schemaVersion(*store::Connection::open(desk.cdPath())), store::currentSchemaVersion());
        // The start of the history is noted once, by the upgrade.
        QCOMPARE(desk.select(desk.cdPath(), QStringLiteral("SELECT count(*) FROM borvik_meta WHERE name = "
                                                           "'history_began'"))
                     .value(0)
                     .value(0)
                     .toString(),
                 QStringLiteral("1"));

        // A second start writes nothing; from then on, the file records.
        QFile file(desk.cdPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray upgraded = file.readAll();
        file.close();
        store::upgradeFile(*store::Connection::open(desk.cdPath()), store::cdTable());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // SQLite raises a change counter in the file's header when it commits a write, so equal
        // bytes show that not even the same values were written again.
        QCOMPARE(file.readAll(), upgraded);
        // Only the member number is cleared, from the empty text to Null. That alone is the
        // return, and it closes the loan the upgrade took over.
        desk.exec(desk.cdPath(),
                  onTable(QStringLiteral("UPDATE {T} SET 借用人会员号 = NULL WHERE {N} = 'C1'"), store::cdTable()));
        QCOMPARE(desk.history(desk.cdPath()),
                 QStringList{QStringLiteral("C1||∅||2026-12-01 00:00:00|∅|0|∅|returned 是")});
    }

    void fileThatCannotBeWrittenIsRefusedAsItWas()
    {
        TestDesk desk;
        makeFileOfBefore(desk.cdPath(), store::cdTable());
        // The record is lent, so an upgrade would have a loan to write besides the new tables.
        desk.insertCd({QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"), {}, {}, {}, {}, {}});
        QFile file(desk.cdPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        // Switched on after the fixture has written its record and before the connection under
        // test is opened; cleanup() switches it off even if a check below ends the test early.
        store::Connection::setReadOnly(true);
        try {
            store::upgradeFile(*store::Connection::open(desk.cdPath()), store::cdTable());
            QFAIL("a file made before was upgraded read-only");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::ReadOnly);
            // The message has to name the file, say that it is read-only (只读) and say that the
            // lending history (借阅历史) is what it lacks.
            QVERIFY2(error.description().contains(desk.cdPath()) &&
                         error.description().contains(QStringLiteral("只读")) &&
                         error.description().contains(QStringLiteral("借阅历史")),
                     qPrintable(error.description()));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The refusal must come before anything is written: a half-upgraded file would differ
        // here.
        QCOMPARE(file.readAll(), before);
        // A current file is only read: read-only, it is fine.
        store::upgradeFile(*store::Connection::open(desk.bookPath()), store::bookTable());
    }
};

BORVIK_TEST(HistoryCheck)
#include "historycheck.moc"
