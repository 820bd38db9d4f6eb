// The clipboard's PNG: encoding time and size for a screen of text and for a
// photo-like screen (a diagonal gradient under fine noise, the same every
// run), at 1920x1080 and 3840x2160, with the bands on all cores as when a
// picture is pasted, and on one.
#include "output/png.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

QImage textScreen(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0xEA, 0xEA, 0xEA));
    QPainter p(&img);
    p.fillRect(0, 0, w, 28, QColor(0x2B, 0x4F, 0x8A));
    p.fillRect(40, 60, w / 2, h - 120, Qt::black);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    for (int y = 80; y < h - 80; y += 18)
        p.drawText(50, y, QStringLiteral("user@host:~$ ls -la /usr/share/doc | head -n 40  # %1").arg(y));
    return img;
}

QImage photoScreen(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 1.1);
    const auto channel = [&](double from, double to, double t) {
        return std::clamp(static_cast<int>(from + (to - from) * t + noise(random)), 0, 255);
    };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double t = (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
            line[x] = qRgb(channel(0x1d, 0xe8, t), channel(0x3b, 0xc2, t), channel(0x5a, 0x7a, t));
        }
    }
    return img;
}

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
        img = state.range(1) ? photoScreen(w, h) : textScreen(w, h);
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
