#pragma once

#include "output/jpeg.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class SerialWorker;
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
// Auto-saves as the next numbered JPEG in a folder, in two halves: the name, the overwrite question and the
// clipboard's picture on the calling (UI) thread, the encoding and writing on
// a worker thread of its own, in order, so that a large picture never holds
// up the window or the clipboard. Names still waiting to be written count as
// taken, and replacing one needs the user's Yes as replacing a file on disk
// does: nothing is replaced unasked, and a No loses only that capture.
class AutoSaver final {
public:
    // Writes on `worker` when given (tests hold it up), else on a worker of
    // its own.
    explicit AutoSaver(std::shared_ptr<SerialWorker> worker = {});
    // Waits for the writes still queued (ten seconds at most): a capture
    // taken just before the end is not lost.
    ~AutoSaver();
    AutoSaver(const AutoSaver&) = delete;
    AutoSaver& operator=(const AutoSaver&) = delete;

    // Written here means queued; the result is only for logs, and so is
    // the failure of a queued write, which goes to the report (on the
    // worker thread).
    SaveResult save(SaveContext& ctx, const QString& folder);
    void setFailureReport(std::function<void(const QString&)> report);
    // Waits until every queued write has ended, at most `ms`.
    bool waitIdle(int ms);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace output
