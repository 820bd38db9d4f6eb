#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

// The save dialog's arithmetic: the name a typed text is saved under, and
// how the preview is fitted into its frame.
namespace output {

enum class ImageFormat;

// The file name for the typed text: the type's extension (".jpg" or
// ".bmp") replaces a last four characters that equal it in any letter
// case, else it is appended. "Shot.JPG" -> "Shot.jpg", "shot.bmp" ->
// "shot.bmp.jpg" (as JPEG).
[[nodiscard]] QString saveFileName(const QString& typed, ImageFormat format);

// Why the typed text cannot name a file in the chosen folder; empty when it
// can. A name that would leave the folder ("/", "." and "..") or hold a NUL
// is refused; an over-long one is left to the file system to refuse.
[[nodiscard]] QString nameProblem(const QString& fileName);

// The preview of a picture of `natural` twips in the frame: shrunk by 1.05
// while it is at least 2300 twips wide or 2000 high, then centred on the
// frame (the top on a whole twip).
[[nodiscard]] QRectF fitPreview(QSizeF natural, const QRectF& frame);

} // namespace output
