// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "platform/twips.h"
#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/dates.h"
#include "store/transaction.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QScrollBar>
#include <QTest>
#include <sqlite3.h>

namespace {

constexpr int kRecords = 2000;

void fill(TestDesk& desk)
{
    desk.exec(desk.cdPath(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                            "i < %1) INSERT INTO \"光盘管理\" (\"光盘编号\", \"光盘名称\") "
                                            "SELECT printf('C%04d', i), 'n' || i FROM n")
                                 .arg(kRecords));
}

// The CD table under a grid, as the main window's list has it, refreshed.
struct CdList {
    explicit CdList(TestDesk& desk)
    {
        data.setDatabaseName(desk.cdPath());
        data.setRecordSource(store::Query::wholeTable(store::cdTable()));
        grid.resize(480, 240);
        grid.setDataSource(&data);
        grid.setCols(9);
        data.refresh();
    }
    store::DataControl data{QStringLiteral("Data1")};
    BoundGrid grid;
};

} // namespace

// A grid on a long table lists the rows it has room for at a refresh and more as it is
// scrolled, until every record is listed; what it reports of the result is always all of it.
class GridListCheck : public QObject {
    Q_OBJECT

private slots:
    void listsAsItScrollsAndCountsEverything()
    {
        TestDesk desk;
        fill(desk);
        CdList list(desk);
        store::DataControl& data = list.data;
        BoundGrid& grid = list.grid;

        QAbstractItemModel* model = grid.model();
        QVERIFY(model->rowCount() >= 240 / 18 - 1);
        QVERIFY(model->rowCount() < kRecords);
        QCOMPARE(grid.rows(), kRecords + 1);
        QCOMPARE(grid.textMatrix(1, 1), QStringLiteral("C0001"));
        QCOMPARE(grid.textMatrix(1500, 2), QStringLiteral("n1500"));

        // Shown and scrolled to the end again and again: every record comes into the list.
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        for (int i = 0; i < 30 && model->rowCount() < kRecords; ++i) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(model->rowCount(), kRecords);
        QVERIFY(!model->canFetchMore(QModelIndex()));
        QCOMPARE(model->index(kRecords - 1, 0).data().toString(), QStringLiteral("C%1").arg(kRecords));

        // A refresh after a change lists the first rows again, changed.
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE \"光盘管理\" SET \"光盘名称\" = 'first' WHERE rowid = 1"));
        data.refresh();
        QVERIFY(model->rowCount() < kRecords);
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("first"));
        QCOMPARE(grid.rows(), kRecords + 1);
    }

    // What a grid shows of a cell is made once and handed out again at each paint: it must follow
    // every change of what it shows.
    void shownTextsFollowEveryChange()
    {
        TestDesk desk;
        desk.insertCd({QStringLiteral("C1"),
                       QStringLiteral("春"),
                       QStringLiteral("M1"),
                       QStringLiteral("甲"),
                       QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                       {},
                       QDateTime(QDate(2026, 12, 8), QTime(0, 0)),
                       {}});
        desk.insertCd(QStringLiteral("C2"), QStringLiteral("夏"));
        desk.insertCd(QStringLiteral("C3"), QStringLiteral("秋"));
        CdList list(desk);
        store::DataControl& data = list.data;
        BoundGrid& grid = list.grid;
        QCOMPARE(grid.textMatrix(1, 4), QStringLiteral("甲"));
        QCOMPARE(grid.textMatrix(1, 5), QStringLiteral("2026/12/1"));
        QCOMPARE(grid.textMatrix(2, 2), QStringLiteral("夏"));

        // Saved by this program through another control: shown at once, before any refresh.
        store::DataControl other(QStringLiteral("Data3"));
        other.setDatabaseName(desk.cdPath());
        other.setRecordSource(store::Query::oneCd(QStringLiteral("C2")));
        other.refresh();
        other.edit();
        other.setField(store::cd::Name, QStringLiteral("盛夏"));
        other.update();
        QCOMPARE(grid.textMatrix(2, 2), QStringLiteral("盛夏"));
        QCOMPARE(grid.textMatrix(1, 4), QStringLiteral("甲"));

        // Changed by another program: shown at the next refresh, the records left alone too.
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE \"光盘管理\" SET \"借用人姓名\" = '乙' WHERE rowid = 1; "
                                                "DELETE FROM \"光盘管理\" WHERE rowid = 3"));
        data.refresh();
        QCOMPARE(grid.textMatrix(1, 4), QStringLiteral("乙"));
        QCOMPARE(grid.textMatrix(2, 2), QStringLiteral("盛夏"));
        QCOMPARE(grid.rows(), 3);

        // Another regional setting: a date is shown in its form, without a refresh.
        {
            const PinnedLocale english(QStringLiteral("en_US"));
            QCOMPARE(grid.textMatrix(1, 5), store::displayText(QDateTime(QDate(2026, 12, 1), QTime(0, 0))));
            QVERIFY(grid.textMatrix(1, 5) != QStringLiteral("2026/12/1"));
            data.refresh();
            QCOMPARE(grid.textMatrix(1, 5), store::displayText(QDateTime(QDate(2026, 12, 1), QTime(0, 0))));
        }
        QCOMPARE(grid.textMatrix(1, 5), QStringLiteral("2026/12/1"));
    }

    // A refresh shows the file as it is at that moment, however it was changed since the refresh
    // before, and whatever refreshes found it unchanged in between.
    void refreshSeesEveryChange_data()
    {
        QTest::addColumn<bool>("thisProgram"); // else another program
        QTest::addColumn<QString>("sql");
        QTest::newRow("another program changes a record")
            << false << QStringLiteral("UPDATE \"光盘管理\" SET \"光盘名称\" = 'm2' WHERE rowid = 2");
        QTest::newRow("another program changes two, in one transaction")
            << false
            << QStringLiteral("BEGIN; UPDATE \"光盘管理\" SET \"借用人姓名\" = '丙' WHERE rowid = 1; "
                              "UPDATE \"光盘管理\" SET \"光盘编号\" = 'C9' WHERE rowid = 3; COMMIT");
        QTest::newRow("another program deletes a record")
            << false << QStringLiteral("DELETE FROM \"光盘管理\" WHERE rowid = 2");
        QTest::newRow("another program adds a record")
            << false << QStringLiteral("INSERT INTO \"光盘管理\" (\"光盘编号\", \"光盘名称\") VALUES ('C4', 'n4')");
        QTest::newRow("this program, past every control")
            << true << QStringLiteral("UPDATE \"光盘管理\" SET \"光盘名称\" = 'm1' WHERE rowid = 1");
        QTest::newRow("this program deletes, past every control")
            << true << QStringLiteral("DELETE FROM \"光盘管理\" WHERE rowid = 2");
    }
    void refreshSeesEveryChange()
    {
        QFETCH(bool, thisProgram);
        QFETCH(QString, sql);
        TestDesk desk;
        for (int i = 1; i <= 3; ++i)
            desk.insertCd(QStringLiteral("C%1").arg(i), QStringLiteral("n%1").arg(i));
        CdList list(desk);
        const auto shows = [&](const QList<QVariantList>& rows) {
            QCOMPARE(list.grid.rows(), int(rows.size()) + 1);
            for (int row = 0; row < rows.size(); ++row)
                for (int column = 0; column < store::cdTable().columnCount(); ++column)
                    QCOMPARE(list.grid.textMatrix(row + 1, column + 1), rows[row][column].toString());
        };
        const QList<QVariantList> before = desk.cdRows();
        list.data.refresh();
        shows(before);
        list.data.refresh();

        if (thisProgram)
            QCOMPARE(
                sqlite3_exec(list.data.connection()->handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr),
                SQLITE_OK);
        else
            desk.exec(desk.cdPath(), sql);
        const QList<QVariantList> after = desk.cdRows();
        QVERIFY(after != before);
        list.data.refresh();
        shows(after);
        list.data.refresh();
        shows(after);
    }

    // A save of a transaction that is rolled back is not shown by a refresh after it.
    void refreshAfterARollbackShowsTheFileAsItIs()
    {
        TestDesk desk;
        desk.insertCd(QStringLiteral("C1"), QStringLiteral("n1"));
        CdList list(desk);
        {
            store::Transaction transaction(list.data);
            list.data.edit();
            list.data.setField(store::cd::Name, QStringLiteral("m1"));
            list.data.update();
            list.data.refresh();
            QCOMPARE(list.grid.textMatrix(1, 2), QStringLiteral("m1"));
            list.data.refresh();
        }
        list.data.refresh();
        QCOMPARE(list.grid.textMatrix(1, 2), QStringLiteral("n1"));
    }

    // A column the window sets no width for shows a date with a time of day whole, in the UI
    // font, at the scale factor of the run (the suite runs this again at other factors); the
    // widths the window sets stay as set.
    void defaultWidthHoldsADateWithATime_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::newRow("CD list, lending date") << "MSFlexGrid1" << 5;
        QTest::newRow("CD list, due date") << "MSFlexGrid1" << 7;
        QTest::newRow("book list, lending date") << "MSFlexGrid3" << 5;
        QTest::newRow("overdue CDs, lending date") << "MSFlexGrid2" << 4;
        QTest::newRow("overdue CDs, due date") << "MSFlexGrid2" << 6;
    }
    void defaultWidthHoldsADateWithATime()
    {
        QFETCH(QString, grid);
        QFETCH(int, col);
        TestDesk desk;
        const QDateTime lent(QDate(2026, 12, 19), QTime(18, 28, 38));
        desk.insertCd(
            {"CD1", "天鹅湖", "M1", "王小明", lent, "138", QDateTime(QDate(2026, 12, 20), QTime(20, 58, 48)), {}});
        desk.insertBook({"B1", "红楼梦", "M2", "刘洋", lent, lent.addDays(14), "否", "139"});
        auto window = desk.startMain();
        auto* list = window->findChild<BoundGrid*>(grid);
        QVERIFY(list);

        const QString text = list->textMatrix(1, col);
        QVERIFY2(text.contains(u':'), qPrintable(text)); // a date with its time
        const int needed = list->fontMetrics().horizontalAdvance(text);
        QVERIFY2(
            list->colWidth(col) > needed,
            qPrintable(QStringLiteral("%1 px for %2 px of \"%3\"").arg(list->colWidth(col)).arg(needed).arg(text)));
        // What the view itself asks for the cell, margins and grid line included.
        const QAbstractItemView* view = list;
        QVERIFY(list->colWidth(col) >= view->sizeHintForColumn(col - list->fixedCols()));
        if (grid == QLatin1String("MSFlexGrid1"))
            QCOMPARE(list->colWidth(4), platform::pixels(1100));
    }
};

BORVIK_TEST(GridListCheck)
#include "gridlistcheck.moc"
