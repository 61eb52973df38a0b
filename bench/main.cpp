// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-bench: our paths side by side with raw SQLite on the files of build-bench/data.

#include "benchfiles.h"
#include "rows.h"
#include "store/error.h"

#include <QApplication>
#include <QLocale>
#include <algorithm>
#include <stdexcept>

namespace bench {

void guarded(benchmark::State& state, const std::function<void()>& body)
{
    try {
        body();
    } catch (const store::Error& error) {
        state.SkipWithError(error.description().toStdString().c_str());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

std::string benchName(const char* row, const char* side, int records)
{
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(row), QLatin1String(side)).arg(records).toStdString();
}

benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* benchmark, int records)
{
    // The rows that take seconds at a million records run fewer times there.
    // The table prints the fastest repetition: the machine is shared, and what others run
    // beside a row only ever slows it.
    return benchmark->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(records >= 1000000 ? 5 : 7)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

} // namespace bench

int main(int argc, char** argv)
{
    // The windows are real but drawn nowhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    const std::vector<int> sizes = bench::availableSizes();
    if (sizes.empty()) {
        fprintf(stderr, "borvik-bench: no database files under %s (scripts/bench makes them)\n",
                qPrintable(bench::dataDirectory()));
        return 1;
    }
    std::vector<int> filled;
    for (int records : sizes)
        if (records > 0)
            filled.push_back(records);
    bench::registerSweep(filled);
    bench::registerSearches(filled);
    bench::registerLendReturn(filled);
    bench::registerLists(filled);
    bench::registerStartup(sizes);
    bench::registerImport();
    bench::registerReport(sizes);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
