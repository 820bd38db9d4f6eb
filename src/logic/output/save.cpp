#include "output/save.h"

#include "output/image_files.h"
#include "serial_worker.h"
#include "services.h"

#include <QHash>

#include <mutex>

#include <cerrno>
#include <cstring>

namespace output {

void PictureView::Getpicview(platform::Clipboard& clipboard)
{
    picture_ = clipboard.image();
}

bool PictureView::SaveJPEG(const QString& fileName, bool overwrite, int quality, WriteResult* why)
{
    const auto fail = [&](WriteResult r) {
        if (why)
            *why = r;
        return false;
    };
    if (fileName.isEmpty())
        return fail(WriteResult::EmptyName);
    if (picture_.isNull())
        return fail(WriteResult::Failed);
    const auto bytes = encodeJpeg(picture_, quality);
    if (!bytes)
        return fail(WriteResult::Failed);
    if (overwrite && FileExists(fileName))
        DeleteFile(fileName);
    const WriteResult r = writeNewFile(fileName, *bytes);
    if (why)
        *why = r;
    return r == WriteResult::Written;
}

namespace {

// The failure with the system's reason, when there is one.
SaveResult couldNotWrite(const QString& path, int err)
{
    QString text = QStringLiteral("Could not write ") + path;
    if (err != 0)
        text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return {SaveOutcome::Failed, text};
}

// Something other than a file that may be replaced stands at the name.
SaveResult blocked(const QString& path)
{
    return {SaveOutcome::Failed, standsInTheWay(path)};
}

// The question asked before a file at the name is replaced; true for Yes.
bool askToReplace(SaveContext& ctx, const QString& path)
{
    return ctx.messages.askYesNo(ctx.owner, path + QStringLiteral(" already exists, overwrite?"),
                                 QStringLiteral("Overwrite File?"));
}

// Asks before a file at the name is replaced, and deletes it when the user
// agrees; false when the user declines.
bool mayReplace(SaveContext& ctx, const QString& path)
{
    if (!FileExists(path))
        return true;
    if (!askToReplace(ctx, path))
        return false;
    DeleteFile(path);
    return true;
}

SaveResult noPicture()
{
    return {SaveOutcome::Failed, QStringLiteral("There is no picture on the clipboard to save.")};
}

// The JPEG branch's end: encodes the view's picture into a new file; with
// `replace` an ordinary file at the name is deleted first, otherwise
// anything there makes it fail. Safe on any thread.
SaveResult finishJpeg(PictureView& view, const QString& path, bool replace)
{
    WriteResult why = WriteResult::Failed;
    errno = 0;
    const bool written = view.SaveJPEG(path, replace, 90, &why);
    const int err = errno;
    view.ClearPicture();
    if (written)
        return {SaveOutcome::Written, {}};
    if (why == WriteResult::Exists)
        return blocked(path);
    return couldNotWrite(path, err);
}

} // namespace

SaveResult SaveImage(SaveContext& ctx, const QString& path, bool asBitmap)
{
    if (!mayReplace(ctx, path))
        return {SaveOutcome::Declined, {}};
    if (asBitmap) {
        if (!whatIsAt(path).isEmpty())
            return blocked(path);
        errno = 0;
        if (!writeBmp(path, ctx.displayed))
            return couldNotWrite(path, errno);
        return {SaveOutcome::Written, {}};
    }
    PictureView view;
    view.Getpicview(ctx.clipboard);
    if (!view.hasPicture())
        return noPicture();
    return finishJpeg(view, path, true);
}

} // namespace output

namespace output {

struct AutoSaver::State {
    std::shared_ptr<SerialWorker> worker;
    std::mutex m;
    QHash<QString, int> pending; // names queued and not yet written, with their count
    std::function<void(const QString&)> report;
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

bool AutoSaver::waitIdle(int ms)
{
    return state_->worker->waitIdle(std::chrono::milliseconds(ms));
}

SaveResult AutoSaver::save(SaveContext& ctx, const QString& folder)
{
    const auto reserved = [this](const QString& name) {
        const std::lock_guard lock(state_->m);
        return state_->pending.contains(name);
    };
    const QString path = NextAutoName(folder, reserved);
    // A name still waiting to be written is as good as a file on disk: it
    // is replaced only with the user's Yes, like a file that is there. The
    // deletion is left to the worker, in order, after the earlier write.
    // Queued first, then the disk: a write that ends between the two looks
    // is then seen on the disk, never missed by both.
    const bool replace = reserved(path) || FileExists(path);
    if (replace && !askToReplace(ctx, path))
        return {SaveOutcome::Declined, {}};
    auto view = std::make_shared<PictureView>();
    view->Getpicview(ctx.clipboard);
    if (!view->hasPicture())
        return noPicture();
    {
        const std::lock_guard lock(state_->m);
        ++state_->pending[path];
    }
    state_->worker->post([state = state_, view, path, replace] {
        const SaveResult r = finishJpeg(*view, path, replace);
        const std::lock_guard lock(state->m);
        // Another save of the same name may still be queued behind this one.
        if (--state->pending[path] <= 0)
            state->pending.remove(path);
        if (r.outcome == SaveOutcome::Failed && state->report)
            state->report(r.error);
    });
    return {SaveOutcome::Written, {}};
}

} // namespace output
