#include "convert/engine.h"

#include <algorithm>

namespace convert {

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

constexpr std::uint32_t packed(Rgb c)
{
    return static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.r) << 16);
}

} // namespace

void convertPixels(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine, const ColourMap& map)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const int n = std::clamp(map.count, 0, 8);
    std::array<std::uint32_t, 8> from{}, to{};
    for (int k = 0; k < n; ++k) {
        from[static_cast<std::size_t>(k)] = packed(map.from[static_cast<std::size_t>(k)]);
        to[static_cast<std::size_t>(k)] = packed(map.to[static_cast<std::size_t>(k)]);
    }
    const std::uint32_t other = packed(map.other);
    const std::uint32_t frame = packed(map.frame);
    constexpr std::uint32_t kRgb = 0x00FFFFFFu;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t colour = p & kRgb;
            std::uint32_t out = colour;
            bool matched = false;
            for (int k = 0; k < n; ++k) {
                if (colour == from[static_cast<std::size_t>(k)]) {
                    out = to[static_cast<std::size_t>(k)];
                    matched = true;
                    break;
                }
            }
            if (!matched && map.otherOn)
                out = other;
            row[x] = (p & ~kRgb) | out; // the spare byte stays as read
        }
    }
    if (map.frameOn) {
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
