#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

class QObject;
class QTimer;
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
enum class ImageFormat { Jpeg, Bitmap, Png };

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
// A lossless 8-bit RGB PNG (the clipboard's encoder).
[[nodiscard]] std::optional<QByteArray> encodeSavedPng(const QImage& picture);

// The format auto-save writes, as the "AutoSaveFormat" text reads: "PNG"
// (in any case) for PNG, anything else (JPEG, missing, unknown) for JPEG.
[[nodiscard]] ImageFormat autoSaveFormat(const QString& text);
// The text stored for an auto-save format: "JPEG" or "PNG".
[[nodiscard]] QString autoSaveFormatText(ImageFormat format);

// Waiting only from AutoSaver, before its end.
enum class SaveOutcome { Written, Declined, Failed, Waiting };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    QString error; // for Failed: what went wrong, for the user; from AutoSaver also what Declined and Waiting mean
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

// Auto-saves as the next numbered JPEG (or PNG) in a folder; the numbers
// are counted among the files of the format written. The UI thread only
// hands the picture over: making the folder, looking for the next free
// name and writing the file all happen on a worker thread of its own, one
// save after another, so a slow or hung folder (a network share that went
// away) never holds up the window, the clipboard or the commands. A name
// that another program (a second Vistrel) took after the search is passed
// over for the next free number: the file is linked into place only where
// nothing is, so nothing is overwritten. Replacing the last name
// (Vistrel200.jpg) needs the user's Yes, asked on the UI thread while the
// worker waits; one question at a time, and a No loses only that capture.
class AutoSaver final {
public:
    // How long a save may wait on its folder before it counts as waiting
    // for a folder that does not answer.
    static constexpr int kWaitingMs = 4000;

    // The outcomes, the question and the notices are told on `home`'s
    // thread (the UI thread). Writes on `worker` when given (tests hold it
    // up), else on a worker of its own.
    explicit AutoSaver(QObject* home, std::shared_ptr<SerialWorker> worker = {});
    // Waits for the writes still queued (ten seconds at most): a capture
    // taken just before the end is not lost. A question still to come is
    // answered No.
    ~AutoSaver();
    AutoSaver(const AutoSaver&) = delete;
    AutoSaver& operator=(const AutoSaver&) = delete;

    // The overwrite question's box, owned by the window `owner` gives.
    void setQuestion(platform::MessageBoxes* messages, std::function<QWidget*()> owner);
    // Every failure, for the log.
    void setFailureReport(std::function<void(const QString&)> report);
    // A failure the user should hear of, once for each cause (the folder
    // and the reason, whatever the file's number) until a write succeeds
    // again.
    void setFailureNotice(std::function<void(const QString&)> notice);
    // A save has waited kWaitingMs on a folder that does not answer: told
    // once until the folder answers again.
    void setWaitingNotice(std::function<void(const QString&)> notice);

    // What became of one save, told on the home thread: Waiting (once, for
    // a save held up by a folder that does not answer; it is still written
    // when the folder answers), then Written, Declined or Failed.
    using Done = std::function<void(const SaveResult&)>;
    // Queues the picture for the next free name in `folder`, in `format`
    // (JPEG or PNG; a bitmap is written as JPEG).
    void save(const QImage& picture, const QString& folder, Done done = {}, ImageFormat format = ImageFormat::Jpeg);
    // Runs `task` on the worker after the saves queued so far (other work
    // in the folder: crash leftovers, making it for the file manager), then
    // `then` on the home thread.
    void post(std::function<void()> task, std::function<void()> then = {});
    // The overwrite question is open.
    [[nodiscard]] bool asking() const;
    // Waits until every queued write has ended, at most `ms`.
    bool waitIdle(int ms);

    // Makes the folder (and those above it) where missing; empty when it is
    // there, else why not, naming the folder.
    [[nodiscard]] static QString makeFolder(const QString& folder);

private:
    void watch();

    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<QTimer> watch_;
};

} // namespace output
