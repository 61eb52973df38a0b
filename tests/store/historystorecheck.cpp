// SPDX-License-Identifier: GPL-3.0-or-later
// What the report reads of the history and writes into the files: the lists in their order, a
// record put back and a return undone exactly as they were, closed loans removed while running
// ones stay, each write refused when what was shown has changed, and the year's figures.

#include "store/connection.h"
#include "store/error.h"
#include "store/history.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <sqlite3.h>

namespace {

const store::TableDescriptor& tableOf(bool book)
{
    return book ? store::bookTable() : store::cdTable();
}

// The path and the table are chosen by the same flag, so a statement made for one kind reaches the
// file that holds it.
QString pathOf(const TestDesk& desk, bool book)
{
    return book ? desk.bookPath() : desk.cdPath();
}

// A record of either table from its values by name: number, title, member, name, contact,
// lending and due date, flag.
QVariantList record(bool book, const QVariantList& byName)
{
    // Callers give the values in one fixed order, and columnIndex puts each where its table has
    // it. A list that is too short is filled with invalid variants: {"X1", "天鹅湖"} makes a record
    // that is not lent.
    const store::TableDescriptor& table = tableOf(book);
    const QStringList names{table.columns[0], table.columns[1], store::kMemberNumber, store::kMemberName,
                            store::kContact,  store::kLentOn,   store::kDueOn,        store::kOverdue};
    QVariantList row(8);
    for (int i = 0; i < 8; ++i)
        row[table.columnIndex(names[i])] = byName.value(i);
    return row;
}

void insert(TestDesk& desk, bool book, const QVariantList& byName)
{
    if (book)
        desk.insertBook(record(book, byName));
    else
        desk.insertCd(record(book, byName));
}

// Every value of the table exactly as stored, its type told (quote(): NULL, '' and 7 differ).
QStringList exactRows(const TestDesk& desk, bool book)
{
    // The columns are joined into one text by SQL. quote() is needed for that as well as for the
    // types: Null joined with || would make the whole line Null, while quote() turns it into the
    // word NULL. A line begins like 'X1'|''|NULL.
    QStringList quotes;
    for (const QString& column : tableOf(book).columns)
        quotes << QStringLiteral("quote(%1)").arg(store::quoted(column));
    QStringList lines;
    // Sorted by number, so the comparison does not depend on the order in which the rows lie in
    // the file.
    for (const QVariantList& row : desk.select(pathOf(desk, book), QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                                                       .arg(quotes.join(QLatin1String(" || '|' || ")),
                                                                            store::quoted(tableOf(book).name),
                                                                            store::quoted(tableOf(book).columns[0]))))
        lines << row.value(0).toString();
    return lines;
}

// Used to show that a refused write left no trace. SQLite counts each committed write in the
// file's header, so even a write of the same values would change the bytes.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The statement the desk's return amounts to: the loan's six cells become Null, while number and
// title stay. The arguments are put in together, so a percent sign in one of them is not taken for
// a place marker.
QString returnSql(bool book, const QString& number)
{
    return QStringLiteral(
               "UPDATE %1 SET 借用人会员号 = NULL, 借用人姓名 = NULL, 借用日期 = NULL, 借用人联系方式 = NULL, "
               "归还日期 = NULL, 是否超时 = NULL WHERE %2 = '%3'")
        .arg(store::quoted(tableOf(book).name), store::quoted(tableOf(book).columns[0]), number);
}

// The history store of the desk's files, read-write as the report window opens it.
std::unique_ptr<store::HistoryStore> open(const TestDesk& desk)
{
    // The caller owns the store, which works on both files of the desk. The tests keep changing
    // those files through the desk while it is open, as another program would.
    return std::make_unique<store::HistoryStore>(desk.cdPath(), desk.bookPath(),
                                                 store::HistoryStore::Access::ReadWrite);
}

// A loan of the history written as the desk's triggers write it, with the time of its return.
void addPastLoan(TestDesk& desk, bool book, const QString& number, const QString& title, const QString& member,
                 const QString& lentOn, const QString& returnedAt)
{
    // No record needs to exist for the loan. The day lent also serves as the due date, and an
    // empty return time is stored as Null, which makes the loan a running one. Contact and overdue
    // flag are left out, so such a loan ends in "returned ∅".
    desk.exec(pathOf(desk, book),
              QStringLiteral("INSERT INTO borvik_loans (number, title, member_number, member_name, lent_on, due_on, "
                             "returned_at) VALUES ('%1', '%2', '%3', '某人', '%4', '%4', %5)")
                  .arg(number, title, member, lentOn,
                       returnedAt.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(returnedAt)));
}

// The member stands beside the number because one item can have several loans: CD017/M1.
QStringList numbersOf(const std::vector<store::HistoryLoan>& loans)
{
    QStringList numbers;
    for (const store::HistoryLoan& loan : loans)
        numbers << loan.number + QLatin1Char('/') + loan.memberNumber;
    return numbers;
}

// Goes the two steps of the store: keys() picks and orders the loans, read() fetches those asked
// for. The order of the result is therefore the order of the keys; with no keys, read() is asked
// for none.
QStringList listed(store::HistoryStore& history, const store::HistorySelection& selection)
{
    const std::vector<store::HistoryKey> keys = history.keys(selection);
    return numbersOf(history.read(keys.data(), int(keys.size())));
}

} // namespace

