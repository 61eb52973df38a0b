// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <benchmark/benchmark.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Each row registers "row/ours/N" and, when it has one, "row/raw/N" for every size N: our
// path and the raw SQLite limit, on the same files in the same run.
void registerSweep(const std::vector<int>& sizes);
void registerSearches(const std::vector<int>& sizes);
void registerLendReturn(const std::vector<int>& sizes);
void registerLists(const std::vector<int>& sizes);
void registerStartup(const std::vector<int>& sizes);
// borvik-import on the old files of the test data, at their own size and projected to 100,000.
void registerImport();
void registerReport(const std::vector<int>& sizes);

// Runs body, turning any failure into a skipped benchmark with the failure's text.
void guarded(benchmark::State& state, const std::function<void()>& body);

// "row/side/records", the name the table groups the figures by.
std::string benchName(const char* row, const char* side, int records);

// The benchmark's settings: wall-clock time (files are written), in milliseconds.
benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* benchmark, int records);

} // namespace bench
