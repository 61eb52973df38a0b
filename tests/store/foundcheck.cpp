// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/connection.h"
#include "store/found.h"
#include "support/testdesk.h"

#include <QTest>
#include <sqlite3.h>

namespace {

// Every row of a statement on the connection, its columns joined; or the engine's error.
QStringList rowsOf(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length -1 makes SQLite read up to the terminating zero, and the temporary UTF-8 bytes
    // live until the call returns. A failed prepare leaves the statement null, so the early return
    // has nothing to finalize.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList cells;
        // The type is asked before the text, since sqlite3_column_text may convert the value and
        // leave its type undefined. Null gets a mark of its own so that it cannot pass for the
        // empty text.
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            cells << (sqlite3_column_type(statement, i) == SQLITE_NULL
                          ? QStringLiteral("∅")
                          : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
        rows << cells.join(u'|');
    }
    sqlite3_finalize(statement);
    return rows;
}

} // namespace

// The rowids the sweep found are read by SQL through the connection's table borvik_found: it
// must answer every question as a table holding those rowids does.
class FoundCheck : public QObject {
    Q_OBJECT

private slots:
    void answersAsATableOfTheRowidsDoes_data()
    {
        // Each condition is the tail of a SELECT run on both tables; the empty one reads every
        // row.
        QTest::addColumn<QString>("condition");
        QTest::newRow("all") << QString();
        QTest::newRow("one") << QStringLiteral("WHERE rowid = 7");
        QTest::newRow("one not there") << QStringLiteral("WHERE rowid = 8");
        // The rowid compares as a number: 7.0 and the text '7' both find 7, while 7.5 lies between
        // rowids and finds nothing.
        QTest::newRow("one as a real") << QStringLiteral("WHERE rowid = 7.0");
        QTest::newRow("between two") << QStringLiteral("WHERE rowid = 7.5");
        QTest::newRow("one as a text") << QStringLiteral("WHERE rowid = '7'");
        QTest::newRow("above") << QStringLiteral("WHERE rowid > 7");
        QTest::newRow("from") << QStringLiteral("WHERE rowid >= 7");
        QTest::newRow("below") << QStringLiteral("WHERE rowid < 30");
        QTest::newRow("up to") << QStringLiteral("WHERE rowid <= 30");
        QTest::newRow("range") << QStringLiteral("WHERE rowid > 2 AND rowid <= 31");
        QTest::newRow("range of reals") << QStringLiteral("WHERE rowid > 2.5 AND rowid < 30.5");
        QTest::newRow("range, fractions at rowids") << QStringLiteral("WHERE rowid >= 6.9 AND rowid <= 7.1");
        QTest::newRow("empty range") << QStringLiteral("WHERE rowid > 40 AND rowid < 3");
        // 'x' cannot become a number, and SQLite sorts numbers before texts: no rowid is above it,
        // every rowid is below it.
        QTest::newRow("above a text") << QStringLiteral("WHERE rowid > 'x'");
        QTest::newRow("below a text") << QStringLiteral("WHERE rowid < 'x'");
        QTest::newRow("against Null") << QStringLiteral("WHERE rowid > NULL");
        QTest::newRow("at the ends of the numbers")
            << QStringLiteral("WHERE rowid > -9223372036854775808 AND rowid < 9223372036854775807");
        QTest::newRow("beyond the ends of the numbers") << QStringLiteral("WHERE rowid > -1e30 AND rowid < 1e30");
        // Nothing exceeds the greatest 64-bit integer; turning "above" into "from the next one"
        // would overflow here.
        QTest::newRow("past the greatest") << QStringLiteral("WHERE rowid > 9223372036854775807");
        QTest::newRow("in a list") << QStringLiteral("WHERE rowid IN (1, 2, 3, 7, 31, 99)");
        QTest::newRow("descending") << QStringLiteral("WHERE rowid BETWEEN 2 AND 31 ORDER BY rowid DESC");
        QTest::newRow("a page of them") << QStringLiteral("WHERE rowid > 3 ORDER BY rowid LIMIT 3");
        QTest::newRow("the greatest") << QStringLiteral("ORDER BY rowid DESC LIMIT 1");
    }

    void answersAsATableOfTheRowidsDoes()
    {
        QFETCH(QString, condition);
        TestDesk desk;
        const auto connection = store::Connection::open(desk.cdPath());
        // Ascending and without duplicates, with a negative, a run (12 to 14) and wide gaps, so
        // that bounds fall on rowids as well as between them.
        const std::vector<qint64> rowids{-4, 1, 3, 7, 12, 13, 14, 30, 31, 1000};
        connection->found().assign(store::cdTable(), rowids);
        sqlite3* db = connection->handle();
        // An INTEGER PRIMARY KEY is the rowid itself, so SQLite's own table gives the expected
        // answer for both selected columns.
        QCOMPARE(sqlite3_exec(db, "CREATE TEMP TABLE plain (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        for (const qint64 rowid : rowids)
            QCOMPARE(sqlite3_exec(db, QByteArray("INSERT INTO plain VALUES (" + QByteArray::number(rowid) + ")"),
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);

        const QStringList expected = rowsOf(db, QStringLiteral("SELECT rowid, id FROM plain ") + condition);
        // A condition SQLite rejects could give the same error text for both tables and so pass
        // the comparison below.
        QVERIFY(!expected.value(0).startsWith(QStringLiteral("error")));
        QCOMPARE(rowsOf(db, QStringLiteral("SELECT rowid, id FROM borvik_found ") + condition), expected);
        // The sorting is cut off at " ORDER", as the totals are one row anyway. In "the greatest"
        // no space stands before ORDER, so it stays, without effect on that one row. An empty
        // range gives 0|∅|∅.
        QCOMPARE(rowsOf(db, QStringLiteral("SELECT count(*), min(rowid), max(rowid) FROM borvik_found ") +
                                condition.section(QStringLiteral(" ORDER"), 0, 0)),
                 rowsOf(db, QStringLiteral("SELECT count(*), min(rowid), max(rowid) FROM plain ") +
                                condition.section(QStringLiteral(" ORDER"), 0, 0)));
    }

    // A rowid of the table is found, one of another table or not found is not.
    void tellsWhatWasFound()
    {
        store::FoundRecords found;
        found.assign(store::cdTable(), {2, 5, 9});
        QVERIFY(found.contains(store::cdTable(), 5));
        QVERIFY(!found.contains(store::cdTable(), 6));
        // The set belongs to the table it was assigned with: the rowid 5 found among the CDs is
        // not found when asked of the books.
        QVERIFY(!found.contains(store::bookTable(), 5));
        found.clear();
        QVERIFY(!found.contains(store::cdTable(), 5));
        QCOMPARE(found.count(), 0);
    }
};

BORVIK_TEST(FoundCheck)
#include "foundcheck.moc"
