// Screen snapshot of the primary display (needs DISPLAY).
#include "services.h"
#include "x11_services.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Times snapshot() on services created once before the loop; one more snapshot, taken after it,
// labels the result with the picture's size.
void BM_Snapshot(benchmark::State& state)
{
    platform::Services s = platform::createServices();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.screen->snapshot());
    const QImage img = s.screen->snapshot();
    state.SetLabel(std::to_string(img.width()) + "x" + std::to_string(img.height()));
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Set before the QGuiApplication, which chooses its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
