// SPDX-License-Identifier: GPL-3.0-or-later
// The overdue sweep of both tables: the load step's two passes on files as borvik-mkdb makes
// them (with the sweep's indexes) against one UPDATE per table on the same files without those
// indexes, as raw SQLite's plain figure; the first start also beside the UPDATEs on the same
// indexed files.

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

struct Setting {
    FileState state;
    bool cold;           // the files' pages dropped from the system's cache first
    bool history = true; // false: on the same files without the history (a first start only)
};

// Both passes through the load step's code, and the two views opened on what they found.
void sweepOurs(benchmark::State& state, int records, Setting setting)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        QWidget window;
        Ui::mainfrm ui;
        ui.setupUi(&window);
        for (auto _ : state) {
            state.PauseTiming();
            if (setting.history)
                restoreWorkFiles(files, setting.state);
            else
                restoreWorkFilesFrom(files, files.historyFreeDirectory());
            if (setting.cold)
                dropWorkFilesFromCache(files);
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
void sweepRaw(benchmark::State& state, int records, Setting setting, bool indexFree)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        for (auto _ : state) {
            state.PauseTiming();
            restoreWorkFiles(files, setting.state, indexFree);
            if (setting.cold)
                dropWorkFilesFromCache(files);
            state.ResumeTiming();
            rawSweep(files, files.workDirectory);
        }
        state.counters["flags"] = overdueFlags(files);
    });
}

} // namespace

void registerSweep(const std::vector<int>& sizes)
{
    struct Row {
        const char* name;
        Setting setting;
        bool besideIndexed; // raw SQLite on the indexed files too
    };
    const Row rows[] = {
        {"sweep", {FileState::Fresh, false}, true},
        {"sweep-next", {FileState::Swept, false}, false},
        {"sweep-next-cold", {FileState::Swept, true}, false},
        {"sweep-morning", {FileState::Morning, false}, false},
    };
    for (int records : sizes) {
        // Every iteration copies the files afresh: a fixed, small number of them.
        const int iterations = records >= 1000000 ? 1 : records >= 100000 ? 3 : 10;
        for (const Row& row : rows) {
            timed(benchmark::RegisterBenchmark(benchName(row.name, "ours", records).c_str(), sweepOurs, records,
                                               row.setting),
                  records)
                ->Iterations(iterations);
            timed(benchmark::RegisterBenchmark(benchName(row.name, "raw", records).c_str(), sweepRaw, records,
                                               row.setting, true),
                  records)
                ->Iterations(iterations);
            if (row.besideIndexed) {
                timed(benchmark::RegisterBenchmark(benchName(row.name, "rawindexed", records).c_str(), sweepRaw,
                                                   records, row.setting, false),
                      records)
                    ->Iterations(iterations);
                // The flags written without the history: its triggers never run for them.
                timed(benchmark::RegisterBenchmark(benchName(row.name, "nohistory", records).c_str(), sweepOurs,
                                                   records, Setting{row.setting.state, false, false}),
                      records)
                    ->Iterations(iterations);
            }
        }
    }
}

} // namespace bench
