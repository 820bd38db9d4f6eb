// The conversion pass on 3840x2160 pictures, against memcpy of the same
// buffer measured in the same run. Contents: a terminal-like picture and
// pixels drawn at random from the pairs' colours and others. Then the paper
// pass beside the exact-pair pass ("Dos") at 1920x1080 and 3840x2160 on a
// desktop of dark and light windows with anti-aliased text.
#include "convert/engine.h"
#include "convert/paper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Times convert::convertPixels working in place on a 32-bit picture, with std::memcpy of the same
// picture as the yardstick. Each registration near the end pairs a picture generator with, for the
// pass, a colour map builder; both are handed over as function pointers and called before the
// timed loop. The generators use fixed seeds, so every run converts the same pixels. main either
// writes one picture to a file and exits, or passes its arguments to the benchmark library.
constexpr int kW = 3840, kH = 2160;

const std::uint32_t kPalette[] = {0x000000, 0xC0C0C0, 0xFFFFFF, 0x0000AA, 0x00AA00, 0xAA0000,
                                  0x5555FF, 0xFFFF55, 0x808080, 0x123456, 0xAA5500, 0x55FF55};

std::vector<std::uint32_t> terminal()
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kW) * kH, 0xFF000000u);
    std::mt19937 rng(1);
    // Rows of silver "glyphs" with a few coloured ones, on black.
    for (int y = 0; y < kH; ++y) {
        if (y % 16 >= 12)
            continue;
        for (int x = 0; x < kW; ++x) {
            // Of 100 values, 0 to 17 give silver and 18 or 19 a colour. That colour takes a second
            // draw over palette entries 3 to 11, which leaves out black, silver and white.
            const unsigned r = rng() % 100;
            if (r < 18)
                px[static_cast<std::size_t>(y) * kW + x] = 0xFFC0C0C0u;
            else if (r < 20)
                px[static_cast<std::size_t>(y) * kW + x] = 0xFF000000u | kPalette[3 + rng() % 9];
        }
    }
    return px;
}

std::vector<std::uint32_t> random()
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kW) * kH);
    std::mt19937 rng(2);
    for (auto& p : px)
        p = 0xFF000000u | kPalette[rng() % std::size(kPalette)];
    return px;
}

convert::Rgb rgb(std::uint32_t c)
{
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

convert::ColourMap dos()
{
    convert::ColourMap m;
    m.count = 2;
    m.from[0] = rgb(0x000000), m.to[0] = rgb(0xFFFFFF);
    m.from[1] = rgb(0xC0C0C0), m.to[1] = rgb(0x000000);
    m.otherOn = true;
    m.other = rgb(0xFFFFFF);
    return m;
}

convert::ColourMap eight()
{
    convert::ColourMap m = dos();
    m.count = 8;
    for (int k = 2; k < 8; ++k) {
        // k = 2 to 7 take palette entries 3 to 8 as sources, so no source repeats the black and
        // silver of the first two pairs. Targets start at entry 7, and the modulo wraps the last
        // one: k = 7 maps 0x808080 to entry 12 % 12 = 0, black.
        m.from[static_cast<std::size_t>(k)] = rgb(kPalette[k + 1]);
        m.to[static_cast<std::size_t>(k)] = rgb(kPalette[(k + 5) % 12]);
    }
    return m;
}

void BM_Memcpy(benchmark::State& state, std::vector<std::uint32_t> (*content)())
{
    const auto src = content();
    std::vector<std::uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::ClobberMemory();
    }
}

void BM_Pass(benchmark::State& state, std::vector<std::uint32_t> (*content)(), convert::ColourMap (*map)())
{
    const auto src = content();
    auto buf = src;
    const convert::ColourMap m = map();
    for (auto _ : state) {
        // The pass overwrites buf, so the refill runs with the timer stopped; otherwise the result
        // would include a copy of about 33 MB.
        state.PauseTiming();
        std::memcpy(buf.data(), src.data(), src.size() * 4); // convert the original each time
        state.ResumeTiming();
        convert::convertPixels(reinterpret_cast<std::uint8_t*>(buf.data()), kW, kH, kW * 4, m);
        benchmark::ClobberMemory();
    }
}

