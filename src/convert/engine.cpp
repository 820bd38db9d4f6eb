/*
 * Recolours 32-bit pixels in place by exact colour match, and parses colours written as text.
 * convertPixels packs the map's pairs into fixed arrays, hands them to a row loop compiled for
 * that number of pairs, and then paints the frame over the result. The top byte of each pixel is
 * kept throughout.
 */
#include "convert/engine.h"

#include <algorithm>
#include <utility>

namespace convert {

// Hex may use all 32 bits and wraps to a signed value: "&HFF&" gives 255 and "&HFFFFFFFF" gives
// -1. Decimal text must already fit a signed 32-bit integer.
std::optional<std::int32_t> parseColour(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        QString digits = t.mid(2);
        if (digits.endsWith(QLatin1Char('&')))
            digits.chop(1);
        const qulonglong v = digits.toULongLong(&ok, 16);
        if (!ok || digits.isEmpty() || v > 0xFFFFFFFFull)
            return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFFu;
// A "from" that no masked pixel can equal.
constexpr std::uint32_t kNoMatch = 0xFFFFFFFFu;

// Blue takes the low byte: r=1, g=2, b=3 packs to 0x00010203.
constexpr std::uint32_t packed(Rgb c)
{
    return static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.r) << 16);
}

// One row, N pairs known at compile time. Branch-free, so the compiler
// vectorises it and random content costs what uniform content does.
template <int N, bool Other>
[[gnu::always_inline]] inline void convertRow(std::uint32_t* row, int width, const std::uint32_t* from,
                                              const std::uint32_t* to, std::uint32_t other)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        // Each pair is compared with the original colour, not a replaced one, so the pairs A to B
        // and B to A swap two colours.
        const std::uint32_t colour = p & kRgb;
        std::uint32_t out = Other ? other : colour;
        // Highest pair first, so the lowest-numbered match is written last.
        for (int k = N - 1; k >= 0; --k)
            out = colour == from[k] ? to[k] : out;
        row[x] = (p & ~kRgb) | out;
    }
}

template <int N, bool Other>
void convertRows(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bpl, const std::uint32_t* from,
                 const std::uint32_t* to, std::uint32_t other)
{
    // bpl counts bytes, so the row offset is added before the cast; padding beyond width stays
    // untouched.
    for (int y = 0; y < height; ++y)
        convertRow<N, Other>(reinterpret_cast<std::uint32_t*>(pixels + y * bpl), width, from, to, other);
}

using RowsFn = void (*)(std::uint8_t*, int, int, std::ptrdiff_t, const std::uint32_t*, const std::uint32_t*,
                        std::uint32_t);

// Entry i is the loop for i pairs, which lets the pair count serve as the index.
template <bool Other, int... N>
constexpr std::array<RowsFn, sizeof...(N)> table(std::integer_sequence<int, N...>)
{
    return {&convertRows<N, Other>...};
}

// The pass, built for AVX2 and for plain x86-64; the loader picks the one
// the processor runs.
__attribute__((target_clones("avx2", "default"))) void pass(std::uint8_t* pixels, int width, int height,
                                                           std::ptrdiff_t bpl, int n, bool other,
                                                           const std::uint32_t* from, const std::uint32_t* to,
                                                           std::uint32_t otherColour)
{
    static constexpr auto withOther = table<true>(std::make_integer_sequence<int, 9>{});
    static constexpr auto withoutOther = table<false>(std::make_integer_sequence<int, 9>{});
    (other ? withOther : withoutOther)[static_cast<std::size_t>(n)](pixels, width, height, bpl, from, to,
                                                                    otherColour);
}

} // namespace

void convertPixels(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine, const ColourMap& map)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    // n indexes the nine-entry tables in pass and bounds the eight-element arrays, so it has to
    // stay within 0 to 8.
    const int n = std::clamp(map.count, 0, 8);
    std::array<std::uint32_t, 8> from{}, to{};
    from.fill(kNoMatch);
    for (int k = 0; k < n; ++k) {
        from[static_cast<std::size_t>(k)] = packed(map.from[static_cast<std::size_t>(k)]);
        to[static_cast<std::size_t>(k)] = packed(map.to[static_cast<std::size_t>(k)]);
    }
    pass(pixels, width, height, bytesPerLine, n, map.otherOn, from.data(), to.data(), packed(map.other));

    // Painted after the pass, so the frame colour isn't itself converted. Corners, and the single
    // row or column of a one-pixel-thin picture, are painted more than once with the same result.
    if (map.frameOn) {
        const std::uint32_t frame = packed(map.frame);
        const auto paint = [&](int x, int y) {
            auto* px = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine) + x;
            *px = (*px & ~kRgb) | frame;
        };
        for (int x = 0; x < width; ++x) {
            paint(x, 0);
            paint(x, height - 1);
        }
        for (int y = 0; y < height; ++y) {
            paint(0, y);
            paint(width - 1, y);
        }
    }
}

} // namespace convert
