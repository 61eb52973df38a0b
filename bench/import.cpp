// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-import: reading the old files, writing and checking the new ones, and the whole program,
// on the fixtures of tests/data/legacy-access (Access 2000); the write and check also at 100,000
// records per table. No program that writes Access files is at hand (mdbtools' own writing
// cannot add a page to a table), so an old file of 100,000 records cannot be made: the figure
// for 100,000 is projected from the measured parts (see docs/performance.md).

#include "legacy/accesstable.h"
#include "legacy/importer.h"
#include "rows.h"
#include "store/paths.h"
#include "store/tables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <array>

namespace bench {

namespace {

constexpr int kProjectedRecords = 100000;

const std::array<const store::TableDescriptor*, 2> kTables = store::databaseTables();

QString fixture(const QString& fileName)
{
    return QStringLiteral(BORVIK_LEGACY_DATA "/access2000/") + fileName;
}

// The records of both fixture tables, read once.
const std::array<legacy::OldTable, 2>& fixtureTables()
{
    static const std::array<legacy::OldTable, 2> tables{
        legacy::readAccessTable(fixture(store::kCdFileName), store::cdTable(), legacy::kDefaultCharset),
        legacy::readAccessTable(fixture(store::kBookFileName), store::bookTable(), legacy::kDefaultCharset)};
    return tables;
}

int fixtureRecords()
{
    return fixtureTables()[0].records.size() + fixtureTables()[1].records.size();
}

// count records made of the fixture's records over and over.
legacy::RecordSet repeated(const legacy::RecordSet& records, int count)
{
    legacy::RecordSet result(records.columnCount());
    for (int i = 0; i < count; ++i) {
        const int from = i % records.size();
        for (int c = 0; c < records.columnCount(); ++c)
            result.addValue(records.value(from, c));
        result.endRecord(records.place(from));
    }
    return result;
}

double readBothInChildren()
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 2; ++i) {
        const QString path = fixture(kTables[size_t(i)]->fileName);
        benchmark::DoNotOptimize(legacy::readInChildProcess(path, *kTables[size_t(i)], legacy::kDefaultCharset));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Writes and checks both tables of count records each; seconds.
double writeAndCheckBoth(const std::array<legacy::RecordSet, 2>& records)
{
    QTemporaryDir folder;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 2; ++i) {
        const QString path = QDir(folder.path()).filePath(kTables[size_t(i)]->fileName);
        legacy::writeAndCheck(path, *kTables[size_t(i)], records[size_t(i)], fixture(kTables[size_t(i)]->fileName));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double wholeProgram()
{
    QTemporaryDir folder;
    for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
        if (!QFile::copy(fixture(name), QDir(folder.path()).filePath(name)))
            throw std::runtime_error("cannot copy the fixtures");
    }
    QElapsedTimer timer;
    timer.start();
    QProcess program;
    program.start(QStringLiteral(BORVIK_IMPORT_PROGRAM), {QStringLiteral("--from"), folder.path()});
    if (!program.waitForFinished(120000) || program.exitCode() != 0)
        throw std::runtime_error("borvik-import failed: " + program.readAllStandardError().toStdString());
    return double(timer.nsecsElapsed()) / 1e9;
}

void importRead(benchmark::State& state)
{
    guarded(state, [&] {
        for (auto _ : state)
            state.SetIterationTime(readBothInChildren());
    });
}

void importWrite(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const std::array<legacy::RecordSet, 2> made{repeated(fixtureTables()[0].records, records),
                                                    repeated(fixtureTables()[1].records, records)};
        for (auto _ : state)
            state.SetIterationTime(writeAndCheckBoth(made));
    });
}

void importWhole(benchmark::State& state)
{
    guarded(state, [&] {
        for (auto _ : state)
            state.SetIterationTime(wholeProgram());
    });
}

// The whole program at 100,000 records per table: its run on the fixtures, plus the reading of the
// records beyond them at the fixtures' rate per record, plus what writing and checking the
// records beyond them costs.
void importProjected(benchmark::State& state)
{
    guarded(state, [&] {
        const std::array<legacy::RecordSet, 2> small{fixtureTables()[0].records, fixtureTables()[1].records};
        const std::array<legacy::RecordSet, 2> large{repeated(fixtureTables()[0].records, kProjectedRecords),
                                                     repeated(fixtureTables()[1].records, kProjectedRecords)};
        const double beyond = 2.0 * kProjectedRecords - fixtureRecords();
        for (auto _ : state) {
            const double whole = wholeProgram();
            const double perRecord = readBothInChildren() / fixtureRecords();
            const double writing = writeAndCheckBoth(large) - writeAndCheckBoth(small);
            state.SetIterationTime(whole + perRecord * beyond + writing);
        }
    });
}

} // namespace

void registerImport()
{
    // Named by the records of the CD fixture (the book fixture has one fewer).
    const int fixtures = fixtureTables()[0].records.size();
    const auto manual = [](benchmark::internal::Benchmark* benchmark) {
        return benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
    };
    manual(benchmark::RegisterBenchmark(benchName("import-read", "ours", fixtures).c_str(), importRead));
    manual(benchmark::RegisterBenchmark(benchName("import-write", "ours", fixtures).c_str(), importWrite, fixtures));
    manual(benchmark::RegisterBenchmark(benchName("import-write", "ours", kProjectedRecords).c_str(), importWrite,
                                        kProjectedRecords));
    manual(benchmark::RegisterBenchmark(benchName("import-whole", "ours", fixtures).c_str(), importWhole));
    manual(
        benchmark::RegisterBenchmark(benchName("import-projected", "ours", kProjectedRecords).c_str(), importProjected))
        ->Repetitions(3);
}

} // namespace bench
