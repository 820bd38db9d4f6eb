// Encode-and-write of screenshot-like pictures, and the next auto-save name
// in a folder already holding 199 auto-saves. bench/jpeg_vs_cjpeg.sh puts
// the encode beside cjpeg on the same picture.
#include "atomic_file.h"
#include "output/image_files.h"
#include "output/jpeg.h"
#include "screens.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using benchscreens::screenshotLike;

void BM_EncodeAndWrite(benchmark::State& state)
{
    const QImage img = screenshotLike(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QTemporaryDir dir;
    int i = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(i++));
        const auto bytes = output::encodeJpeg(img, 90);
        benchmark::DoNotOptimize(atomicfile::writeNew(path, *bytes));
    }
}
BENCHMARK(BM_EncodeAndWrite)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_NextAutoName199(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int n = 1; n <= 199; ++n) {
        QFile f(dir.filePath(QStringLiteral("Vistrel%1.jpg").arg(n)));
        f.open(QIODevice::WriteOnly);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(output::NextAutoName(dir.path()));
}
BENCHMARK(BM_NextAutoName199)->Unit(benchmark::kMicrosecond);

} // namespace

// `bench_jpeg --write-ppm W H FILE` writes the benchmark's picture for cjpeg.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the drawn text
    if (argc == 5 && std::strcmp(argv[1], "--write-ppm") == 0)
        return screenshotLike(std::atoi(argv[2]), std::atoi(argv[3]))
                       .convertToFormat(QImage::Format_RGB888)
                       .save(QString::fromLocal8Bit(argv[4]), "PPM")
                   ? 0
                   : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