// The tests of writes share one course: read what the window would show, change the file behind
// the store's back, then ask for the write with what was shown. A refusal has to be an Error of
// the right kind, name the file and leave its bytes alone.
class HistoryStoreCheck : public QObject {
    Q_OBJECT

private slots:
    // The loans are entered out of order and into both files (March, May, June, April), so neither
    // the order of entry nor one file after the other gives the expected list.
    void listsMostRecentLendingFirst()
    {
        TestDesk desk;
        addPastLoan(desk, false, QStringLiteral("CD017"), QStringLiteral("天鹅湖"), QStringLiteral("M1"),
                    QStringLiteral("2026-03-01 00:00:00"), QStringLiteral("2026-03-08 10:00:00"));
        addPastLoan(desk, true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M2"),
                    QStringLiteral("2026-05-01 00:00:00"), QStringLiteral("2026-05-09 10:00:00"));
        // Differs from CD017 in case alone and has no return time, so it is a running loan of
        // another number.
        addPastLoan(desk, false, QStringLiteral("cd017"), QStringLiteral("天鹅湖"), QStringLiteral("M2"),
                    QStringLiteral("2026-06-01 00:00:00"), QString());
        addPastLoan(desk, false, QStringLiteral("CD018"), QStringLiteral("卡门"), QStringLiteral("M1"),
                    QStringLiteral("2026-04-01 00:00:00"), QStringLiteral("2026-04-02 10:00:00"));
        auto history = open(desk);

        // A selection left at its defaults takes every loan of both files, the latest lending
        // first: June, May, April, March.
        store::HistorySelection every;
        QCOMPARE(listed(*history, every), (QStringList{QStringLiteral("cd017/M2"), QStringLiteral("B1/M2"),
                                                       QStringLiteral("CD018/M1"), QStringLiteral("CD017/M1")}));
        // Who had it: the item's loans; what a member borrowed.
        store::HistorySelection item;
        item.only = store::HistorySelection::Only::Item;
        item.number = QStringLiteral("CD017");
        // The number is matched exactly, so cd017 is left out.
        QCOMPARE(listed(*history, item), QStringList{QStringLiteral("CD017/M1")});
        // The kind belongs to the item: no book has the number CD017, and its loans as a CD must
        // not show up here.
        item.book = true;
        QCOMPARE(listed(*history, item), QStringList());
        store::HistorySelection member;
        member.only = store::HistorySelection::Only::Member;
        member.member = QStringLiteral("M1");
        // M1's two loans are of different CDs; the member's list has the same order as the full
        // one, April before March.
        QCOMPARE(listed(*history, member), (QStringList{QStringLiteral("CD018/M1"), QStringLiteral("CD017/M1")}));
        // Filtered as the other tabs are; ordered by a column, running loans last.
        store::HistorySelection text;
        text.text = QStringLiteral("卡门");
        QCOMPARE(listed(*history, text), QStringList{QStringLiteral("CD018/M1")});
        store::HistorySelection byReturn;
        // The latest return comes first: 9 May, 2 April, 8 March. The loan without a return time
        // follows them.
        byReturn.sortColumn = store::HistoryColumn::ReturnedAt;
        QCOMPARE(listed(*history, byReturn), (QStringList{QStringLiteral("B1/M2"), QStringLiteral("CD018/M1"),
                                                          QStringLiteral("CD017/M1"), QStringLiteral("cd017/M2")}));

        const std::vector<store::HistoryKey> keys = history->keys(every);
        // A count of 1 reads the first key alone, which is June's loan of cd017.
        const store::HistoryLoan running = history->read(keys.data(), 1).front();
        QVERIFY(running.running());
        QCOMPARE(running.lentOn.toDateTime(), QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
        // A loan removed since the list was read is no longer found.
        desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM borvik_loans"));
        // read() still gives an entry for a key whose loan is gone and marks it as not found, so
        // the entries keep matching the keys asked for.
        QVERIFY(!history->read(keys.data(), 1).front().found);
    }

    void restoreGivesBackExactlyWhatWasThere_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QVariantList>("values");
        for (const bool book : {false, true}) {
            const char* kind = book ? "book" : "CD";
            // Title and contact are empty texts while the rest is Null: a restore that mixed up
            // the two would show in the quoted rows.
            QTest::addRow("%s not lent, empty texts", kind)
                << book
                << QVariantList{QStringLiteral("X1"), QStringLiteral(""), {}, {}, QStringLiteral(""), {}, {}, {}};
            // Lent with a Null name, an empty contact and the overdue flag set, so the restore has
            // a loan to set running again as well as a record to put back.
            QTest::addRow("%s lent, overdue", kind) << book
                                                    << QVariantList{QStringLiteral("X1"),
                                                                    QStringLiteral("天鹅湖"),
                                                                    QStringLiteral("M1"),
                                                                    {},
                                                                    QStringLiteral(""),
                                                                    QStringLiteral("2026-12-01 00:00:00"),
                                                                    QStringLiteral("2026-12-08 12:00:00"),
                                                                    QStringLiteral("是")};
        }
    }

