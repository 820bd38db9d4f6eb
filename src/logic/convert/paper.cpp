#include "convert/paper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>

namespace convert {

namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFFu;
constexpr std::uint32_t kWhite = 0x00FFFFFFu;
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // no 24-bit colour with a background index below 255

// How far a colour must stand out from its background before it shows at
// all, as a share of the farthest a colour can: flat noise, faint
// separators and shadows stay paper.
constexpr float kDeadZone = 0.06f;

constexpr std::uint32_t packed(Rgb c)
{
    return static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.r) << 16);
}

constexpr Rgb unpacked(std::uint32_t p)
{
    return {static_cast<std::uint8_t>((p >> 16) & 0xFF), static_cast<std::uint8_t>((p >> 8) & 0xFF),
            static_cast<std::uint8_t>(p & 0xFF)};
}

const std::array<float, 256>& decodeTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[static_cast<std::size_t>(i)] =
                static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// Linear light to an sRGB byte, through a table over the square root of
// the linear value: fine steps where the dark end needs them.
constexpr int kEncodeSteps = 4096;
const std::array<std::uint8_t, kEncodeSteps + 1>& encodeTable()
{
    static const std::array<std::uint8_t, kEncodeSteps + 1> table = [] {
        std::array<std::uint8_t, kEncodeSteps + 1> t{};
        for (int i = 0; i <= kEncodeSteps; ++i) {
            const double root = static_cast<double>(i) / kEncodeSteps;
            const double c = root * root;
            const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
        }
        return t;
    }();
    return table;
}

std::uint8_t encode(float linear)
{
    const float root = std::sqrt(std::clamp(linear, 0.0f, 1.0f));
    return encodeTable()[static_cast<std::size_t>(std::lround(root * kEncodeSteps))];
}

struct Linear {
    float r, g, b;
};

Linear toLinear(Oklab c)
{
    const float l_ = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
    const float m_ = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
    const float s_ = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

bool inGamut(const Linear& c)
{
    constexpr float lo = -1e-4f, hi = 1.0f + 1e-4f;
    return c.r >= lo && c.r <= hi && c.g >= lo && c.g <= hi && c.b >= lo && c.b <= hi;
}

// What a background is measured against: its colour and the farthest any
// colour can stand out from it (its distance to black or to white).
struct Background {
    std::uint32_t colour = kWhite;
    Oklab lab{1, 0, 0};
    float reach = 1;
};

Background background(std::uint32_t colour)
{
    Background b;
    b.colour = colour;
    b.lab = toOklab(unpacked(colour));
    b.reach = std::max({b.lab.L, 1.0f - b.lab.L, 0.05f});
    return b;
}

float distance(const Oklab& p, const Oklab& q)
{
    const float dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

// How strongly a colour stands out from the background, 0 (not at all) to 1
// (as far as a colour can). A colour on the near side of the background
// (darker than a dark one: borders, shadows) counts half, so it prints
// faint.
float standout(const Oklab& p, const Background& bg)
{
    const bool nearSide = (p.L < bg.lab.L) == (bg.lab.L < 0.5f);
    if (bg.lab.L >= 0.5f) {
        // On a light background lightness alone: black on white and every
        // grey and colour on it keep their lightness, and a light grey
        // background's text darkens in proportion.
        const float d = std::fabs(p.L - bg.lab.L) / bg.reach;
        return std::clamp(nearSide ? d / 2 : d, 0.0f, 1.0f);
    }
    // On a dark one the whole colour difference, so that a coloured word
    // stands out by its colour too; above the dead zone, grey ink grows
    // slower than linearly: an anti-aliased edge of mid lightness prints
    // about as light as on a negative, not darker.
    const float d = distance(p, bg.lab) / bg.reach;
    const float t = std::clamp(((nearSide ? d / 2 : d) - kDeadZone) / (1.0f - kDeadZone), 0.0f, 1.0f);
    const float colourful = std::min(1.0f, std::hypot(p.a, p.b) / 0.1f);
    return std::pow(t, 1.7f - 0.7f * colourful);
}

// The most chroma of this hue (a, b scaled) that fits at lightness L, as a
// share of the colour's own.
float fitShare(float L, float a, float b)
{
    if (inGamut(toLinear({L, a, b})))
        return 1;
    float lo = 0, hi = 1;
    for (int i = 0; i < 8; ++i) {
        const float mid = (lo + hi) / 2;
        (inGamut(toLinear({L, a * mid, b * mid})) ? lo : hi) = mid;
    }
    return lo;
}

// Chroma a coloured word keeps at least (or all it has, when less), and the
// lightest its ink may become for it.
constexpr float kKeptChroma = 0.09f;
constexpr float kLightestColouredInk = 0.6f;

std::uint32_t ink(const Oklab& p, float t)
{
    // Ink as dark as the colour stood out, in the colour's own hue. Dark
    // ink holds little chroma (yellow or cyan as dark as black text would
    // be brown-black), so a coloured one is made only as much lighter as
    // it takes to keep a readable colour.
    float L = 1.0f - t;
    const float c = std::hypot(p.a, p.b);
    if (c > 0.04f && L < kLightestColouredInk) {
        const float want = std::min(c, kKeptChroma) / c;
        if (fitShare(L, p.a, p.b) < want) {
            // The least lightness (to a hundredth) at which the chroma fits.
            float lo = L, hi = kLightestColouredInk;
            while (hi - lo > 0.01f) {
                const float mid = (lo + hi) / 2;
                (fitShare(mid, p.a, p.b) < want ? lo : hi) = mid;
            }
            L = hi;
        }
    }
    return packed(fromOklab({L, p.a, p.b}));
}

// Direct-mapped caches: a capture holds few colours, so each is worked out
// once per background.
template <typename Value, int Bits> struct Cache {
    struct Entry {
        std::uint32_t key = kEmpty;
        Value value{};
    };
    std::vector<Entry> entries = std::vector<Entry>(std::size_t{1} << Bits);
    static std::size_t slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - Bits); }
    // The value kept for the key, made by make(key) where its slot holds
    // another.
    template <typename Make> const Value& get(std::uint32_t key, Make make)
    {
        Entry& e = entries[slot(key)];
        if (e.key != key) {
            e.key = key;
            e.value = make(key);
        }
        return e.value;
    }
};

