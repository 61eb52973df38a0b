// Start-up to the main window shown: the whole load step (the sweep included) and the show,
// offscreen, on fresh copies of the files of each size and of the empty pair.

#include "benchfiles.h"
#include "main/mainfrm.h"
#include "platform/services.h"
#include "rows.h"
#include "store/paths.h"

#include <QApplication>
#include <QElapsedTimer>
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

void startupOurs(benchmark::State& state, int records)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        const QDateTime now(files.madeOn, QTime(9, 30));
        platform::setClock([now] { return now; });
        OperatorBoxes boxes;
        platform::setMessageBoxes(&boxes);
        store::setDataDirectory(files.workDirectory);
        for (auto _ : state) {
            state.PauseTiming();
            restoreWorkFiles(files);
            state.ResumeTiming();
            auto window = std::make_unique<mainfrm>();
            window->load();
            showAndWait(*window);
            state.PauseTiming();
            window.reset();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        store::setDataDirectory(QString());
        platform::setMessageBoxes(nullptr);
        platform::setClock({});
        if (!boxes.shown.isEmpty())
            throw std::runtime_error("start-up said: " + boxes.shown.join(QLatin1String(" / ")).toStdString());
    });
}

} // namespace

void registerStartup(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        const int iterations = records >= 1000000 ? 1 : records >= 100000 ? 3 : 10;
        timed(benchmark::RegisterBenchmark(benchName("startup", "ours", records).c_str(), startupOurs, records),
              records)
            ->Iterations(iterations);
    }
}

} // namespace bench
