// Encode-and-write of screenshot-like pictures, and the next auto-save name
// in a folder already holding 199 auto-saves. bench/jpeg_vs_cjpeg.sh puts
// the encode beside cjpeg on the same picture.
#include "output/image_files.h"
#include "output/jpeg.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QImage screenshotLike(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0xEA, 0xEA, 0xEA));
    QPainter p(&img);
    p.fillRect(0, 0, w, 28, QColor(0x2B, 0x4F, 0x8A));
    p.fillRect(40, 60, w / 2, h - 120, Qt::black);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    QFont f;
    f.setPixelSize(14);
    p.setFont(f);
    for (int y = 80; y < h - 80; y += 18)
        p.drawText(50, y, QStringLiteral("user@host:~$ ls -la /usr/share/doc | head -n 40  # %1").arg(y));
    p.setPen(Qt::black);
    for (int y = 80; y < h - 80; y += 18)
        p.drawText(w / 2 + 80, y, QStringLiteral("Lorem ipsum dolor sit amet, consectetur %1").arg(y));
    return img;
}

void BM_EncodeAndWrite(benchmark::State& state)
{
    const QImage img = screenshotLike(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QTemporaryDir dir;
    int i = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(i++));
        const auto bytes = output::encodeJpeg(img, 90);
        benchmark::DoNotOptimize(output::writeNewFile(path, *bytes));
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