// The tiles' backgrounds as indices into a list of distinct backgrounds.
struct TileMap {
    int columns = 0, rows = 0;
    std::vector<std::uint8_t> index;     // per tile
    std::vector<Background> backgrounds; // at most 255
};

// The colour that most of the tile is made of, if a colour makes up a
// quarter of it: colours are counted alike within 16 levels of each
// channel, so a gradient's rows (a title bar) count as one colour, and the
// commonest exact colour of the commonest such group is the background.
// Every other pixel of every row is looked at.
std::optional<std::uint32_t> tileMode(const std::uint8_t* pixels, std::ptrdiff_t bpl, int x0, int y0, int x1, int y1,
                                      std::uint32_t guess)
{
    constexpr std::uint32_t kGroup = 0xF0F0F0u;
    // Most tiles have the background of the one before, and more than half
    // of them is that one colour: then it is the answer, counted quickly.
    {
        int samples = 0, same = 0;
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * bpl);
            for (int x = x0; x < x1; x += 2) {
                same += (row[x] & kRgb) == guess;
                ++samples;
            }
        }
        if (same * 2 > samples)
            return guess;
    }
    constexpr int kSlots = 128;
    std::array<std::uint32_t, kSlots> keys;
    std::array<int, kSlots> counts{};
    keys.fill(kEmpty);
    int samples = 0, best = 0;
    std::uint32_t group = 0;
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * bpl);
        for (int x = x0; x < x1; x += 2) {
            const std::uint32_t g = row[x] & kGroup;
            ++samples;
            std::size_t s = (g * 0x9E3779B1u) >> 25;
            for (int probe = 0; probe < kSlots; ++probe, s = (s + 1) % kSlots) {
                if (keys[s] == kEmpty)
                    keys[s] = g;
                if (keys[s] != g)
                    continue;
                if (++counts[s] > best) {
                    best = counts[s];
                    group = g;
                }
                break;
            }
        }
    }
    if (samples == 0 || best * 4 < samples)
        return std::nullopt;
    std::array<std::uint32_t, 16> exact{};
    std::array<int, 16> exactCount{};
    int distinct = 0, most = 0;
    std::uint32_t mode = 0;
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * bpl);
        for (int x = x0; x < x1; x += 2) {
            const std::uint32_t c = row[x] & kRgb;
            if ((c & kGroup) != group)
                continue;
            int k = 0;
            while (k < distinct && exact[static_cast<std::size_t>(k)] != c)
                ++k;
            if (k == distinct) {
                if (distinct == 16)
                    continue;
                exact[static_cast<std::size_t>(distinct++)] = c;
            }
            if (++exactCount[static_cast<std::size_t>(k)] > most) {
                most = exactCount[static_cast<std::size_t>(k)];
                mode = c;
            }
        }
    }
    return mode;
}