    void restoreGivesBackExactlyWhatWasThere()
    {
        QFETCH(bool, book);
        QFETCH(QVariantList, values);
        TestDesk desk;
        insert(desk, book, values);
        // A second record stays in the table, so the comparison also shows that the restore leaves
        // its neighbours alone.
        insert(desk, book, {QStringLiteral("X2"), QStringLiteral("卡门")});
        const QStringList before = exactRows(desk, book);
        const QString path = pathOf(desk, book);
        const QStringList historyBefore = desk.history(path);

        // X1 was inserted first and is taken to have rowid 1; the check of the deleted number
        // below confirms it.
        desk.exec(path, QStringLiteral("DELETE FROM %1 WHERE rowid = 1").arg(store::quoted(tableOf(book).name)));
        auto history = open(desk);
        // The empty text filters nothing, so the list holds each record deleted and not yet put
        // back.
        const std::vector<store::DeletedRecord> deleted = history->deleted(QString());
        QCOMPARE(int(deleted.size()), 1);
        QCOMPARE(deleted.front().number(), QStringLiteral("X1"));
        QCOMPARE(deleted.front().book, book);
        QVERIFY(!history->numberTaken(deleted.front()));
        // With the number free, the restore needs no leave to make a second record of that number,
        // hence false.
        history->restore(deleted.front(), false);

        // The record as it was; its running loan runs again; nothing counts as added or lent anew.
        QCOMPARE(exactRows(desk, book), before);
        QStringList expected = historyBefore;
        // The deletion stays in the history, and its line belongs before the additions. That is
        // the single difference expected: a second "added X1" or a new loan would mean that the
        // restore was recorded as ordinary work at the desk.
        expected.insert(expected.indexOf(QStringLiteral("added X1")), QStringLiteral("deleted X1"));
        QCOMPARE(desk.history(path), expected);
        // The restored record leaves the list but not the file: its row is kept and given the time
        // of the restore, which the next check reads.
        QVERIFY(history->deleted(QString()).empty());
        QVERIFY(
            !desk.select(path, QStringLiteral("SELECT restored_at FROM borvik_deleted")).value(0).value(0).isNull());
        // Returned at the desk now, the loan restored closes like any other.
        if (values.value(2).isValid()) {
            // The line can end in the flag 是 only if the restore gave the flag back to the record
            // and tied the record to its loan again.
            desk.exec(path, returnSql(book, QStringLiteral("X1")));
            QVERIFY(desk.history(path).first().endsWith(QStringLiteral("returned 是")));
        }
    }

