#include "output/save.h"

#include "atomic_file.h"
#include "output/image_files.h"
#include "output/jpeg.h"
#include "serial_worker.h"
#include "services.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>

#include <array>
#include <mutex>

namespace output {

std::optional<QByteArray> encodeSavedJpeg(const QImage& picture)
{
    return encodeJpeg(picture, 90);
}

std::optional<QByteArray> encodeBmp(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB888)))
        return std::nullopt;
    return bytes;
}

namespace {
constexpr std::array<ImageFormatInfo, 2> kFormats{{
    {ImageFormat::Jpeg, ".jpg", "JPEG    (*.jpg)", encodeSavedJpeg},
    {ImageFormat::Bitmap, ".bmp", "Bitmap (*.Bmp)", encodeBmp},
}};
static_assert(static_cast<std::size_t>(ImageFormat::Bitmap) + 1 == kFormats.size(), "a row for every format");
} // namespace

std::span<const ImageFormatInfo> imageFormats()
{
    return kFormats;
}

const ImageFormatInfo& formatInfo(ImageFormat format)
{
    for (const ImageFormatInfo& f : kFormats)
        if (f.format == format)
            return f;
    return kFormats.front();
}

namespace {

// The failure with the system's reason, when there is one.
SaveResult couldNotWrite(const QString& path, const atomicfile::Result& r, bool replacing)
{
    QString text = QStringLiteral("Could not write ") + path;
    if (const QString why = r.reason(); !why.isEmpty())
        text += QStringLiteral(": ") + why;
    text += QLatin1Char('.');
    if (replacing)
        text += QStringLiteral(" The file that was there is unchanged.");
    return {SaveOutcome::Failed, text};
}

// Something other than a file that may be replaced stands at the name.
SaveResult blocked(const QString& path)
{
    return {SaveOutcome::Failed, standsInTheWay(path)};
}

// Only a writable ordinary file is replaced: a folder, a link (which a
// write would follow, or lose) or a read-only file stays as it is.
bool mayBeReplaced(const QString& path)
{
    const QString what = whatIsAt(path);
    return what.isEmpty() || what == QLatin1String("a file");
}

// The question asked before a file at the name is replaced; true for Yes.
bool askToReplace(SaveContext& ctx, const QString& path)
{
    return ctx.messages.askYesNo(ctx.owner, path + QStringLiteral(" already exists, overwrite?"),
                                 QStringLiteral("Overwrite File?"));
}

SaveResult noPicture()
{
    return {SaveOutcome::Failed, QStringLiteral("There is no picture to save.")};
}

// Encodes the picture and writes it at the path: with `replace` over an
// ordinary writable file (the old contents stay until the new ones are
// whole on the disk), otherwise only where nothing is. Safe on any thread.
SaveResult writePicture(const QImage& picture, const QString& path, ImageFormat format, bool replace)
{
    // One look at what is there serves both questions.
    const QString what = replace ? whatIsAt(path) : QString();
    if (!what.isEmpty() && what != QLatin1String("a file"))
        return blocked(path);
    const auto bytes = formatInfo(format).encode(picture);
    if (!bytes)
        return {SaveOutcome::Failed, QStringLiteral("The picture could not be encoded for ") + path + QLatin1Char('.')};
    const bool there = !what.isEmpty();
    const atomicfile::Result r = replace ? atomicfile::replace(path, *bytes) : atomicfile::writeNew(path, *bytes);
    if (r.ok())
        return {SaveOutcome::Written, {}};
    if (r.status == atomicfile::Status::Exists)
        return blocked(path);
    return couldNotWrite(path, r, there);
}

} // namespace

SaveResult SaveImage(SaveContext& ctx, const QString& path, ImageFormat format)
{
    if (ctx.picture.isNull())
        return noPicture();
    if (!mayBeReplaced(path))
        return blocked(path);
    const bool there = FileExists(path);
    if (there && !askToReplace(ctx, path))
        return {SaveOutcome::Declined, {}};
    return writePicture(ctx.picture, path, format, there);
}

} // namespace output

namespace output {

struct AutoSaver::State {
    std::shared_ptr<SerialWorker> worker;
    std::mutex m;
    QHash<QString, int> pending; // names queued and not yet written, with their count
    std::function<void(const QString&)> report;
    std::function<void(const QString&)> notice;
    QString lastCause; // of the last failure told; empty after a write that worked
};

AutoSaver::AutoSaver(std::shared_ptr<SerialWorker> worker) : state_(std::make_shared<State>())
{
    state_->worker = worker ? std::move(worker) : SerialWorker::start();
}

AutoSaver::~AutoSaver()
{
    state_->worker->stop();
    state_->worker->waitIdle(std::chrono::seconds(10));
}

void AutoSaver::setFailureReport(std::function<void(const QString&)> report)
{
    const std::lock_guard lock(state_->m);
    state_->report = std::move(report);
}

void AutoSaver::setFailureNotice(std::function<void(const QString&)> notice)
{
    const std::lock_guard lock(state_->m);
    state_->notice = std::move(notice);
}

bool AutoSaver::waitIdle(int ms)
{
    return state_->worker->waitIdle(std::chrono::milliseconds(ms));
}

SaveResult AutoSaver::save(SaveContext& ctx, const QString& folder)
{
    if (ctx.picture.isNull())
        return noPicture();
    const auto reserved = [this](const QString& name) {
        const std::lock_guard lock(state_->m);
        return state_->pending.contains(name);
    };
    const QString path = NextAutoName(folder, reserved);
    // A name still waiting to be written is as good as a file on disk: it
    // is replaced only with the user's Yes, like a file that is there; the
    // replacing write follows the earlier one on the worker, in order.
    // Queued first, then the disk: a write that ends between the two looks
    // is then seen on the disk, never missed by both.
    const bool replace = reserved(path) || FileExists(path);
    if (replace && !askToReplace(ctx, path))
        return {SaveOutcome::Declined, {}};
    {
        const std::lock_guard lock(state_->m);
        ++state_->pending[path];
    }
    state_->worker->post([state = state_, picture = ctx.picture, path, replace] {
        const SaveResult r = writePicture(picture, path, ImageFormat::Jpeg, replace);
        const std::lock_guard lock(state->m);
        // Another save of the same name may still be queued behind this one.
        if (--state->pending[path] <= 0)
            state->pending.remove(path);
        if (r.outcome == SaveOutcome::Written) {
            state->lastCause.clear();
            return;
        }
        if (state->report)
            state->report(r.error);
        // The same failure for the next number is the same cause.
        QString cause = r.error;
        cause.replace(path, QFileInfo(path).absolutePath());
        if (cause != state->lastCause && state->notice)
            state->notice(r.error);
        state->lastCause = cause;
    });
    return {SaveOutcome::Written, {}};
}

} // namespace output
