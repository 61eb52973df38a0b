// SPDX-License-Identifier: GPL-3.0-or-later
// Opening both lists: the refresh of the CD list and the book list and the rows their grids
// show, against SQLite reading those rows; and what opening them costs in memory.

#include "benchfiles.h"
#include "main/boundgrid.h"
#include "platform/twips.h"
#include "rows.h"
#include "store/datacontrol.h"

namespace bench {

namespace {

constexpr int kShownColumns = 8;
constexpr int kRowPixels = 18;    // the grids' row height
constexpr int kHeaderPixels = 24; // the header row and the frame

// The rows a grid of the given height (twips) has room for, the last one partly shown.
int shownRows(int heightTwips)
{
    return (platform::pixels(heightTwips) - kHeaderPixels + kRowPixels - 1) / kRowPixels;
}

// MSFlexGrid1 (7095 x 3495 twips) and MSFlexGrid3 (7695 x 2895) show this many rows.
const int kCdRows = shownRows(3495);
const int kBookRows = shownRows(2895);

// The two lists as the main window has them: Data1 under MSFlexGrid1, Data4 under MSFlexGrid3.
struct Lists {
    explicit Lists(const SizeFiles& files)
    {
        data1.setDatabaseName(files.pristineCd());
        data1.setRecordSource(store::Query::wholeTable(store::cdTable()));
        data4.setDatabaseName(files.pristineBook());
        data4.setRecordSource(store::Query::wholeTable(store::bookTable()));
        grid1.resize(platform::pixels(7095), platform::pixels(3495));
        grid1.setDataSource(&data1);
        grid1.setCols(9);
        grid3.resize(platform::pixels(7695), platform::pixels(2895));
        grid3.setDataSource(&data4);
        grid3.setCols(10);
    }

    // Refresh, then read what the grids show as a view does: the header row, the row count,
    // and every column of the rows on screen.
    void open()
    {
        data1.refresh();
        data4.refresh();
        const std::pair<BoundGrid*, int> grids[] = {{&grid1, kCdRows}, {&grid3, kBookRows}};
        for (const auto& [grid, shown] : grids) {
            QAbstractItemModel* model = grid->model();
            const int rows = std::min(model->rowCount(), shown);
            for (int column = 0; column < kShownColumns; ++column)
                benchmark::DoNotOptimize(model->headerData(column, Qt::Horizontal, Qt::DisplayRole));
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < kShownColumns; ++column)
                    benchmark::DoNotOptimize(model->data(model->index(row, column), Qt::DisplayRole));
        }
    }

    store::DataControl data1{QStringLiteral("Data1")};
    store::DataControl data4{QStringLiteral("Data4")};
    BoundGrid grid1;
    BoundGrid grid3;
};

void listsOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        Lists lists(filesFor(records));
        // The connections are open from start-up on.
        lists.open();
        for (auto _ : state)
            lists.open();
    });
}

void listsRaw(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        RawDatabase cd(files.indexFreeCd());
        RawDatabase book(files.indexFreeBook());
        const std::string cds =
            QStringLiteral("SELECT * FROM \"光盘管理\" ORDER BY rowid LIMIT %1").arg(kCdRows).toStdString();
        const std::string books =
            QStringLiteral("SELECT * FROM \"图书\" ORDER BY rowid LIMIT %1").arg(kBookRows).toStdString();
        for (auto _ : state) {
            stepAll(cd.statement(cds));
            stepAll(book.statement(books));
        }
    });
}

// Run alone in a process of its own: the growth of the resident set while both lists open and
// their rows are read. The grids and the controls exist before, as they do at start-up.
void memoryOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        Lists lists(filesFor(records));
        qint64 growth = 0;
        for (auto _ : state) {
            const qint64 before = residentBytes();
            lists.open();
            growth = residentBytes() - before;
        }
        state.counters["rss_growth_mb"] = double(growth) / (1024.0 * 1024.0);
    });
}

} // namespace

void registerLists(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        timed(benchmark::RegisterBenchmark(benchName("lists", "ours", records).c_str(), listsOurs, records), records);
        timed(benchmark::RegisterBenchmark(benchName("lists", "raw", records).c_str(), listsRaw, records), records);
        benchmark::RegisterBenchmark(benchName("memory", "ours", records).c_str(), memoryOurs, records)
            ->Iterations(1)
            ->Repetitions(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace bench
