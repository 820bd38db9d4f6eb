/*
 * Reads stored colour texts into integers and recolours 32-bit pixels in place. convertPixels
 * packs the map's colours into the pixels' own byte order, then takes one of two routes: the
 * exact-pair pass, which dispatch narrows to a loop built for that number of pairs, or paperPixels
 * followed by the pairs' matches written over its result. The frame is drawn last on either route,
 * so it covers whatever the conversion left on the border. Colours are compared and replaced in
 * the low 24 bits only, and the pair and frame writes carry each pixel's top byte through.
 */
#include "convert/engine.h"

#include "convert/paper.h"

#include <algorithm>
#include <vector>

namespace convert {

// Blanks are trimmed first, then the prefix picks the base. Hexadecimal may end in one "&", which
// is dropped, so "&HFF&" gives 255. Text that does not read as a number, or is out of range, gives
// nullopt.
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
        // The bit pattern is kept, not the value: "&HFFFFFFFF" becomes -1, while the same number
        // written in decimal, 4294967295, fails the range check below.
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

// Blue goes in the low byte, the reverse of the stored order that SplitCol reads: stored
// 0x000000FF is pure red and packs to 0x00FF0000.
constexpr std::uint32_t packed(Rgb c)
{
    return static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.r) << 16);
}

// One row, N pairs known at compile time. Branch-free, so the compiler
// vectorises it and random content costs what uniform content does.
template <int N, bool Other>
[[gnu::always_inline]] inline void convertRow(std::uint32_t* __restrict row, int width,
                                              const std::array<std::uint32_t, 8>& from,
                                              const std::array<std::uint32_t, 8>& to, std::uint32_t other)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        const std::uint32_t colour = p & kRgb;
        std::uint32_t out = Other ? other : colour;
        // Highest pair first, so the lowest-numbered match is written last.
        for (int k = N - 1; k >= 0; --k)
            out = colour == from[static_cast<std::size_t>(k)] ? to[static_cast<std::size_t>(k)] : out;
        // The spare top byte comes from the old pixel. With no pairs and Other false the row is
        // unchanged; with Other true each pixel takes the other colour.
        row[x] = (p & ~kRgb) | out;
    }
}

template <int N, bool Other>
[[gnu::always_inline]] inline void convertRows(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bpl,
                                               const std::uint32_t* fromIn, const std::uint32_t* toIn,
                                               std::uint32_t other)
{
    // Local copies: the compiler then knows the pixels cannot overwrite them.
    std::array<std::uint32_t, 8> from{}, to{};
    std::copy(fromIn, fromIn + 8, from.begin());
    std::copy(toIn, toIn + 8, to.begin());
    for (int y = 0; y < height; ++y)
        convertRow<N, Other>(reinterpret_cast<std::uint32_t*>(pixels + y * bpl), width, from, to, other);
}

// Turns the run-time pair count into a template argument, so the inner loop has a fixed length.
// The default case stands for 8, which holds because convertPixels clamps the count to 0..8 first.
template <bool Other>
[[gnu::always_inline]] inline void dispatch(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bpl, int n,
                                            const std::uint32_t* from, const std::uint32_t* to, std::uint32_t other)
{
    switch (n) {
    case 0:
        convertRows<0, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 1:
        convertRows<1, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 2:
        convertRows<2, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 3:
        convertRows<3, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 4:
        convertRows<4, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 5:
        convertRows<5, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 6:
        convertRows<6, Other>(pixels, width, height, bpl, from, to, other);
        break;
    case 7:
        convertRows<7, Other>(pixels, width, height, bpl, from, to, other);
        break;
    default:
        convertRows<8, Other>(pixels, width, height, bpl, from, to, other);
        break;
    }
}

// The pass, built for AVX2 and for plain x86-64 (everything above is inlined
// into each build); the loader picks the one the processor runs.
__attribute__((target_clones("avx2", "default"))) void pass(std::uint8_t* pixels, int width, int height,
                                                            std::ptrdiff_t bpl, int n, bool other,
                                                            const std::uint32_t* from, const std::uint32_t* to,
                                                            std::uint32_t otherColour)
{
    if (other)
        dispatch<true>(pixels, width, height, bpl, n, from, to, otherColour);
    else
        dispatch<false>(pixels, width, height, bpl, n, from, to, otherColour);
}

} // namespace

void convertPixels(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine, const ColourMap& map)
{
    // The frame code below also relies on this: it paints row height - 1 and column width - 1
    // without a check of its own.
    if (!pixels || width <= 0 || height <= 0)
        return;
    const int n = std::clamp(map.count, 0, 8);
    std::array<std::uint32_t, 8> from{}, to{};
    from.fill(kNoMatch);
    for (int k = 0; k < n; ++k) {
        from[static_cast<std::size_t>(k)] = packed(map.from[static_cast<std::size_t>(k)]);
        to[static_cast<std::size_t>(k)] = packed(map.to[static_cast<std::size_t>(k)]);
    }
    if (map.paper) {
        // The pairs test each pixel as it was before the pass: the picture
        // is kept while the paper pass runs, then the pairs' matches are
        // written over it.
        std::vector<std::uint32_t> before;
        if (n > 0) {
            // Rows are stored here without padding, width pixels apart, whereas the picture's rows
            // are bytesPerLine bytes apart; the two must not be indexed alike.
            before.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                std::copy_n(reinterpret_cast<const std::uint32_t*>(pixels + y * bytesPerLine), width,
                            before.begin() + static_cast<std::ptrdiff_t>(y) * width);
        }
        paperPixels(pixels, width, height, bytesPerLine);
        // With no pairs nothing was kept, so the n > 0 test must stop the loop before it reads the
        // empty vector.
        for (int y = 0; n > 0 && y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * bytesPerLine);
            const std::uint32_t* was = before.data() + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t colour = was[x] & kRgb;
                // Counting down lets the lowest-numbered match be written last and win, as in
                // convertRow. The test reads the kept colour, so a pair's result is never matched
                // again by another pair.
                for (int k = n - 1; k >= 0; --k)
                    if (colour == from[static_cast<std::size_t>(k)])
                        row[x] = (row[x] & ~kRgb) | to[static_cast<std::size_t>(k)];
            }
        }
    } else {
        pass(pixels, width, height, bytesPerLine, n, map.otherOn, from.data(), to.data(), packed(map.other));
    }

    if (map.frameOn) {
        const std::uint32_t frame = packed(map.frame);
        const auto paint = [&](int x, int y) {
            auto* px = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine) + x;
            *px = (*px & ~kRgb) | frame;
        };
        // Corners are painted twice, and so is the whole line when the picture is one pixel wide
        // or high; the second write gives the same value.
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
