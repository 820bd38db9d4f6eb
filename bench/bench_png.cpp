// The clipboard's PNG: encoding time and size for a screen of text and for a
// photo-like screen (a diagonal gradient under fine noise, the same every
// run), at 1920x1080 and 3840x2160, with the bands on all cores as when a
// picture is pasted, and on one.
#include "output/png.h"
#include "screens.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void encode(benchmark::State& state, const QImage& img, int bands)
{
    qsizetype size = 0;
    for (auto _ : state) {
        const auto png =
            bands > 0 ? output::detail::encodeFastPng(img, nullptr, bands, 1 << 20) : output::encodeFastPng(img);
        if (!png) {
            state.SkipWithError("no PNG");
            return;
        }
        size = png->size();
    }
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}

void BM_ClipboardPng(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 9 / 16;
    static QImage cached[2][2];
    QImage& img = cached[state.range(1)][w > 1920];
    if (img.isNull())
        img = state.range(1) ? benchscreens::photoLike(w, h) : benchscreens::screenshotLike(w, h);
    encode(state, img, static_cast<int>(state.range(2)));
}
// {width, photo?, bands: 0 = one per core}
BENCHMARK(BM_ClipboardPng)
    ->ArgNames({"width", "photo", "bands"})
    ->Args({1920, 0, 0})
    ->Args({1920, 1, 0})
    ->Args({1920, 1, 1})
    ->Args({3840, 0, 0})
    ->Args({3840, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the drawn text
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
