#pragma once

class QWidget;

// The small dialogs are laid out in twips, drawn for a compact type. Where
// the desktop's type is wider, captions would be cut: this widens every
// button, check box and text label to what its text needs, then the boxes
// around them and `top` itself (by at least `margin` pixels past the last
// control), never shrinking anything.
void growToFit(QWidget* top, int margin);
