#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

class QWidget;
class SerialWorker;
namespace platform {
class MessageBoxes;
} // namespace platform

// Saving the capture session's picture: the overwrite question, the formats,
// and the file written whole beside the old one before it takes its name,
// so that no failure ever loses the file that was there.
namespace output {

// The formats a picture is saved in, in the save dialog's order; the
// stored "SaveFileType" is the index.
enum class ImageFormat { Jpeg, Bitmap };

struct ImageFormatInfo {
    ImageFormat format;
    const char* extension; // ".jpg"
    const char* caption;   // the save dialog's type list
    // The whole file in memory; nullopt when the picture cannot be encoded.
    std::optional<QByteArray> (*encode)(const QImage& picture);
};

// Every format, in the save dialog's order.
[[nodiscard]] std::span<const ImageFormatInfo> imageFormats();
[[nodiscard]] const ImageFormatInfo& formatInfo(ImageFormat format);

// The JPEG of a saved picture (quality 90), and a standard 24-bit BMP at
// the picture's pixel size.
[[nodiscard]] std::optional<QByteArray> encodeSavedJpeg(const QImage& picture);
[[nodiscard]] std::optional<QByteArray> encodeBmp(const QImage& picture);

enum class SaveOutcome { Written, Declined, Failed };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    QString error; // for Failed: what went wrong, for the user
};

struct SaveContext {
    platform::MessageBoxes& messages;
    QWidget* owner = nullptr;
    QImage picture; // the session's current picture, as the window shows it
};

// Writes the picture to `path`, asking before it replaces a file. A
// replaced file keeps its old contents until the new ones are complete on
// the disk; a failure (no picture, encoder, disk full, permission) leaves it
// untouched and says why.
[[nodiscard]] SaveResult SaveImage(SaveContext& ctx, const QString& path, ImageFormat format);

// Auto-saves as the next numbered JPEG in a folder, in two halves: the name
// and the overwrite question on the calling (UI) thread, the encoding and
// writing on a worker thread of its own, in order, so that a large picture
// never holds up the window or the clipboard. Names still waiting to be
// written count as taken, and replacing one needs the user's Yes as
// replacing a file on disk does: nothing is replaced unasked, and a No
// loses only that capture.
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
    // Also on the worker thread: a failure the user should hear of, once
    // for each cause (the folder and the reason, whatever the file's
    // number) until a write succeeds again.
    void setFailureNotice(std::function<void(const QString&)> notice);
    // Waits until every queued write has ended, at most `ms`.
    bool waitIdle(int ms);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace output
