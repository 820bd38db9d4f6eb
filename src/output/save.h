#pragma once

#include "output/jpeg.h"

#include <QImage>
#include <QString>

class QWidget;
namespace platform {
class Clipboard;
class MessageBoxes;
} // namespace platform

// Saving the current picture: the overwrite question, the JPEG branch (the
// clipboard's picture) and the bitmap branch (the displayed picture).
namespace output {

enum class SaveOutcome { Written, Declined, Failed };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    QString error; // for Failed: what went wrong, for the user
};

// The JPEG host: holds the picture taken from the clipboard while it is
// encoded.
class PictureView final {
public:
    // Takes the clipboard's picture (none when the clipboard holds none).
    void Getpicview(platform::Clipboard& clipboard);
    // Encodes the held picture to a new file; true when it was written.
    // With `overwrite`, an ordinary file at the name is deleted first.
    bool SaveJPEG(const QString& fileName, bool overwrite, int quality, WriteResult* why = nullptr);
    void ClearPicture() { picture_ = QImage(); }
    [[nodiscard]] bool hasPicture() const { return !picture_.isNull(); }

private:
    QImage picture_;
};

struct SaveContext {
    platform::MessageBoxes& messages;
    platform::Clipboard& clipboard;
    QWidget* owner = nullptr;
    QImage displayed; // the main window's picture, for bitmaps
};

// Writes the current picture to `path`, asking before it replaces a file.
[[nodiscard]] SaveResult SaveImage(SaveContext& ctx, const QString& path, bool asBitmap);
// Saves as the next numbered JPEG in `folder`; the result is only for logs.
SaveResult AutoSaveImage(SaveContext& ctx, const QString& folder);

} // namespace output