TileMap findTiles(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t bpl)
{
    TileMap map;
    map.columns = (width + kPaperTile - 1) / kPaperTile;
    map.rows = (height + kPaperTile - 1) / kPaperTile;
    const auto tiles = static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows);
    std::vector<std::optional<std::uint32_t>> colour(tiles);
    std::deque<std::size_t> found;
    std::vector<bool> resolved(tiles);
    std::uint32_t guess = kWhite;
    for (int ty = 0; ty < map.rows; ++ty)
        for (int tx = 0; tx < map.columns; ++tx) {
            const auto i =
                static_cast<std::size_t>(ty) * static_cast<std::size_t>(map.columns) + static_cast<std::size_t>(tx);
            // The last tiles of a row or column, cut short by the edge, are
            // looked at over a whole tile's width that reaches back into
            // their neighbours: a sliver of a few pixels has no background
            // of its own.
            const int x0 = std::max(0, std::min(tx * kPaperTile, width - kPaperTile));
            const int y0 = std::max(0, std::min(ty * kPaperTile, height - kPaperTile));
            colour[i] = tileMode(pixels, bpl, x0, y0, std::min(width, x0 + kPaperTile),
                                 std::min(height, y0 + kPaperTile), guess);
            if (colour[i]) {
                found.push_back(i);
                guess = *colour[i];
                resolved[i] = true;
            }
        }
    // A tile without a colour of its own (dense text, a photo) takes the
    // background of the nearest tile that has one; with none at all the
    // picture is measured against white.
    if (found.empty())
        std::fill(colour.begin(), colour.end(), kWhite);
    while (!found.empty()) {
        const std::size_t i = found.front();
        found.pop_front();
        const int tx = static_cast<int>(i % static_cast<std::size_t>(map.columns));
        const int ty = static_cast<int>(i / static_cast<std::size_t>(map.columns));
        const int near[4][2] = {{tx - 1, ty}, {tx + 1, ty}, {tx, ty - 1}, {tx, ty + 1}};
        for (const auto& [nx, ny] : near) {
            if (nx < 0 || ny < 0 || nx >= map.columns || ny >= map.rows)
                continue;
            const auto n =
                static_cast<std::size_t>(ny) * static_cast<std::size_t>(map.columns) + static_cast<std::size_t>(nx);
            if (!colour[n]) {
                colour[n] = colour[i];
                found.push_back(n);
            }
        }
    }
    // Where such a tile's neighbours came to differ (a title bar's text
    // between the bar and the window below), it takes the one of them that
    // most of its pixels are close to.
    Cache<Oklab, 12> labs;
    const auto labOf = [&](std::uint32_t c) -> const Oklab& {
        return labs.get(c, [](std::uint32_t k) { return toOklab(unpacked(k)); });
    };
    // Twice, forwards and back, so that a run of such tiles follows the
    // neighbour it ends on either side.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t step = 0; step < tiles; ++step) {
            const std::size_t at = pass == 0 ? step : tiles - 1 - step;
            const int tx = static_cast<int>(at % static_cast<std::size_t>(map.columns));
            const int ty = static_cast<int>(at / static_cast<std::size_t>(map.columns));
            const auto i =
                static_cast<std::size_t>(ty) * static_cast<std::size_t>(map.columns) + static_cast<std::size_t>(tx);
            if (resolved[i])
                continue;
            std::array<std::uint32_t, 4> options{};
            int count = 0;
            const int near[4][2] = {{tx - 1, ty}, {tx + 1, ty}, {tx, ty - 1}, {tx, ty + 1}};
            for (const auto& [nx, ny] : near) {
                if (nx < 0 || ny < 0 || nx >= map.columns || ny >= map.rows)
                    continue;
                const std::uint32_t c = *colour[static_cast<std::size_t>(ny) * static_cast<std::size_t>(map.columns) +
                                                static_cast<std::size_t>(nx)];
                if (std::find(options.begin(), options.begin() + count, c) == options.begin() + count)
                    options[static_cast<std::size_t>(count++)] = c;
            }
            if (count < 2)
                continue;
            std::array<int, 4> close{};
            const int x1 = std::min(width, (tx + 1) * kPaperTile), y1 = std::min(height, (ty + 1) * kPaperTile);
            for (int y = ty * kPaperTile; y < y1; y += 2) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * bpl);
                for (int x = tx * kPaperTile; x < x1; x += 2) {
                    const Oklab& p = labOf(row[x] & kRgb);
                    for (int k = 0; k < count; ++k)
                        close[static_cast<std::size_t>(k)] +=
                            distance(p, labOf(options[static_cast<std::size_t>(k)])) <= 0.1f;
                }
            }
            int best = 0;
            for (int k = 1; k < count; ++k)
                if (close[static_cast<std::size_t>(k)] > close[static_cast<std::size_t>(best)])
                    best = k;
            colour[i] = options[static_cast<std::size_t>(best)];
        }
    map.index.resize(tiles);
    std::size_t last = 0;
    for (std::size_t i = 0; i < tiles; ++i) {
        const std::uint32_t c = *colour[i];
        if (map.backgrounds.empty() || map.backgrounds[last].colour != c) {
            const auto it = std::find_if(map.backgrounds.begin(), map.backgrounds.end(),
                                         [&](const Background& b) { return b.colour == c; });
            if (it != map.backgrounds.end()) {
                last = static_cast<std::size_t>(it - map.backgrounds.begin());
            } else if (map.backgrounds.size() < 255) {
                map.backgrounds.push_back(background(c));
                last = map.backgrounds.size() - 1;
            } else {
                // More backgrounds than a picture of windows holds: the
                // nearest one already known stands in.
                const Oklab lab = toOklab(unpacked(c));
                last = 0;
                for (std::size_t k = 1; k < map.backgrounds.size(); ++k)
                    if (distance(lab, map.backgrounds[k].lab) < distance(lab, map.backgrounds[last].lab))
                        last = k;
            }
        }
        map.index[i] = static_cast<std::uint8_t>(last);
    }
    return map;
}

} // namespace

