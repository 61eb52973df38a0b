// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the main window shown: the whole load step (the sweep included) and the show,
// offscreen, on fresh copies of the files of each size and of the empty pair.

#include "benchfiles.h"
#include "desk/clock.h"
#include "main/mainfrm.h"
#include "platform/messageboxes.h"
#include "rows.h"
#include "store/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>
#include <memory>

namespace bench {

namespace {

void showAndWait(QWidget& window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (waited.elapsed() > 10000)
            throw std::runtime_error("the main window was never shown");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The first paint.
    QCoreApplication::processEvents();
}

// The operator's settings for a start-up: the day the files were made, an operator who answers.
class StartupDesk {
public:
    explicit StartupDesk(const SizeFiles& files)
    {
        const QDateTime now(files.madeOn, QTime(9, 30));
        desk::setClock([now] { return now; });
        platform::setMessageBoxes(&m_boxes);
    }
    ~StartupDesk()
    {
        store::setDataDirectory(QString());
        platform::setMessageBoxes(nullptr);
        desk::setClock({});
    }
    StartupDesk(const StartupDesk&) = delete;
    StartupDesk& operator=(const StartupDesk&) = delete;

    std::unique_ptr<mainfrm> start(const QString& directory)
    {
        store::setDataDirectory(directory);
        auto window = std::make_unique<mainfrm>();
        window->load();
        showAndWait(*window);
        if (!m_boxes.shown.isEmpty())
            throw std::runtime_error("start-up said: " + m_boxes.shown.join(QLatin1String(" / ")).toStdString());
        return window;
    }

private:
    OperatorBoxes m_boxes;
};

// On files as borvik-mkdb made them (the sweep flags every lent record), or as a start-up left
// them (the usual morning: nothing to flag).
void startupOurs(benchmark::State& state, int records, bool swept)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        StartupDesk desk(files);
        for (auto _ : state) {
            state.PauseTiming();
            restoreWorkFiles(files, swept ? FileState::Swept : FileState::Fresh);
            state.ResumeTiming();
            auto window = desk.start(files.workDirectory);
            state.PauseTiming();
            window.reset();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    });
}

// The most this process has had resident since the peak was last reset; resetting it makes the
// next reading the peak of what runs in between.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

void resetPeakResidentBytes()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Run alone in a process of its own: how much the resident set grows with a start-up on fresh
// files, the main window shown, and how far above where it started it peaks meanwhile. A
// start-up on the empty pair comes first and stays, so that what every start-up costs whatever
// the records (Qt, the fonts, the engine) is not counted; the row on the empty pair measures
// what a second main window costs by itself, which the table takes from the others.
void startupMemoryOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles empty = filesFor(0);
        const SizeFiles files = filesFor(records);
        StartupDesk desk(files);
        restoreWorkFiles(empty);
        const auto first = desk.start(empty.workDirectory);
        qint64 growth = 0;
        qint64 peak = 0;
        for (auto _ : state) {
            restoreWorkFiles(files);
            QCoreApplication::processEvents();
            const qint64 before = residentBytes();
            resetPeakResidentBytes();
            const auto window = desk.start(files.workDirectory);
            growth = residentBytes() - before;
            peak = peakResidentBytes() - before;
        }
        state.counters["rss_growth_mb"] = double(growth) / (1024.0 * 1024.0);
        state.counters["rss_peak_mb"] = double(peak) / (1024.0 * 1024.0);
    });
}

} // namespace

void registerStartup(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        const int iterations = records >= 1000000 ? 1 : records >= 100000 ? 3 : 10;
        for (const bool swept : {false, true}) {
            const char* row = swept ? "startup-next" : "startup";
            timed(benchmark::RegisterBenchmark(benchName(row, "ours", records).c_str(), startupOurs, records, swept),
                  records)
                ->Iterations(iterations);
        }
        benchmark::RegisterBenchmark(benchName("startup-memory", "ours", records).c_str(), startupMemoryOurs, records)
            ->Iterations(1)
            ->Repetitions(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace bench
