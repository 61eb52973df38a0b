// SPDX-License-Identifier: GPL-3.0-or-later
// The report on the files of each size: the window shown with its first tab (the overdue loans
// of both files), a page of that list reached by scrolling, and the CSV of the overdue loans, its
// time and the memory it takes; the window shown with 借阅历史 on files with as many closed loans
// in their history as the size has records, a page of it after a jump, and the real command's
// CSV of the months on them.

#include "benchfiles.h"
#include "desk/clock.h"
#include "platform/messageboxes.h"
#include "report/csv.h"
#include "report/reporttexts.h"
#include "report/reportwindow.h"
#include "rows.h"
#include "store/connection.h"
#include "store/history.h"
#include "store/holds.h"
#include "store/paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>
#include <random>
#include <sys/resource.h>

namespace bench {

namespace {

// The report reads the pristine files: it never writes them. Its connections are read-only;
// the rows of the desk that run after it open theirs for writing again.
std::unique_ptr<store::LoanReader> openReader(const SizeFiles& files)
{
    auto reader = std::make_unique<store::LoanReader>(files.pristineCd(), files.pristineBook());
    store::Connection::setReadOnly(false);
    reader->setToday(files.madeOn);
    return reader;
}

void waitShown(QWidget& window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (waited.elapsed() > 10000)
            throw std::runtime_error("the report window was never shown");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
}

struct Session {
    explicit Session(const SizeFiles& files)
        : settings(settingsFolder.filePath(QStringLiteral("report.ini")), QSettings::IniFormat)
    {
        const QDateTime now(files.madeOn, QTime(9, 30));
        desk::setClock([now] { return now; });
        platform::setMessageBoxes(&boxes);
    }
    ~Session()
    {
        platform::setMessageBoxes(nullptr);
        desk::setClock({});
    }
    void requireNoBoxes() const
    {
        if (!boxes.shown.isEmpty())
            throw std::runtime_error("the report said: " + boxes.shown.join(QLatin1String(" / ")).toStdString());
    }

    QTemporaryDir settingsFolder;
    QSettings settings;
    OperatorBoxes boxes;
};

// The files of a folder as the window opens them (it writes only when told to, so the pristine
// files stay as they are).
struct Stores {
    Stores(const SizeFiles& files, const QString& folder)
        : history(QDir(folder).filePath(store::kCdFileName), QDir(folder).filePath(store::kBookFileName),
                  store::HistoryStore::Access::ReadWrite),
          loans(QDir(folder).filePath(store::kCdFileName), QDir(folder).filePath(store::kBookFileName),
                store::LoanReader::Access::ReadWrite),
          holds(QDir(folder).filePath(store::kCdFileName), QDir(folder).filePath(store::kBookFileName),
                store::HoldStore::Access::ReadWrite)
    {
        loans.setToday(files.madeOn);
    }
    store::HistoryStore history;
    store::LoanReader loans;
    store::HoldStore holds;
};

// Which tab a row opens first, on which files, and the tab it chooses then (-1: none).
struct Tab {
    report::View view;
    const char* grid;
    bool longHistory;
    int then = -1;
};
const Tab kOverdue{report::View::Overdue, "overdueView", false};
const Tab kHistory{report::View::History, "historyView", true};

QString folderOf(const SizeFiles& files, const Tab& tab)
{
    return tab.longHistory ? files.longHistoryDirectory() : files.pristineDirectory;
}

// From the files opened to the window shown with the tab, as the program starts; or, the window
// shown first, the tab that lists every loan (全部借出, or 按会员 grouped by member) chosen and
// painted, its rows read, as the operator opens it.
void windowOurs(benchmark::State& state, int records, Tab tab)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const QString folder = folderOf(files, tab);
        Session session(files);
        for (auto _ : state) {
            if (tab.then >= 0)
                state.PauseTiming();
            auto stores = std::make_unique<Stores>(files, folder);
            auto window =
                std::make_unique<report::ReportWindow>(stores->loans, stores->history, stores->holds, session.settings);
            window->load(tab.view);
            waitShown(*window);
            if (tab.then >= 0) {
                auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
                state.ResumeTiming();
                tabs->setCurrentIndex(tab.then);
                tabs->currentWidget()->repaint();
                QCoreApplication::processEvents();
            }
            state.PauseTiming();
            window.reset();
            stores.reset();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        session.requireNoBoxes();
    });
}

