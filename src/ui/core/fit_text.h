#pragma once

class QWidget;

// The small dialogs are laid out in twips, drawn for a compact type. Each
// text label is made as wide as its text, so it lies over nothing beside
// it. Where a caption does not fit its control at the desktop's type and
// scale (a push button needs its text and a small margin, a check box its
// box, a gap and its text), the whole window grows in proportion: every
// control's place and size, and `top`'s size, are scaled by one factor, so
// no control grows over a neighbour.
void fitCaptions(QWidget* top);

// Controls laid out edge to edge in twips share a pixel or two with their
// neighbour (a row 240 twips below one 255 high). Where two visible
// siblings overlap by a sliver (60 twips at most), the earlier one (left, or
// above) ends where the later one starts, cut along the axis of the smaller
// overlap; a child that runs past its parent's edge ends at it. Larger
// overlaps, which are meant (one control covering another), stay.
void separateNeighbours(QWidget* top);
