#pragma once

#include <Qt>

class QWidget;

// What the program's small fixed windows share.
namespace look {

// The logical resolution of the widget's screen (or the primary screen's).
[[nodiscard]] double screenDpi(const QWidget* w = nullptr);
// A fixed-size dialog frame with a caption, with or without a close box.
[[nodiscard]] Qt::WindowFlags fixedDialog(bool closeBox);
// The dialogs' light grey background, &H00E0E0E0.
void lightGrey(QWidget* w);
// The compact type the small fixed layouts are drawn for (8 points).
void compactType(QWidget* w);

} // namespace look
