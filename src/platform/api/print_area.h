#pragma once

// What a printer and the print layout say to each other, in twips.
namespace printing {

struct Area {
    double width = 0, height = 0; // the printable area
    double left = 0, top = 0;     // its own coordinates of its top-left corner
};

struct Placement {
    double x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

} // namespace printing
