// SPDX-License-Identifier: GPL-3.0-or-later
// One keystroke in either query panel: the panel's query, its count and the first record,
// against SQLite's own count and first row for the same name.

#include "benchfiles.h"
#include "rows.h"
#include "store/datacontrol.h"
#include "store/tables.h"

namespace bench {

namespace {

// What a panel reads of the first match: the number and the six loan columns.
void readFirst(store::DataControl& control)
{
    // With no match there is no first record to read, so the pass then times only the query and
    // its count.
    if (control.recordCount() == 0)
        return;
    // DoNotOptimize keeps the optimizer from dropping reads whose values go unused.
    for (int position : {0, 2, 3, 4, 5, 6, 7})
        benchmark::DoNotOptimize(control.field(position));
}

// Both sides of the CD row get their name through this call on the pristine file, so they search
// for the same text even though the raw side queries another file.
Probe cdProbe(const SizeFiles& files)
{
    return probeFor(files.pristineCd(), store::cdTable().name, store::kCdNumber, store::kCdName,
                    QStringLiteral("Jazz Night"));
}

Probe bookProbe(const SizeFiles& files)
{
    return probeFor(files.pristineBook(), store::bookTable().name, store::kBookNumber, store::kBookName,
                    QStringLiteral("The Hobbit"));
}

void cdSearchOurs(benchmark::State& state, int records)
{
    // The setup runs inside guarded as well, so an exception while opening files or finding the
    // probe skips this row and the run goes on.
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const Probe probe = cdProbe(files);
        store::DataControl data3(QStringLiteral("Data3"));
        data3.setDatabaseName(files.pristineCd());
        // The connection is open from start-up on.
        data3.setRecordSource(store::Query::oneCd(QString()));
        data3.refresh();
        for (auto _ : state) {
            // The source is set again on every pass, as a keystroke does, and must come before the
            // refresh that runs it.
            data3.setRecordSource(store::Query::cdNamePattern(probe.typedName));
            data3.refresh();
            readFirst(data3);
        }
        // Read after the loop, this is the last refresh's count. The raw side reports under the
        // same counter name, so the two can be compared.
        state.counters["found"] = data3.recordCount();
    });
}

void cdSearchRaw(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const Probe probe = cdProbe(files);
        RawDatabase db(files.indexFreeCd());
        // A name without wildcards is the same pattern in SQL's LIKE.
        const std::string pattern = probe.typedName.toStdString();
        int found = 0;
        for (auto _ : state) {
            sqlite3_stmt* count = db.statement("SELECT count(*) FROM \"光盘管理\" WHERE \"光盘名称\" LIKE ?1");
            bindText(count, 1, pattern);
            // A count(*) without GROUP BY gives exactly one row, holding 0 when nothing matches,
            // so a single step is enough.
            if (sqlite3_step(count) == SQLITE_ROW)
                found = sqlite3_column_int(count, 0);
            // That single step leaves the statement unfinished; the reset ends its read, and a
            // statement must be reset before it can be bound again.
            sqlite3_reset(count);
            // LIMIT applies after ORDER BY, so this yields the match whose 光盘编号 sorts first, not
            // the first one stored.
            sqlite3_stmt* first =
                db.statement("SELECT * FROM \"光盘管理\" WHERE \"光盘名称\" LIKE ?1 ORDER BY \"光盘编号\" LIMIT 1");
            bindText(first, 1, pattern);
            stepAll(first);
        }
        state.counters["found"] = found;
    });
}

void bookSearchOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const Probe probe = bookProbe(files);
        store::DataControl data5(QStringLiteral("Data5"));
        data5.setDatabaseName(files.pristineBook());
        data5.setRecordSource(store::Query::oneBook(QString()));
        data5.refresh();
        for (auto _ : state) {
            // Books are searched by bookName, where the CD panel uses a pattern.
            data5.setRecordSource(store::Query::bookName(probe.typedName));
            data5.refresh();
            readFirst(data5);
        }
        state.counters["found"] = data5.recordCount();
    });
}

void bookSearchRaw(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const Probe probe = bookProbe(files);
        RawDatabase db(files.indexFreeBook());
        const std::string name = probe.typedName.toStdString();
        int found = 0;
        // Equality letter case aside, as the panel finds names.
        for (auto _ : state) {
            // NOCASE folds only the letters A to Z: "the hobbit" finds "The Hobbit". With =
            // instead of LIKE, % and _ in a name are ordinary characters.
            sqlite3_stmt* count = db.statement("SELECT count(*) FROM \"图书\" WHERE \"图书名称\" = ?1 COLLATE NOCASE");
            bindText(count, 1, name);
            if (sqlite3_step(count) == SQLITE_ROW)
                found = sqlite3_column_int(count, 0);
            sqlite3_reset(count);
            sqlite3_stmt* first = db.statement(
                "SELECT * FROM \"图书\" WHERE \"图书名称\" = ?1 COLLATE NOCASE ORDER BY \"图书编号\" LIMIT 1");
            bindText(first, 1, name);
            stepAll(first);
        }
        state.counters["found"] = found;
    });
}

} // namespace

// Each size gets four rows, ours and raw next to each other. For 100000 records the first is named
// "cd-search/ours/100000" and timed gives it 7 repetitions; from 1000000 on it gives 5.
void registerSearches(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        timed(benchmark::RegisterBenchmark(benchName("cd-search", "ours", records).c_str(), cdSearchOurs, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("cd-search", "raw", records).c_str(), cdSearchRaw, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("book-search", "ours", records).c_str(), bookSearchOurs, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("book-search", "raw", records).c_str(), bookSearchRaw, records),
              records);
    }
}

} // namespace bench
