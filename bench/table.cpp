// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-bench-table FILE.json...: one table from the JSON reports of borvik-bench, the median
// of each row's repetitions, ours beside the raw SQLite limit, their ratio and the goal.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>
#include <cmath>

namespace {

// One line of the printed table and the rule it is judged by. The key picks the benchmark's
// figures, and several rows may share a key to compare the same times of ours with different raw
// sides. The goal text is only printed, while the numbers beside it decide the verdict, so both
// have to change together.
struct Row {
    const char* key;
    const char* label;
    double ratioGoal; // 0: no ratio goal
    const char* goal;
    double limitMs = 0;     // 0: no limit on our own time
    double overEmptyMs = 0; // a goal of time above the row's own time on the empty files
    // Memory rows: the growth allowed per million records, and how many tables of the size's
    // records count. With tables 0 the allowance is a million records' for every million begun
    // in one table; otherwise it is judged per million records of that many tables, exactly, as
    // the start-up's goal counts it (a growth of 4 MB at a million records per table is 2 MB per
    // million), beyond what the row measures on the empty files (what a start-up costs whatever
    // the records).
    double memoryPerMillion = 16;
    int tables = 0;
    // The raw side the ratio is taken against ("raw": raw SQLite on files without the sweep's
    // indexes).
    const char* rawSide = "raw";
};

// Rows print in this order. The initialisers are positional, so a row that sets rawSide must also
// spell out the defaults before it (0, 0, 16, 0), and a field inserted in the middle of Row would
// shift the values here.
const Row kRows[] = {
    {"sweep", "overdue sweep, both tables, first start", 2.5, "<= 2.5x"},
    {"sweep", "  the same beside raw on the indexed files", 1.2, "<= 1.2x", 0, 0, 16, 0, "rawindexed"},
    {"sweep", "  the same beside ours without the history", 1.05, "<= 1.05x", 0, 0, 16, 0, "nohistory"},
    {"sweep-next", "overdue sweep, both tables, next start", 0.25, "<= 0.25x"},
    {"sweep-next-cold", "  the same, files not in the system cache", 0, "report"},
    {"sweep-morning", "overdue sweep, 1% of the loans to flag", 1.1, "<= 1.1x"},
    {"cd-search", "CD pattern search, one keystroke", 1.2, "<= 1.2x"},
    {"book-search", "book name search, one keystroke", 1.2, "<= 1.2x"},
    {"cd-lend-return", "lend and return one CD by number", 1.5, "<= 1.5x"},
    {"book-lend-return", "lend and return one book by number", 1.5, "<= 1.5x"},
    {"cd-lend-return", "  CD, beside ours without the history", 1.1, "<= 1.1x", 0, 0, 16, 0, "nohistory"},
    {"book-lend-return", "  book, beside ours without the history", 1.1, "<= 1.1x", 0, 0, 16, 0, "nohistory"},
    {"lists", "open both lists", 1.2, "<= 1.2x"},
    {"memory", "memory after opening both lists", 0, "<= 16 MB per 1M records"},
    {"startup", "start-up to main window shown, first", 0, "report"},
    {"startup-next", "start-up to main window shown, next", 0, "report"},
    {"startup-memory", "memory growth at start-up, both tables", 0, "<= 2 MB per 1M records", 0, 0, 2, 2},
    {"import-read", "import: read both old tables", 0, "report"},
    {"import-write", "import: write and check both", 0, "report"},
    {"import-whole", "import: borvik-import, both files", 0, "report"},
    {"import-projected", "import: projected from the parts", 0, "< 10 s", 10000},
    {"report-window", "report window shown (overdue tab)", 0, "<= empty + 1 s", 0, 1000},
    {"report-all", "report, the tab of every loan", 0, "<= 300 ms", 300},
    {"report-members", "report, the tab of borrowers", 0, "<= 300 ms", 300},
    {"report-scroll", "report window, a page after a jump", 0, "<= 16 ms", 16},
    {"report-csv", "report CSV of the overdue loans", 0, "<= 3 s", 3000},
    {"report-csv-memory", "memory writing the overdue CSV", 0, "<= 16 MB per 1M records"},
    {"history-window", "report window shown (history tab)", 0, "<= empty + 1 s", 0, 1000},
    {"history-scroll", "history tab, a page after a jump", 0, "<= 16 ms", 16},
    {"history-months", "borvik-report --view months", 0, "< 1 s", 1000},
};

// What was read for one row, side and size. A negative number means not measured, and growthMb
// being set is what later makes the result print as memory instead of time.
struct Figure {
    double milliseconds = -1;
    double growthMb = -1;
    double peakMb = -1;
    // Which of a row's figures this is: its fastest repetition wins over its median, either over
    // a single run.
    int rank = 0;
    // Not empty when a run failed; for our side the row then prints as failed whatever the numbers
    // hold.
    QString error;
};

// Milliseconds and any unit not listed pass through unchanged.
double toMilliseconds(double value, const QString& unit)
{
    if (unit == QLatin1String("ns"))
        return value / 1e6;
    if (unit == QLatin1String("us"))
        return value / 1e3;
    if (unit == QLatin1String("s"))
        return value * 1e3;
    return value;
}

// Switches unit to keep the column short: 0.0042 ms prints as "4.20 us", 0.5 ms as "500.0 us" and
// 12345 ms as "12.3 s". A negative value, the mark of a missing figure, prints as a dash.
QString duration(double ms)
{
    if (ms < 0)
        return QStringLiteral("-");
    if (ms < 1)
        return QStringLiteral("%1 us").arg(ms * 1e3, 0, 'f', ms < 0.01 ? 2 : 1);
    if (ms < 10000)
        return QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 1);
    return QStringLiteral("%1 s").arg(ms / 1e3, 0, 'f', 1);
}

