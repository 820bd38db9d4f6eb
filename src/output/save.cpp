/*
 * Saves the current picture to a path and turns each ending into an outcome with a text for the
 * user. An existing file is asked about and deleted first, then one of two branches writes: the
 * bitmap from the displayed picture, or the JPEG from the clipboard's picture through a
 * short-lived PictureView. Automatic saving takes the JPEG branch under a generated name.
 */
#include "output/save.h"

#include "output/image_files.h"
#include "platform/services.h"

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
    // A missing picture has no code of its own and reports Failed, like an encoding error.
    if (picture_.isNull())
        return fail(WriteResult::Failed);
    // Encoded before the deletion below, so a failure here leaves the existing file alone.
    const auto bytes = encodeJpeg(picture_, quality);
    if (!bytes)
        return fail(WriteResult::Failed);
    if (overwrite && FileExists(fileName))
        DeleteFile(fileName);
    // Whatever still stands at the name, because it was not deleted, comes back as Exists.
    const WriteResult r = writeNewFile(fileName, *bytes);
    if (why)
        *why = r;
    return r == WriteResult::Written;
}

namespace {

// The failure with the system's reason, when there is one.
SaveResult couldNotWrite(const QString& path, int err)
{
    // An err of 0 means no known reason, and the text ends after the path.
    QString text = QStringLiteral("Could not write ") + path;
    if (err != 0)
        text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return {SaveOutcome::Failed, text};
}

} // namespace

SaveResult SaveImage(SaveContext& ctx, const QString& path, bool asBitmap)
{
    if (FileExists(path)) {
        if (!ctx.messages.askYesNo(ctx.owner, path + QStringLiteral(" already exists, overwrite?"),
                                   QStringLiteral("Overwrite File?")))
            return {SaveOutcome::Declined, {}};
        // The result is not looked at here; anything left at the path is caught in either branch
        // and reported by inTheWay.
        DeleteFile(path);
    }
    const auto inTheWay = [&] {
        return SaveResult{SaveOutcome::Failed, path + QStringLiteral(" could not be written: ") + whatIsAt(path) +
                                                   QStringLiteral(" is there.")};
    };
    if (asBitmap) {
        if (!whatIsAt(path).isEmpty())
            return inTheWay();
        // Cleared so that an error left by an earlier call is not reported as the reason.
        errno = 0;
        if (!writeBmp(path, ctx.displayed))
            return couldNotWrite(path, errno);
        return {SaveOutcome::Written, {}};
    }
    PictureView view;
    view.Getpicview(ctx.clipboard);
    if (!view.hasPicture())
        return {SaveOutcome::Failed, QStringLiteral("There is no picture on the clipboard to save.")};
    WriteResult why = WriteResult::Failed;
    errno = 0;
    const bool written = view.SaveJPEG(path, true, 90, &why);
    // Copied before ClearPicture, which could change errno while releasing the picture.
    const int err = errno;
    view.ClearPicture();
    if (written)
        return {SaveOutcome::Written, {}};
    if (why == WriteResult::Exists)
        return inTheWay();
    return couldNotWrite(path, err);
}

SaveResult AutoSaveImage(SaveContext& ctx, const QString& folder)
{
    // An existing file at the generated name would bring up the same overwrite question.
    return SaveImage(ctx, NextAutoName(folder), false);
}

} // namespace output