Oklab toOklab(Rgb c)
{
    const auto& t = decodeTable();
    const float r = t[c.r], g = t[c.g], b = t[c.b];
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

Rgb fromOklab(Oklab c)
{
    c.L = std::clamp(c.L, 0.0f, 1.0f);
    Linear rgb = toLinear(c);
    if (!inGamut(rgb)) {
        // Bisect the chroma: the largest share of it that fits.
        float lo = 0, hi = 1;
        for (int i = 0; i < 10; ++i) {
            const float mid = (lo + hi) / 2;
            (inGamut(toLinear({c.L, c.a * mid, c.b * mid})) ? lo : hi) = mid;
        }
        rgb = toLinear({c.L, c.a * lo, c.b * lo});
    }
    return {encode(rgb.r), encode(rgb.g), encode(rgb.b)};
}

Rgb paperColour(Rgb colour, Rgb bg)
{
    const Background b = background(packed(bg));
    if (packed(colour) == b.colour)
        return unpacked(kWhite);
    const Oklab p = toOklab(colour);
    return unpacked(ink(p, standout(p, b)));
}

std::vector<Rgb> paperBackgrounds(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t bpl)
{
    std::vector<Rgb> out;
    if (!pixels || width <= 0 || height <= 0)
        return out;
    const TileMap map = findTiles(pixels, width, height, bpl);
    out.reserve(map.index.size());
    for (const std::uint8_t i : map.index)
        out.push_back(unpacked(map.backgrounds[i].colour));
    return out;
}

void paperPixels(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bpl)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const TileMap map = findTiles(pixels, width, height, bpl);
    // Ink is worked out for colours in 64 levels a channel (black and white
    // exact), a step no print shows: a photo's million colours then cost
    // thousands of computations, not a million.
    static const std::array<std::uint8_t, 256> level = [] {
        std::array<std::uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[static_cast<std::size_t>(v)] =
                static_cast<std::uint8_t>(std::lround(std::lround(v * 63 / 255.0) * 255 / 63.0));
        return t;
    }();
    const auto levelled = [](std::uint32_t c) {
        return static_cast<std::uint32_t>(level[c & 0xFF]) | static_cast<std::uint32_t>(level[(c >> 8) & 0xFF]) << 8 |
               static_cast<std::uint32_t>(level[(c >> 16) & 0xFF]) << 16;
    };
    Cache<std::uint32_t, 18> inked; // levelled colour | background << 24 -> ink
    Cache<Oklab, 14> labs;          // colour -> OKLab
    const auto labOf = [&](std::uint32_t c) -> const Oklab& {
        return labs.get(c, [](std::uint32_t k) { return toOklab(unpacked(k)); });
    };
    std::uint32_t lastKey = kEmpty, lastInk = kWhite; // runs of one colour: a glyph's core
    const auto inkFor = [&](std::uint32_t c, std::uint32_t bg) {
        const std::uint32_t key = c | (bg << 24);
        if (key == lastKey)
            return lastInk;
        lastKey = key;
        const std::uint32_t lkey = levelled(c) | (bg << 24);
        lastInk = inked.get(lkey, [&](std::uint32_t k) {
            const Oklab p = toOklab(unpacked(k & kRgb));
            return ink(p, standout(p, map.backgrounds[bg]));
        });
        return lastInk;
    };
    const auto at = [&](int tx, int ty) {
        return map
            .index[static_cast<std::size_t>(ty) * static_cast<std::size_t>(map.columns) + static_cast<std::size_t>(tx)];
    };

    // The pixels of a tile with one background around it: that colour is
    // paper, every other ink against it.
    const auto convertUniform = [&](int x0, int y0, int x1, int y1, std::uint8_t bgIndex) {
        const std::uint32_t bg = map.backgrounds[bgIndex].colour;
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * bpl);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = row[x];
                const std::uint32_t c = p & kRgb;
                row[x] = (p & ~kRgb) | (c == bg ? kWhite : inkFor(c, bgIndex));
            }
        }
    };

    // A tile where backgrounds meet (a window's edge, a title bar, a
    // button) is measured against the one of them it holds most of. A pixel
    // of the tile is paper too where it belongs to a neighbouring tile's
    // background: where it joins, by steps of barely any colour difference,
    // a pixel on the tile's edge whose neighbour outside (in another tile)
    // is close to one of the other backgrounds around (the far side of a
    // window's edge, the rest of a gradient). A stroke of text is set off from the background it stands
    // on by the steps of its edge, so it stays ink, whatever its colour.
    constexpr float kSameColour = 0.06f; // close to a background
    constexpr float kStep = 0.03f;       // a step within one smooth area
    std::array<std::uint32_t, kPaperTile * kPaperTile> colour{};
    std::array<std::uint8_t, kPaperTile * kPaperTile> joined{};
    std::vector<int> reach;
    // The last row of the tile row above and the last column of the tile to
    // the left, as they were before their conversion.
    std::vector<std::uint32_t> aboveRow(static_cast<std::size_t>(width)), nextAbove(aboveRow.size());
    std::array<std::uint32_t, kPaperTile> leftColumn{}, nextLeft{};
    const auto convertMixed = [&](int tx, int ty, const std::array<std::uint8_t, 9>& near, int nearCount) {
        const int x0 = tx * kPaperTile, x1 = std::min(width, x0 + kPaperTile);
        const int y0 = ty * kPaperTile, y1 = std::min(height, y0 + kPaperTile);
        const int w = x1 - x0, h = y1 - y0;
        const auto cell = [&](int x, int y) { return static_cast<std::size_t>(y * kPaperTile + x); };
        std::array<int, 9> count{};
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + (y0 + y) * bpl) + x0;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = row[x] & kRgb;
                colour[cell(x, y)] = c;
                for (int k = 0; k < nearCount; ++k)
                    if (distance(labOf(c), map.backgrounds[near[static_cast<std::size_t>(k)]].lab) <= kSameColour) {
                        ++count[static_cast<std::size_t>(k)];
                        break;
                    }
            }
        }
        int chosenK = 0;
        for (int k = 1; k < nearCount; ++k)
            if (count[static_cast<std::size_t>(k)] > count[static_cast<std::size_t>(chosenK)])
                chosenK = k;
        const std::uint8_t chosen = near[static_cast<std::size_t>(chosenK)];

        reach.clear();
        std::fill(joined.begin(), joined.end(), std::uint8_t{0});
        const auto join = [&](int x, int y) {
            if (!joined[cell(x, y)]) {
                joined[cell(x, y)] = 1;
                reach.push_back(static_cast<int>(cell(x, y)));
            }
        };
        const auto step = [&](std::uint32_t a, std::uint32_t b) {
            return a == b || distance(labOf(a), labOf(b)) <= kStep;
        };
        const auto fromOutside = [&](int x, int y, int ox, int oy) {
            const int gx = x0 + ox, gy = y0 + oy;
            if (gx < 0 || gy < 0 || gx >= width || gy >= height)
                return;
            const std::uint8_t there = at(gx / kPaperTile, gy / kPaperTile);
            if (there == chosen)
                return;
            // The tiles to the left and above are converted already: their
            // edge pixels as they were are kept.
            const std::uint32_t c = ox < 0   ? leftColumn[static_cast<std::size_t>(y)]
                                    : oy < 0 ? aboveRow[static_cast<std::size_t>(gx)]
                                             : reinterpret_cast<const std::uint32_t*>(pixels + gy * bpl)[gx] & kRgb;
            if (!step(c, colour[cell(x, y)]))
                return;
            for (int k = 0; k < nearCount; ++k)
                if (near[static_cast<std::size_t>(k)] != chosen &&
                    distance(labOf(c), map.backgrounds[near[static_cast<std::size_t>(k)]].lab) <= kSameColour) {
                    join(x, y);
                    return;
                }
        };
        for (int y = 0; y < h; ++y) {
            fromOutside(0, y, -1, y);
            fromOutside(w - 1, y, w, y);
        }
        for (int x = 0; x < w; ++x) {
            fromOutside(x, 0, x, -1);
            fromOutside(x, h - 1, x, h);
        }
        while (!reach.empty()) {
            const int i = reach.back();
            reach.pop_back();
            const int x = i % kPaperTile, y = i / kPaperTile;
            const std::uint32_t c = colour[static_cast<std::size_t>(i)];
            const auto spread = [&](int nx, int ny) {
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && !joined[cell(nx, ny)] && step(colour[cell(nx, ny)], c))
                    join(nx, ny);
            };
            spread(x - 1, y);
            spread(x + 1, y);
            spread(x, y - 1);
            spread(x, y + 1);
        }
        const std::uint32_t bg = map.backgrounds[chosen].colour;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + (y0 + y) * bpl) + x0;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = colour[cell(x, y)];
                row[x] = (row[x] & ~kRgb) | (joined[cell(x, y)] || c == bg ? kWhite : inkFor(c, chosen));
            }
        }
    };

    for (int ty = 0; ty < map.rows; ++ty) {
        const int lastRow = std::min(height, (ty + 1) * kPaperTile) - 1;
        const auto* last = reinterpret_cast<const std::uint32_t*>(pixels + lastRow * bpl);
        for (int x = 0; x < width; ++x)
            nextAbove[static_cast<std::size_t>(x)] = last[x] & kRgb;
        for (int tx = 0; tx < map.columns; ++tx) {
            const int lastColumn = std::min(width, (tx + 1) * kPaperTile) - 1;
            for (int y = ty * kPaperTile; y <= lastRow; ++y)
                nextLeft[static_cast<std::size_t>(y - ty * kPaperTile)] =
                    reinterpret_cast<const std::uint32_t*>(pixels + y * bpl)[lastColumn] & kRgb;
            const std::uint8_t own = at(tx, ty);
            std::array<std::uint8_t, 9> near{};
            int nearCount = 0;
            near[static_cast<std::size_t>(nearCount++)] = own;
            for (int ny = std::max(0, ty - 1); ny <= std::min(map.rows - 1, ty + 1); ++ny)
                for (int nx = std::max(0, tx - 1); nx <= std::min(map.columns - 1, tx + 1); ++nx) {
                    const std::uint8_t n = at(nx, ny);
                    if (std::find(near.begin(), near.begin() + nearCount, n) == near.begin() + nearCount)
                        near[static_cast<std::size_t>(nearCount++)] = n;
                }
            if (nearCount == 1)
                convertUniform(tx * kPaperTile, ty * kPaperTile, std::min(width, (tx + 1) * kPaperTile),
                               std::min(height, (ty + 1) * kPaperTile), own);
            else
                convertMixed(tx, ty, near, nearCount);
            std::swap(leftColumn, nextLeft);
        }
        std::swap(aboveRow, nextAbove);
    }
}

} // namespace convert
