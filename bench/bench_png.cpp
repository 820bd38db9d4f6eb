// The clipboard's PNG: encoding time and size for a screen of text and for a
// photo-like screen (a diagonal gradient under fine noise, the same every
// run), at 1920x1080 and 3840x2160, with the bands on all cores as when a
// picture is pasted, and on one; and a plain desktop (one colour and a bar)
// beside zlib's fastest level on the same rows, the size a plain PNG writer
// at that level makes.
#include "output/png.h"
#include "screens.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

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

// A plain desktop: one colour under a bar with a line of text.
QImage plainDesktop(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0x3a, 0x6e, 0xa5));
    QPainter p(&img);
    p.fillRect(0, 0, w, 24, QColor(0x22, 0x22, 0x22));
    p.setPen(Qt::white);
    p.drawText(10, 16, QStringLiteral("1  2  3                    12:00"));
    return img;
}

// zlib at level 1 on the rows as the PNG holds them (RGB, the Up filter).
qsizetype zlibLevel1(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<uchar> rows;
    for (int y = 0; y < rgb.height(); ++y) {
        rows.push_back(2);
        const uchar* line = rgb.constScanLine(y);
        const uchar* above = y > 0 ? rgb.constScanLine(y - 1) : nullptr;
        for (int x = 0; x < rgb.width() * 3; ++x)
            rows.push_back(static_cast<uchar>(line[x] - (above ? above[x] : 0)));
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uchar> out(size);
    compress2(out.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 1);
    return static_cast<qsizetype>(size);
}

void BM_PlainDesktopPng(benchmark::State& state)
{
    const QImage img = plainDesktop(1920, 1080);
    encode(state, img, 0);
    const qsizetype ours = output::encodeFastPng(img)->size();
    const qsizetype zlib = zlibLevel1(img);
    state.counters["KB"] = static_cast<double>(ours) / 1e3;
    state.counters["zlib1_KB"] = static_cast<double>(zlib) / 1e3;
    state.counters["x_zlib1"] = static_cast<double>(ours) / static_cast<double>(zlib);
}
BENCHMARK(BM_PlainDesktopPng)->Unit(benchmark::kMillisecond)->UseRealTime();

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