// The locale is fixed so that the grouping doesn't depend on the machine: 1000000 is "1,000,000",
// which just fills the nine characters of its column.
QString size(int records)
{
    if (records == 0)
        return QStringLiteral("empty");
    return QLocale(QLocale::English).toString(records);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // (row, side, size) -> figure
    QMap<QString, QMap<QString, QMap<int, Figure>>> figures;
    // Runs of all the reports gather in one map, so the sides of a row may come from different
    // files. Nothing is printed until every file has been read; an unreadable one ends the program
    // with 1 and no table.
    for (const QString& path : app.arguments().mid(1)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "borvik-bench-table: cannot read " << path << "\n";
            return 1;
        }
        // Text that isn't valid JSON gives an empty array here, so such a file adds no runs.
        const QJsonArray runs =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("benchmarks")).toArray();
        for (const QJsonValue& value : runs) {
            const QJsonObject run = value.toObject();
            const QString aggregate = run.value(QLatin1String("aggregate_name")).toString();
            // A plain run has no aggregate name. Other aggregates, such as the mean or the
            // standard deviation, get 0 and are skipped, since their values would otherwise
            // overwrite a real time.
            const int rank = aggregate.isEmpty()                    ? 1
                             : aggregate == QLatin1String("median") ? 2
                             : aggregate == QLatin1String("min")    ? 3
                                                                    : 0;
            if (rank == 0)
                continue;
            // The name reads row/side/size; further parts, such as an iteration count, are
            // ignored.
            const QStringList parts = run.value(QLatin1String("run_name")).toString().split(QLatin1Char('/'));
            if (parts.size() < 3)
                continue;
            Figure& figure = figures[parts[0]][parts[1]][parts[2].toInt()];
            // Only a strictly higher rank blocks a run, so among equals the last one read stays.
            // With a median read first and a minimum after it the minimum replaces it; in the
            // reverse order the median is skipped here.
            if (figure.rank > rank)
                continue;
            figure.rank = rank;
            if (run.value(QLatin1String("error_occurred")).toBool()) {
                figure.error = run.value(QLatin1String("error_message")).toString();
                continue;
            }
            figure.milliseconds = toMilliseconds(run.value(QLatin1String("real_time")).toDouble(),
                                                 run.value(QLatin1String("time_unit")).toString());
            // Tested for presence because a missing counter would read as 0, which would turn a
            // timing row into a memory row.
            if (run.contains(QLatin1String("rss_growth_mb")))
                figure.growthMb = run.value(QLatin1String("rss_growth_mb")).toDouble();
            if (run.contains(QLatin1String("rss_peak_mb")))
                figure.peakMb = run.value(QLatin1String("rss_peak_mb")).toDouble();
        }
    }

    const QString format = QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n");
    // A negative width aligns left, a positive one right. The last column takes the free text,
    // such as an error message, and being filled last it can't have a later argument put into a
    // percent sign of its own.
    const auto line = [&](const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                          const QString& f, const QString& g) {
        out << format.arg(a, -42).arg(b, 9).arg(c, 10).arg(d, 10).arg(e, 7).arg(f, -24).arg(g);
    };
    line(QStringLiteral("row"), QStringLiteral("size"), QStringLiteral("ours"), QStringLiteral("raw SQLite"),
         QStringLiteral("ratio"), QStringLiteral("goal"), QStringLiteral("met"));
    // The column widths, 3 for the last heading and 12 for the six two-space gaps: 117 dashes.
    out << QString(42 + 9 + 10 + 10 + 7 + 24 + 3 + 12, QLatin1Char('-')) << "\n";
    int missed = 0;
    for (const Row& row : kRows) {
        const auto& sides = figures.value(QLatin1String(row.key));
        const auto& ours = sides.value(QStringLiteral("ours"));
        const auto& raw = sides.value(QLatin1String(row.rawSide));
        // The map is sorted by size, so the empty files come first. A row without runs of ours
        // prints nothing and doesn't count as missed.
        for (auto it = ours.constBegin(); it != ours.constEnd(); ++it) {
            const int records = it.key();
            const Figure& mine = it.value();
            if (!mine.error.isEmpty()) {
                line(QString::fromUtf8(row.label), size(records), QStringLiteral("failed"), QString(), QString(),
                     QLatin1String(row.goal), mine.error);
                // A failure counts as missed even for a row that is only reported.
                ++missed;
                continue;
            }
            if (mine.growthMb >= 0) {
                QString met;
                // Without a run on empty files this is a default figure with a growth of -1, which
                // the max below turns into 0, so the whole growth is then judged.
                const Figure empty = ours.value(0);
                if (row.tables > 0 && records == 0) {
                    met = QStringLiteral("what every start-up costs");
                } else if (row.tables > 0) {
                    const double beyond = mine.growthMb - std::max(0.0, empty.growthMb);
                    // At 100000 records in each of 2 tables, 0.5 MB beyond the empty files is 0.5
                    // / 0.2 = 2.5 MB per million, over a limit of 2. Size 0 was taken by the
                    // branch above, so this never divides by zero.
                    const double perMillion = beyond / (row.tables * records / 1e6);
                    met = QStringLiteral("%1: %2 MB per 1M")
                              .arg(perMillion <= row.memoryPerMillion ? QStringLiteral("yes") : QStringLiteral("NO"))
                              .arg(perMillion, 0, 'f', std::abs(perMillion) < 10 ? 1 : 0);
                    missed += perMillion <= row.memoryPerMillion ? 0 : 1;
                } else {
                    // With 16 MB per million, 100000 records are allowed 16 MB, and 1500000 round
                    // up to two millions and 32 MB.
                    const double allowance = row.memoryPerMillion * std::max(1.0, std::ceil(records / 1e6));
                    met = mine.growthMb <= allowance ? QStringLiteral("yes") : QStringLiteral("NO");
                    missed += mine.growthMb <= allowance ? 0 : 1;
                }
                if (mine.peakMb >= 0)
                    met += QStringLiteral(" (peak +%1 MB)").arg(mine.peakMb, 0, 'f', 1);
                line(QString::fromUtf8(row.label), size(records), QStringLiteral("%1 MB").arg(mine.growthMb, 0, 'f', 1),
                     QStringLiteral("-"), QStringLiteral("-"), QLatin1String(row.goal), met);
                continue;
            }
            // Taken at the same size; if the raw side has no run there, its time is -1 and no
            // ratio is formed.
            const Figure limit = raw.value(records);
            QString ratio = QStringLiteral("-");
            QString met = QStringLiteral("-");
            if (limit.milliseconds > 0) {
                const double r = mine.milliseconds / limit.milliseconds;
                ratio = QStringLiteral("%1x").arg(r, 0, 'f', 2);
                // A row without a ratio goal still shows its ratio, but gets no verdict from it.
                if (row.ratioGoal > 0) {
                    met = r <= row.ratioGoal ? QStringLiteral("yes") : QStringLiteral("NO");
                    missed += r <= row.ratioGoal ? 0 : 1;
                }
            } else if (!limit.error.isEmpty()) {
                // A raw side that failed without giving a time leaves nothing to compare with, so
                // its message stands in the verdict's place.
                met = QStringLiteral("raw failed: ") + limit.error;
            } else if (row.limitMs > 0) {
                met = mine.milliseconds <= row.limitMs ? QStringLiteral("yes") : QStringLiteral("NO");
                missed += mine.milliseconds <= row.limitMs ? 0 : 1;
            }
            const Figure empty = ours.value(0);
            // Judges the time added by the records: 200 ms on the empty files and 1150 ms at some
            // size differ by 950 ms, within a limit of 1000. The empty files themselves, or a
            // missing or failed run on them, leave the verdict as it was.
            if (row.overEmptyMs > 0 && records > 0 && empty.milliseconds >= 0 && empty.error.isEmpty()) {
                const bool within = mine.milliseconds - empty.milliseconds <= row.overEmptyMs;
                met = within ? QStringLiteral("yes") : QStringLiteral("NO");
                missed += within ? 0 : 1;
            }
            line(QString::fromUtf8(row.label), size(records), duration(mine.milliseconds),
                 limit.milliseconds > 0 ? duration(limit.milliseconds) : QStringLiteral("-"), ratio,
                 QLatin1String(row.goal), met);
        }
    }
    // A missed goal exits with 3, distinct from the 1 of an unreadable file, so a script can tell
    // them apart.
    return missed == 0 ? 0 : 3;
}
