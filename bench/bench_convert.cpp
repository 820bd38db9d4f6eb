// The conversion pass on 3840x2160 pictures, against memcpy of the same
// buffer measured in the same run. Contents: a terminal-like picture and
// pixels drawn at random from the pairs' colours and others.
#include "convert/engine.h"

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

BENCHMARK_CAPTURE(BM_Memcpy, terminal, terminal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, terminal_dos, terminal, dos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, terminal_eight_pairs, terminal, eight)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, random, random)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, random_dos, random, dos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, random_eight_pairs, random, eight)->Unit(benchmark::kMillisecond);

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