    void restoreRefused_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("evenIfTaken");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("says");
        // The new record is x1 and the deleted one X1: for the restore, numbers that differ in
        // case alone are the same number. The table's name is filled in later, as the text serves
        // both tables.
        const QString sameNumber =
            QStringLiteral("INSERT INTO %1 VALUES ('x1', '新', NULL, NULL, NULL, NULL, NULL, NULL)");
        // A book is refused even when told to go ahead (evenIfTaken is true), whereas the CD below
        // is put back beside the other one once that has been agreed to.
        QTest::newRow("book whose number another book has")
            << true << sameNumber << true << false << QStringLiteral("已经有编号为“X1”的图书");
        QTest::newRow("CD whose number another CD has, not asked")
            << false << sameNumber << false << false << QStringLiteral("有了编号为“X1”的光盘");
        QTest::newRow("CD whose number another CD has, asked") << false << sameNumber << true << true << QString();
        // Marks the deleted record as restored, as a second window would have done; the number
        // itself is still free, so this alone is the reason to refuse.
        QTest::newRow("put back already") << false
                                          << QStringLiteral("UPDATE borvik_deleted SET restored_at = '2026-12-24 "
                                                            "10:00:00'")
                                          << true << false << QStringLiteral("已经恢复了");
    }

    void restoreRefused()
    {
        QFETCH(bool, book);
        QFETCH(QString, meanwhile);
        QFETCH(bool, evenIfTaken);
        QFETCH(bool, restored);
        QFETCH(QString, says);
        TestDesk desk;
        insert(desk, book, {QStringLiteral("X1"), QStringLiteral("天鹅湖")});
        const QString path = pathOf(desk, book);
        desk.exec(path, QStringLiteral("DELETE FROM %1").arg(store::quoted(tableOf(book).name)));
        auto history = open(desk);
        // Read before the change that follows, so it stands for a list on the screen that has
        // become out of date.
        const store::DeletedRecord shown = history->deleted(QString()).front();
        // Only the statements with a table name to fill in have a place marker; QString::arg would
        // warn about a text without one.
        desk.exec(path, meanwhile.contains(QLatin1String("%1")) ? meanwhile.arg(store::quoted(tableOf(book).name))
                                                                : meanwhile);
        // Taken after the change made meanwhile, so that any difference later comes from the
        // restore.
        const QByteArray before = bytesOf(path);
        try {
            history->restore(shown, evenIfTaken);
            // Reached when restore() did not throw, which is right only for the CD whose second
            // number was agreed to. Then x1 and X1 are both in the table, hence 2.
            QVERIFY2(restored, "restored");
            QCOMPARE(desk.select(path, QStringLiteral("SELECT count(*) FROM %1").arg(store::quoted(tableOf(book).name)))
                         .value(0)
                         .value(0)
                         .toString(),
                     QStringLiteral("2"));
        } catch (const store::Error& error) {
            QVERIFY2(!restored, qPrintable(error.description()));
            QCOMPARE(error.kind(), store::Error::Kind::Changed);
            // The message has to give the reason of the case, the path of the file and the
            // statement that X1 was not restored (没有恢复).
            QVERIFY2(error.description().contains(says) && error.description().contains(path) &&
                         error.description().contains(QStringLiteral("“X1”没有恢复")),
                     qPrintable(error.description()));
            QCOMPARE(bytesOf(path), before);
        }
    }

    void undoReturnGivesBackExactlyWhatWasThere_data()
    {
        QTest::addColumn<bool>("book");
        QTest::newRow("CD") << false;
        QTest::newRow("book") << true;
    }

    void undoReturnGivesBackExactlyWhatWasThere()
    {
        QFETCH(bool, book);
        TestDesk desk;
        // The name is Null, the contact empty and the flag set. The return wipes these from the
        // record, so the undo has to get them back from the history with that difference intact.
        insert(desk, book,
               {QStringLiteral("X1"),
                QStringLiteral("天鹅湖"),
                QStringLiteral("M1"),
                {},
                QStringLiteral(""),
                QStringLiteral("2026-12-01 00:00:00"),
                QStringLiteral("2026-12-08 12:00:00"),
                QStringLiteral("是")});
        insert(desk, book, {QStringLiteral("X2"), QStringLiteral("卡门")});
        const QString path = pathOf(desk, book);
        const QStringList before = exactRows(desk, book);
        desk.exec(path, returnSql(book, QStringLiteral("X1")));
        // A loan of long ago entered after it (a sample's past year): the return undone is the last.
        addPastLoan(desk, book, QStringLiteral("X1"), QStringLiteral("天鹅湖"), QStringLiteral("M0"),
                    QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2025-01-10 10:00:00"));
        auto history = open(desk);
        // M0's loan was entered last but returned in January 2025. The one return offered is the
        // latest by time, not by order of entry.
        std::vector<store::UndoableReturn> undoable = history->undoableReturns(QString(), 100);
        QCOMPARE(int(undoable.size()), 1);
        QCOMPARE(undoable.front().loan.number, QStringLiteral("X1"));
        QVERIFY(undoable.front().loan.returnedAt.isValid());

        // The undo is given the whole return as it was shown, which lets it be compared with what
        // the file holds now.
        history->undoReturn(undoable.front());
        QCOMPARE(exactRows(desk, book), before);
        // The same loan runs again and shows the undo; no loan is added.
        QCOMPARE(desk.history(path).first(),
                 QStringLiteral("X1|M1|∅||2026-12-01 00:00:00|2026-12-08 12:00:00|0|∅|running"));
        // The two loans are M1's and M0's; a new loan made by the undo would give 3.
        // count(undone_at) skips Null, so exactly one of them bears the mark of the undo.
        QCOMPARE(desk.select(path, QStringLiteral("SELECT count(*), count(undone_at) FROM borvik_loans")),
                 (QList<QVariantList>{{QStringLiteral("2"), QStringLiteral("1")}}));
        // With X1 lent again nothing is offered; M0's older return does not move up in its place.
        QVERIFY(history->undoableReturns(QString(), 100).empty());
    }

    void undoReturnRefusedWhenTheRecordChanged_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("lent again") << QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M7' WHERE 光盘编号 = 'X1'");
        // After this the record looks just as it did when the return was shown, with its loan
        // cells Null. The history alone tells that another loan has come in between.
        QTest::newRow("lent and returned again")
            << QStringLiteral("UPDATE 光盘管理 SET 借用人会员号 = 'M7' WHERE 光盘编号 = 'X1'; ") +
                   returnSql(false, QStringLiteral("X1"));
        // The title is no part of the loan, yet a changed title is enough to refuse.
        QTest::newRow("renamed") << QStringLiteral("UPDATE 光盘管理 SET 光盘名称 = '新' WHERE 光盘编号 = 'X1'");
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM 光盘管理");
        // The reverse case: the record is as it was shown, but the loan to be set running again is
        // gone.
        QTest::newRow("its history removed") << QStringLiteral("DELETE FROM borvik_loans");
    }

    void undoReturnRefusedWhenTheRecordChanged()
    {
        QFETCH(QString, meanwhile);
        TestDesk desk;
        // The flag is left out at the end of the list and so becomes Null.
        insert(desk, false,
               {QStringLiteral("X1"),
                QStringLiteral("天鹅湖"),
                QStringLiteral("M1"),
                QStringLiteral("张三"),
                {},
                QStringLiteral("2026-12-01 00:00:00"),
                QStringLiteral("2026-12-08 00:00:00")});
        desk.exec(desk.cdPath(), returnSql(false, QStringLiteral("X1")));
        auto history = open(desk);
        // Held across the change below, as a window left open would hold it.
        const store::UndoableReturn shown = history->undoableReturns(QString(), 100).front();
        desk.exec(desk.cdPath(), meanwhile);
        const QByteArray before = bytesOf(desk.cdPath());
        try {
            history->undoReturn(shown);
            QFAIL("undone");
        } catch (const store::Error& error) {
            // The same kind for all five cases: what was shown no longer holds, whether record or
            // history has changed.
            QCOMPARE(error.kind(), store::Error::Kind::Changed);
            QVERIFY2(error.description().contains(QStringLiteral("光盘“X1”的归还没有撤销")) &&
                         error.description().contains(desk.cdPath()),
                     qPrintable(error.description()));
        }
        // Record and history lie in the same file, so this one comparison covers both.
        QCOMPARE(bytesOf(desk.cdPath()), before);
    }

    void aLockedFileIsWaitedForThenRefusedWithNothingWritten()
    {
        TestDesk desk;
        insert(desk, true, {QStringLiteral("B1"), QStringLiteral("红楼梦")});
        desk.exec(desk.bookPath(), QStringLiteral("DELETE FROM 图书"));
        auto history = open(desk);
        const store::DeletedRecord shown = history->deleted(QString()).front();
        // The bytes are read before the lock is taken and again after it is released, so the
        // comparison does not depend on how the lock treats other readers.
        const QByteArray before = bytesOf(desk.bookPath());
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(desk.bookPath()).constData(), &other), SQLITE_OK);
        // An exclusive transaction keeps other connections from writing from the start, though
        // nothing is written in it.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QElapsedTimer waited;
        waited.start();
        try {
            history->restore(shown, false);
            QFAIL("restored while locked");
        } catch (const store::Error& error) {
            // Busy is told apart from Changed: what was shown still holds, so the same record can
            // be tried again, as is done at the end.
            QCOMPARE(error.kind(), store::Error::Kind::Busy);
            QVERIFY2(error.description().contains(QStringLiteral("图书“B1”没有恢复")) &&
                         error.description().contains(desk.bookPath()) &&
                         error.description().contains(QStringLiteral("锁定")),
                     qPrintable(error.description()));
        }
        // A restore that gave up at once would also end in Busy; the time shows that it kept
        // waiting for the file first. The timer was started after the lock was taken.
        QVERIFY(waited.elapsed() >= 2900);
        // Nothing was written under the lock, so rolling back does not change the bytes compared
        // next.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(bytesOf(desk.bookPath()), before);
        // Once the other program lets go, the same record is put back.
        history->restore(shown, false);
        // The refused attempt left neither a record nor a mark as restored, otherwise this would
        // be 2 or the restore would have thrown.
        QCOMPARE(desk.bookRows().size(), 1);
    }

    void purgeRemovesClosedLoansBeforeTheDayOnly()
    {
        TestDesk desk;
        // Running loans lent long ago, a record deleted while lent, and returns on either side of the day.
        insert(desk, false,
               {QStringLiteral("C1"),
                QStringLiteral("天鹅湖"),
                QStringLiteral("M1"),
                {},
                {},
                QStringLiteral("2020-01-01 00:00:00")});
        insert(desk, true,
               {QStringLiteral("B1"),
                QStringLiteral("红楼梦"),
                QStringLiteral("M1"),
                {},
                {},
                QStringLiteral("2020-01-01 00:00:00")});
        insert(desk, true,
               {QStringLiteral("B2"),
                QStringLiteral("水浒传"),
                QStringLiteral("M1"),
                {},
                {},
                QStringLiteral("2020-01-01 00:00:00")});
        // Closes B2's loan by the deletion of its record. Though lent in 2020, the loan is not
        // counted below: the day it was lent does not decide.
        desk.exec(desk.bookPath(), QStringLiteral("DELETE FROM 图书 WHERE 图书编号 = 'B2'"));
        addPastLoan(desk, false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("M2"),
                    QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2025-12-31 23:59:59"));
        addPastLoan(desk, false, QStringLiteral("C2"), QStringLiteral("卡门"), QStringLiteral("M2"),
                    QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2026-01-01 00:00:00"));
        addPastLoan(desk, true, QStringLiteral("B3"), QStringLiteral("西游记"), QStringLiteral("M2"),
                    QStringLiteral("2024-01-01 00:00:00"), QStringLiteral("2024-02-01 00:00:00"));
        auto history = open(desk);
        // The day itself is excluded: C2's return at 23:59:59 on 31 December counts, the one at
        // midnight on 1 January does not. With B3 that makes one CD loan and one book loan.
        const store::PurgeCount told = history->purgeable(QDate(2026, 1, 1));
        QCOMPARE(told.cds, 1);
        QCOMPARE(told.books, 1);

        // A return at the desk since the count was said (before the day: a loan returned long ago
        // entered by hand) makes the purge refuse.
        addPastLoan(desk, true, QStringLiteral("B4"), QStringLiteral("三国"), QStringLiteral("M2"),
                    QStringLiteral("2024-01-01 00:00:00"), QStringLiteral("2024-02-01 00:00:00"));
        const QByteArray cdBefore = bytesOf(desk.cdPath());
        try {
            // The purge is handed the count the user was told, so that it removes no more than was
            // agreed to.
            history->purge(QDate(2026, 1, 1), told);
            QFAIL("purged");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::Changed);
            // The message tells both totals: 1 + 1 when it was said, 1 + 2 with B4.
            QVERIFY2(error.description().contains(QStringLiteral("从 2 条变成了 3 条")),
                     qPrintable(error.description()));
        }
        // The CD count still held and only the books' had changed. Even so the CD file must be
        // untouched: the purge covers both files or neither.
        QCOMPARE(bytesOf(desk.cdPath()), cdBefore);

        // The count is taken anew as the argument, before purge() runs, so it matches what the
        // files hold.
        history->purge(QDate(2026, 1, 1), history->purgeable(QDate(2026, 1, 1)));
        // C1 stays because it is running, and C2 keeps the loan returned on the day itself. The
        // record of C1 being added is no loan and is not purged.
        QCOMPARE(desk.history(desk.cdPath()),
                 (QStringList{QStringLiteral("C1|M1|∅|∅|2020-01-01 00:00:00|∅|0|∅|running"),
                              QStringLiteral("C2|M2|某人|∅|2025-01-01 00:00:00|2025-01-01 00:00:00|0|∅|returned ∅"),
                              QStringLiteral("added C1")}));
        // B3 and B4 are gone. The loan closed by B2's deletion and the deleted record itself
        // remain.
        QCOMPARE(desk.history(desk.bookPath()),
                 (QStringList{QStringLiteral("B1|M1|∅|∅|2020-01-01 00:00:00|∅|0|∅|running"),
                              QStringLiteral("B2|M1|∅|∅|2020-01-01 00:00:00|∅|0|∅|deleted"),
                              QStringLiteral("deleted B2"), QStringLiteral("added B1"), QStringLiteral("added B2")}));
        QCOMPARE(history->purgeable(QDate(2026, 1, 1)).total(), 0);
    }

    void figuresOfTheYear()
    {
        TestDesk desk;
        insert(desk, false, {QStringLiteral("C1"), QStringLiteral("天鹅湖")});
        insert(desk, false, {QStringLiteral("C2"), QStringLiteral("卡门")});
        insert(desk, true, {QStringLiteral("B1"), QStringLiteral("红楼梦")});
        // Makes C1 a CD whose arrival is not recorded, as for one that was there before the
        // history began.
        desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM borvik_added WHERE number = 'C1'"));
        // Lent at midnight and returned at 18:00 on the same day, so lending and return fall into
        // the same month and year.
        const auto lend = [&](bool book, const QString& number, const QString& title, const QString& member,
                              const QString& day) {
            addPastLoan(desk, book, number, title, member, day + QStringLiteral(" 00:00:00"),
                        day + QStringLiteral(" 18:00:00"));
        };
        // One day before the year: it must count in C1's loans over all time but in none of the
        // figures of 2026.
        lend(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"), QStringLiteral("2025-12-31"));
        lend(false, QStringLiteral("C1"), QStringLiteral("天鹅湖"), QStringLiteral("M1"), QStringLiteral("2026-01-05"));
        // Entered as c1; the figures count it as the same item as C1, unlike the list of one
        // item's loans.
        lend(false, QStringLiteral("c1"), QStringLiteral("天鹅湖"), QStringLiteral("M2"), QStringLiteral("2026-01-20"));
        lend(true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M1"), QStringLiteral("2026-01-09"));
        // The empty member number makes this a loan without a borrower: the loan is counted, a
        // member is not.
        lend(true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral(""), QStringLiteral("2026-12-01"));
        // A lending date stored in another form the program reads counts in its month.
        addPastLoan(desk, true, QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("M3"),
                    QStringLiteral("2026/12/2"), QStringLiteral("2026-12-03 00:00:00"));
        auto history = open(desk);

        // Any day of the last month will do: the twelve months ending with that of 25 December
        // 2026 run from January to December.
        const std::vector<store::MonthFigures> months = history->months(QDate(2026, 12, 25));
        QCOMPARE(int(months.size()), 12);
        QCOMPARE(months.front().month, QStringLiteral("2026-01"));
        QCOMPARE(months.back().month, QStringLiteral("2026-12"));
        QCOMPARE(months[0].cds, 2);
        QCOMPARE(months[0].books, 1);
        // M1 borrowed a CD and a book in January and counts once; with M2 that makes 2.
        QCOMPARE(months[0].members, 2);
        // The loans of 1 and 2 December, the second stored as 2026/12/2. The first has no member,
        // so M3 alone is counted.
        QCOMPARE(months[11].books, 2);
        QCOMPARE(months[11].members, 1);
        // June had no loans but still has its place in the list, with zeros.
        QCOMPARE(months[5].cds + months[5].books + months[5].members, 0);

        const QDate first(2026, 1, 1);
        const QDate last(2026, 12, 31);
        const std::vector<store::TitleFigures> most = history->mostLent(first, last, 20);
        // 红楼梦 has three loans in 2026 and 天鹅湖 two, its loan of 31 December 2025 being outside. 卡门
        // was not lent and is left out rather than listed with 0.
        QCOMPARE(int(most.size()), 2);
        QCOMPARE(most[0].title, QStringLiteral("红楼梦"));
        QCOMPARE(most[0].loans, 3);
        QCOMPARE(most[1].loans, 2);
        // M1, M2 and M3 over both files; the empty number is no borrower. In 2025 there was M1
        // alone.
        QCOMPARE(history->borrowers(first, last), 3);
        QCOMPARE(history->borrowers(QDate(2025, 1, 1), QDate(2025, 12, 31)), 1);

        QStringList items;
        history->forEachItem([&](const store::ItemFigures& item) {
            items << QStringLiteral("%1 %2 %3").arg(item.number).arg(item.loans).arg(item.cameOn.isValid() ? 1 : 0);
        });
        // Here the loans of all years count, so C1 has 3: two as C1 and one as c1. Items without
        // loans are included, and the last digit tells whether the day of arrival is known, which
        // it is not for C1.
        QCOMPARE(items, (QStringList{QStringLiteral("C1 3 0"), QStringLiteral("B1 3 1"), QStringLiteral("C2 0 1")}));
        qint64 total = 0;
        const std::vector<store::ItemFigures> weeding = history->notLentSince(QDate(2026, 6, 1), 10, &total);
        // C2 was never lent and comes first; C1 was last lent in January. B1 is left out because
        // of its loans in December.
        QCOMPARE(total, 2);
        QCOMPARE(weeding[0].number, QStringLiteral("C2"));
        QCOMPARE(weeding[1].number, QStringLiteral("C1"));
        // C1's last lending is the one entered as c1, so the date too is taken over both
        // spellings.
        QCOMPARE(weeding[1].lastLent.toDateTime(), QDateTime(QDate(2026, 1, 20), QTime(0, 0)));
    }

    void aFileMadeBeforeIsReadOnlyOnceItHasItsHistory()
    {
        // The CSV opens the files read-only: one without a history yet is named.
        TestDesk desk;
        // The desk's own file already has a history; it is replaced by one that has the CD table
        // and nothing else.
        QFile::remove(desk.cdPath());
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(desk.cdPath()).constData(), &db);
        sqlite3_exec(db, store::cdTable().createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        try {
            // Read-only, the store cannot give the file its history, and going on without one
            // would pass for a desk that never lent anything. It throws instead, before the object
            // exists.
            store::HistoryStore history(desk.cdPath(), desk.bookPath(), store::HistoryStore::Access::ReadOnly);
            QFAIL("opened");
        } catch (const store::Error& error) {
            QVERIFY2(error.description().contains(desk.cdPath()) &&
                         error.description().contains(QStringLiteral("还没有借阅历史")),
                     qPrintable(error.description()));
        }
        // The read-only switch is shared by the whole process, so it is set back before a store
        // that has to write is opened.
        store::Connection::setReadOnly(false);
        // Read-write (the window), it gets its history as at the desk's start.
        store::HistoryStore history(desk.cdPath(), desk.bookPath(), store::HistoryStore::Access::ReadWrite);
        // The file had no records, so its new history is empty. That the loans can be asked for at
        // all shows that the tables have been made.
        QVERIFY(history.keys({}).empty());
    }
};

BORVIK_TEST(HistoryStoreCheck)
#include "historystorecheck.moc"
