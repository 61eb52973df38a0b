// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/datacontrol.h"
#include "support/testdesk.h"

#include <QTest>

using store::DataControl;
using store::Query;

namespace {

// Reads a CD table of a few hundred records through data controls and compares what they give with
// the rows the desk lists from the same file. fillWithGaps makes the table and returns the
// expected numbers, and wholeCdTable opens a control on all of it; the tests then move, count,
// edit or delete and compare again. Of rowids 1 to 600, 85 are multiples of 7 and 134 lie in 200
// to 333, 19 of them both, so 400 records are left.
constexpr int kRecords = 600;

// kRecords CDs "C000"... in one statement, then gaps: every seventh gone and a run in the middle.
QStringList fillWithGaps(TestDesk& desk)
{
    // arg() fills only the lowest marker, %1, so the %03 of printf stays as it is; a second arg()
    // would replace it.
    desk.exec(desk.cdPath(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE "
                                            "i < %1) INSERT INTO \"光盘管理\" (\"光盘编号\", \"光盘名称\") "
                                            "SELECT printf('C%03d', i), 'n' || i FROM n")
                                 .arg(kRecords - 1));
    // In a table that was empty, rowid is i + 1: C006 is the first to go, and C198 is followed by
    // C333.
    desk.exec(desk.cdPath(),
              QStringLiteral("DELETE FROM \"光盘管理\" WHERE rowid % 7 = 0 OR rowid BETWEEN 200 AND 333"));
    QStringList numbers;
    for (const QVariantList& row : desk.cdRows())
        numbers << row[0].toString();
    return numbers;
}

// The caller owns the control, which stands on the first record: the tests read on from here
// without a moveFirst().
std::unique_ptr<DataControl> wholeCdTable(TestDesk& desk)
{
    auto control = std::make_unique<DataControl>(QStringLiteral("Data1"));
    control->setDatabaseName(desk.cdPath());
    control->setRecordSource(Query::wholeTable(store::cdTable()));
    control->refresh();
    return control;
}

} // namespace

// A result in the table's order is read as far as it is used; it must still hold every record
// of its refresh, in order, whichever way it is reached.
class LongResultCheck : public QObject {
    Q_OBJECT

private slots:
    void everyRecordInOrderWhicheverWayReached()
    {
        TestDesk desk;
        const QStringList expected = fillWithGaps(desk);
        // Keeps the rest from passing on a short list, and the fixed row numbers below within it.
        QVERIFY(expected.size() > 300);

        auto moved = wholeCdTable(desk);
        QStringList numbers;
        for (; !moved->eof(); moved->moveNext())
            numbers << moved->field(0).toString();
        QCOMPARE(numbers, expected);
        QCOMPARE(moved->recordCount(), expected.size());

        // Counted first, then last, then read anywhere by a view.
        auto counted = wholeCdTable(desk);
        // Asked before any move, so the count cannot rest on records already passed.
        QCOMPARE(counted->recordCount(), expected.size());
        auto last = wholeCdTable(desk);
        last->moveLast();
        QCOMPARE(last->field(0).toString(), expected.last());
        QCOMPARE(last->currentIndex(), expected.size() - 1);
        last->movePrevious();
        QCOMPARE(last->field(0).toString(), expected[expected.size() - 2]);
        auto viewed = wholeCdTable(desk);
        // Starts at the end, then jumps both ways, with 64 before 63 to step back by a single row.
        for (int row : {int(expected.size()) - 1, 250, 0, 64, 63, 320})
            QCOMPARE(viewed->displayText(row, 0), expected[row]);
        // One row past the last gives empty text.
        QCOMPARE(viewed->displayText(expected.size(), 0), QString());
    }

    void holdsTheRecordsOfItsRefresh()
    {
        TestDesk desk;
        const QStringList expected = fillWithGaps(desk);
        auto control = wholeCdTable(desk);
        // Saved through another control before this one reaches them: a record added after the
        // refresh is not in the result; a change is seen when the record is read.
        auto other = wholeCdTable(desk);
        other->addNew();
        other->setField(0, QStringLiteral("later"));
        other->update();
        // Has to land on expected.last() and not on "later", or the name checked through the first
        // control would not be "changed".
        other->moveLast();
        other->edit();
        other->setField(store::kCdName, QStringLiteral("changed"));
        other->update();
        control->moveLast();
        QCOMPARE(control->field(0).toString(), expected.last());
        QCOMPARE(control->field(store::kCdName).toString(), QStringLiteral("changed"));
        QCOMPARE(control->recordCount(), expected.size());
        control->refresh();
        QCOMPARE(control->recordCount(), expected.size() + 1);
    }

    void deleteFarIntoTheResult()
    {
        TestDesk desk;
        QStringList expected = fillWithGaps(desk);
        auto control = wholeCdTable(desk);
        for (int i = 0; i < 300; ++i)
            control->moveNext();
        QCOMPARE(control->field(0).toString(), expected[300]);
        control->deleteCurrent();
        expected.removeAt(300);
        QCOMPARE(control->recordCount(), expected.size());
        // The deleted record keeps its place until the move: the next one, once at 301, is now
        // expected[300] and must not be skipped.
        control->moveNext();
        QCOMPARE(control->field(0).toString(), expected[300]);
        control->movePrevious();
        QCOMPARE(control->field(0).toString(), expected[299]);
        QStringList rest;
        for (control->moveFirst(); !control->eof(); control->moveNext())
            rest << control->field(0).toString();
        QCOMPARE(rest, expected);
    }

    void conditionWithoutOrderReadsOnlyMatches()
    {
        TestDesk desk;
        fillWithGaps(desk);
        // Flags rowids 1, 6, 11 and so on where they are still there, 79 of the 400.
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE \"光盘管理\" SET \"是否超时\" = '是' WHERE rowid % 5 = 1"));
        QStringList expected;
        for (const QVariantList& row : desk.cdRows())
            if (row[store::cd::Overdue].toString() == store::kOverdueYes)
                expected << row[0].toString();
        DataControl overdue(QStringLiteral("Data2"));
        overdue.setDatabaseName(desk.cdPath());
        overdue.setRecordSource(Query::overdueCds());
        overdue.refresh();
        QStringList numbers;
        for (; !overdue.eof(); overdue.moveNext())
            numbers << overdue.field(0).toString();
        QCOMPARE(numbers, expected);
        QCOMPARE(overdue.recordCount(), expected.size());
    }
};

BORVIK_TEST(LongResultCheck)
#include "longresultcheck.moc"
