#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The pixel pass of a colour conversion: exact colour pairs, a colour for
// every pixel no pair matched, and a one-pixel frame; or, in paper mode,
// the exact pairs, every pixel they did not match turned into ink on white
// paper (convert/paper.h), and the frame.
namespace convert {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// A colour value 0x00BBGGRR as its three bytes; the top byte is ignored.
[[nodiscard]] constexpr Rgb SplitCol(std::int32_t colour)
{
    const auto u = static_cast<std::uint32_t>(colour);
    return {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>((u >> 8) & 0xFF),
            static_cast<std::uint8_t>((u >> 16) & 0xFF)};
}

// A stored colour text: "&H" and hexadecimal digits (an unsigned 32-bit
// pattern), or a signed decimal number with optional blanks around it.
[[nodiscard]] std::optional<std::int32_t> parseColour(const QString& text);

struct ColourMap {
    int count = 0; // pairs 1..count apply; the lowest-numbered match wins
    std::array<Rgb, 8> from{};
    std::array<Rgb, 8> to{};
    bool otherOn = false;
    Rgb other{};
    bool frameOn = false;
    Rgb frame{};
    // Paper mode: the pixels no pair matched go to paper and ink instead of
    // staying or taking the other colour, which is not used.
    bool paper = false;
};

// Converts 32-bit pixels in place (bytes blue, green, red, spare, as QImage's
// RGB32 lays them out); every test reads the pixel as it was before the pass.
void convertPixels(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine, const ColourMap& map);

} // namespace convert
