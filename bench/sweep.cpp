// The overdue sweep of both tables: the load step's two passes against one UPDATE per table.

#include "benchfiles.h"
#include "main/overdue.h"
#include "rows.h"
#include "store/datacontrol.h"
#include "ui_mainfrm.h"

#include <QWidget>

namespace bench {

namespace {

// Flags as the sweep leaves them, to show that both sides did the same work.
double overdueFlags(const SizeFiles& files)
{
    double flagged = 0;
    RawDatabase cd(files.workCd());
    flagged += std::stod(cd.scalarText("SELECT count(*) FROM \"光盘管理\" WHERE \"是否超时\" = '是'"));
    RawDatabase book(files.workBook());
    flagged += std::stod(book.scalarText("SELECT count(*) FROM \"图书\" WHERE \"是否超时\" IS NOT NULL"));
    return flagged;
}

// Both passes through the load step's code, on files as borvik-mkdb made them (every lent record
// flagged afresh) or as a start-up left them (nothing to change).
void sweepOurs(benchmark::State& state, int records, bool swept)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        QWidget window;
        Ui::mainfrm ui;
        ui.setupUi(&window);
        for (auto _ : state) {
            state.PauseTiming();
            swept ? restoreSweptWorkFiles(files) : restoreWorkFiles(files);
            state.ResumeTiming();
            store::DataControl data2(QStringLiteral("Data2"));
            store::DataControl data6(QStringLiteral("Data6"));
            data2.setDatabaseName(files.workCd());
            data6.setDatabaseName(files.workBook());
            OverdueViews views(ui, data2, data6);
            views.sweep(files.today());
        }
        state.counters["flags"] = overdueFlags(files);
    });
}

// One bulk UPDATE per table, which writes every lent record whatever its flag holds.
void sweepRaw(benchmark::State& state, int records, bool swept)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        for (auto _ : state) {
            state.PauseTiming();
            swept ? restoreSweptWorkFiles(files) : restoreWorkFiles(files);
            state.ResumeTiming();
            rawSweep(files, files.workDirectory);
        }
        state.counters["flags"] = overdueFlags(files);
    });
}

} // namespace

void registerSweep(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        // Every iteration copies the files afresh: a fixed, small number of them.
        const int iterations = records >= 1000000 ? 1 : records >= 100000 ? 3 : 10;
        for (const bool swept : {false, true}) {
            const char* row = swept ? "sweep-next" : "sweep";
            timed(benchmark::RegisterBenchmark(benchName(row, "ours", records).c_str(), sweepOurs, records, swept),
                  records)
                ->Iterations(iterations);
            timed(benchmark::RegisterBenchmark(benchName(row, "raw", records).c_str(), sweepRaw, records, swept),
                  records)
                ->Iterations(iterations);
        }
    }
}

} // namespace bench
