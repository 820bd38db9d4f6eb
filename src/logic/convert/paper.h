#pragma once

#include "convert/engine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The "paper" pass: a dark picture becomes ink on white paper. Each region's
// background (the colour most of it is made of) becomes white, and every
// other colour becomes ink as dark as it stood out from that background, in
// the OKLab colour space, keeping its hue; a light picture comes out nearly
// unchanged.
namespace convert {

struct Oklab {
    float L = 0, a = 0, b = 0;
};

[[nodiscard]] Oklab toOklab(Rgb c);
// The nearest sRGB colour of the same lightness and hue: chroma is reduced
// until the colour fits.
[[nodiscard]] Rgb fromOklab(Oklab c);

// One colour against one background: the background itself white, a colour
// as far from it as a colour can be (white on black) black, in between
// lighter ink; the colour's hue kept and its chroma as far as the ink's
// lightness allows.
[[nodiscard]] Rgb paperColour(Rgb colour, Rgb background);

// The pass's regions are square tiles of this many pixels a side.
inline constexpr int kPaperTile = 16;

// The background found for each tile of the picture, row by row
// (ceil(width / kPaperTile) per row).
[[nodiscard]] std::vector<Rgb> paperBackgrounds(const std::uint8_t* pixels, int width, int height,
                                                std::ptrdiff_t bytesPerLine);

// Converts 32-bit pixels in place (bytes blue, green, red, spare); the spare
// byte is kept.
void paperPixels(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine);

} // namespace convert