// A desktop as people capture it: a dark terminal (anti-aliased text in
// grey and six colours on near-black), a dark toolkit window with buttons
// beside it, a light window on the right, title bars with a gradient.
std::vector<std::uint32_t> desktop(int w, int h)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::mt19937 rng(3);
    const auto at = [&](int x, int y) -> std::uint32_t& {
        return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    const auto mix = [](std::uint32_t a, std::uint32_t b, unsigned k) { // k of 8 parts b
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const unsigned ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= ((ca * (8 - k) + cb * k) / 8) << shift;
        }
        return out;
    };
    const std::uint32_t inks[] = {0xD0D0D0, 0xD0D0D0, 0xD0D0D0, 0xCD3131, 0x0DBC79,
                                  0xE5E510, 0x2472C8, 0xBC3FBC, 0x11A8CD};
    struct Window {
        int x0, x1;
        std::uint32_t bg;
        bool light;
    };
    const Window windows[] = {
        {0, w * 2 / 5, 0x1E1E1E, false}, {w * 2 / 5, w * 7 / 10, 0x2B2B2B, false}, {w * 7 / 10, w, 0xFAFAFA, true}};
    for (const Window& win : windows) {
        for (int y = 0; y < h; ++y)
            for (int x = win.x0; x < win.x1; ++x)
                at(x, y) = 0xFF000000u | (y < 24 ? (0x8090A0u + static_cast<std::uint32_t>(y) * 0x020202u) : win.bg);
        // Glyph cells 9 x 18: strokes with anti-aliased rims.
        for (int cy = 30; cy + 18 < h; cy += 18)
            for (int cx = win.x0 + 4; cx + 9 < win.x1; cx += 9) {
                if (rng() % 5 == 0)
                    continue; // a space
                const std::uint32_t ink = win.light ? 0x202020u : inks[rng() % std::size(inks)];
                for (int y = cy + 3; y < cy + 15; ++y)
                    for (int x = cx + 1; x < cx + 8; ++x) {
                        const unsigned k = rng() % 16;
                        if (k < 8)
                            at(x, y) = mix(win.bg, ink, k < 5 ? 0 : k == 7 ? 8 : 4 + k % 4);
                    }
            }
    }
    return px;
}

// A photo-like picture, the paper pass's worst case: gradients over the
// whole colour range with noise, so that nearly every pixel is a colour of
// its own and no region has a background.
std::vector<std::uint32_t> photo(int w, int h)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned r = (static_cast<unsigned>(x * 255 / w) + rng() % 24) & 255;
            const unsigned g = (static_cast<unsigned>(y * 255 / h) + rng() % 24) & 255;
            const unsigned b = (static_cast<unsigned>((x + y) * 128 / w) + rng() % 24) & 255;
            px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                0xFF000000u | r << 16 | g << 8 | b;
        }
    return px;
}

template <int W, int H, std::vector<std::uint32_t> (*Content)(int, int)> void BM_PaperPass(benchmark::State& state)
{
    const auto src = Content(W, H);
    auto buf = src;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data(), src.data(), src.size() * 4);
        state.ResumeTiming();
        convert::paperPixels(reinterpret_cast<std::uint8_t*>(buf.data()), W, H, W * 4);
        benchmark::ClobberMemory();
    }
}

template <int W, int H> void BM_DosPass(benchmark::State& state)
{
    const auto src = desktop(W, H);
    auto buf = src;
    const convert::ColourMap m = dos();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data(), src.data(), src.size() * 4);
        state.ResumeTiming();
        convert::convertPixels(reinterpret_cast<std::uint8_t*>(buf.data()), W, H, W * 4, m);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_Memcpy, terminal, terminal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, terminal_dos, terminal, dos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, terminal_eight_pairs, terminal, eight)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, random, random)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, random_dos, random, dos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, random_eight_pairs, random, eight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DosPass<1920, 1080>)->Name("desktop_1920x1080_dos")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperPass<1920, 1080, desktop>)->Name("desktop_1920x1080_paper")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DosPass<3840, 2160>)->Name("desktop_3840x2160_dos")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperPass<3840, 2160, desktop>)->Name("desktop_3840x2160_paper")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperPass<1920, 1080, photo>)->Name("photo_1920x1080_paper")->Unit(benchmark::kMillisecond);

} // namespace

// `bench_convert --write-terminal FILE` writes the terminal-like picture as
// a PPM for the ImageMagick comparison (bench/imagemagick.sh).
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-terminal") == 0) {
        const auto px = terminal();
        std::FILE* f = std::fopen(argv[2], "wb");
        if (!f)
            return 1;
        std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
        for (const std::uint32_t p : px) {
            // Pixels are 0xAARRGGBB, while P6 stores red, green, blue bytes, so the alpha byte is
            // dropped.
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        return std::fclose(f) == 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