// A jump to a row of the tab's list and the paint of the page there (its rows read).
void scrollOurs(benchmark::State& state, int records, Tab tab)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const QString folder = folderOf(files, tab);
        Session session(files);
        Stores stores(files, folder);
        report::ReportWindow window(stores.loans, stores.history, stores.holds, session.settings);
        window.load(tab.view);
        waitShown(window);
        auto* view = window.findChild<QTableView*>(QLatin1String(tab.grid));
        QScrollBar* bar = view->verticalScrollBar();
        std::mt19937 random(7);
        for (auto _ : state) {
            bar->setValue(int(random() % unsigned(std::max(1, bar->maximum()))));
            view->viewport()->repaint();
        }
        session.requireNoBoxes();
    });
}

void writeOverdueCsv(const SizeFiles& files, const QString& path)
{
    std::unique_ptr<store::LoanReader> reader = openReader(files);
    report::CsvRequest request;
    report::writeCsv(*reader, request, path);
}

void csvOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("overdue.csv"));
        for (auto _ : state)
            writeOverdueCsv(files, path);
        state.counters["bytes"] = double(QFile(path).size());
    });
}

qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// In a process of its own: how far the peak of resident memory rises while the CSV is written.
void csvMemoryOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        QTemporaryDir out;
        qint64 growth = 0;
        for (auto _ : state) {
            const qint64 before = std::max(peakResidentBytes(), residentBytes());
            writeOverdueCsv(files, out.filePath(QStringLiteral("overdue.csv")));
            growth = std::max<qint64>(0, peakResidentBytes() - before);
        }
        state.counters["rss_growth_mb"] = double(growth) / (1024.0 * 1024.0);
    });
}

// The real borvik-report writing the months of the long history, from its start to its end.
void monthsOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const QString folder = files.longHistoryDirectory();
        QTemporaryDir out;
        for (auto _ : state) {
            QProcess command;
            command.start(QStringLiteral(BORVIK_REPORT_PROGRAM),
                          {QStringLiteral("--dir"), folder, QStringLiteral("--csv"),
                           out.filePath(QStringLiteral("months.csv")), QStringLiteral("--view"),
                           QStringLiteral("months")});
            if (!command.waitForFinished(120000) || command.exitCode() != 0)
                throw std::runtime_error("borvik-report --view months failed: " +
                                         command.readAllStandardError().toStdString());
        }
    });
}

} // namespace

void registerReport(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        for (const auto& [row, tab] : {std::pair{"report-window", kOverdue}, std::pair{"history-window", kHistory}})
            timed(benchmark::RegisterBenchmark(benchName(row, "ours", records).c_str(), windowOurs, records, tab),
                  records)
                ->Iterations(records >= 1000000 ? 1 : 5);
        if (records == 0)
            continue;
        for (const auto& [row, then] : {std::pair{"report-all", int(report::View::Loans)},
                                        std::pair{"report-members", int(report::View::Members)}})
            timed(benchmark::RegisterBenchmark(benchName(row, "ours", records).c_str(), windowOurs, records,
                                               Tab{report::View::Overdue, "overdueView", false, then}),
                  records)
                ->Iterations(records >= 1000000 ? 1 : 5);
        for (const auto& [row, tab] : {std::pair{"report-scroll", kOverdue}, std::pair{"history-scroll", kHistory}})
            benchmark::RegisterBenchmark(benchName(row, "ours", records).c_str(), scrollOurs, records, tab)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(200)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        timed(benchmark::RegisterBenchmark(benchName("history-months", "ours", records).c_str(), monthsOurs, records),
              records)
            ->Iterations(1);
        timed(benchmark::RegisterBenchmark(benchName("report-csv", "ours", records).c_str(), csvOurs, records), records)
            ->Iterations(1);
        benchmark::RegisterBenchmark(benchName("report-csv-memory", "ours", records).c_str(), csvMemoryOurs, records)
            ->Iterations(1);
    }
}

} // namespace bench
