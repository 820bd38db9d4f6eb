#include "core/capture_session.h"

#include "core/app_folder.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/settings.h"
#include "output/save.h"
#include "services.h"

#include <utility>

namespace {
void logSaveFailure(const QString& error)
{
    qWarning("vistrel: auto-save failed: %s", qPrintable(error));
}
} // namespace

CaptureSession::CaptureSession(SettingsStore& store, platform::Services& services)
    : store_(store), services_(services), printEngine_(store, *services.printers), autoSaver_(this)
{
    autoSaver_.setFailureReport(logSaveFailure);
    autoSaver_.setQuestion(services_.messages.get(), [this] { return owner(); });
    // Auto Save runs unattended: a write that fails (a full disk, a folder
    // gone or not writable) is told at once, not only logged; so is a
    // folder that does not answer, once.
    autoSaver_.setFailureNotice([this](const QString& error) {
        if (services_.notifications)
            services_.notifications->warn(QStringLiteral("Auto Save failed"), error);
    });
    autoSaver_.setWaitingNotice([this](const QString& why) {
        if (services_.notifications)
            services_.notifications->notify(QStringLiteral("Auto Save is waiting"),
                                            why.left(1).toUpper() + why.mid(1) + QLatin1Char('.'));
    });
}

quint64 CaptureSession::newCapture()
{
    return ++capture_;
}

void CaptureSession::copy(const QImage& picture)
{
    services_.clipboard->setImage(picture);
}

void CaptureSession::setToggles(const Toggles& t)
{
    if (t == toggles_)
        return;
    toggles_ = t;
    emit togglesChanged(toggles_);
}

void CaptureSession::setSave(bool on)
{
    Toggles t = toggles_;
    t.save = on;
    setToggles(t);
}

void CaptureSession::setPrint(bool on)
{
    Toggles t = toggles_;
    t.print = on;
    setToggles(t);
}

void CaptureSession::setConvert(bool on)
{
    Toggles t = toggles_;
    t.convert = on;
    setToggles(t);
}

void CaptureSession::setPreset(int index, Store store)
{
    Toggles t = toggles_;
    t.preset = index;
    setToggles(t);
    if (store == Store::Yes)
        options::write(store_, options::ListIndex, QString::number(index));
}

void CaptureSession::loadToggles()
{
    // A text that does not convert leaves the toggle as it is.
    Toggles t = toggles_;
    if (const auto v = options::on(store_, options::AutoSave))
        t.save = *v;
    if (const auto v = options::on(store_, options::AutoPrint))
        t.print = *v;
    setToggles(t);
}

void CaptureSession::storeToggles()
{
    options::write(store_, options::AutoSave, toggles_.save);
    options::write(store_, options::AutoPrint, toggles_.print);
}

void CaptureSession::show(const QImage& picture, const QRectF& twips)
{
    displayed_ = picture;
    emit displayChanged(displayed_, twips);
}

void CaptureSession::Rtrn(int n)
{
    const auto priority = [](bool raised) {
        platform::SetProcPriority(
            0, 0, raised ? platform::ABOVE_NORMAL_PRIORITY_CLASS : platform::BELOW_NORMAL_PRIORITY_CLASS);
    };
    // A later conversion starts from this one.
    if (auto converted = convert::convertWithPreset(store_, n, displayed_, colourMap_, priority))
        show(*converted);
    // Converted or not, the clipboard holds what the display shows.
    if (!displayed_.isNull())
        services_.clipboard->setImage(displayed_);
}

void CaptureSession::AutoSaveImage()
{
    autoSave(capture_);
}

void CaptureSession::autoSave(quint64 capture)
{
    // The picture is encoded and written off this thread, and the folder
    // made and searched there too (it may hang); the failures are logged
    // and told by the saver, and the outcome is said with the number.
    autoSaver_.save(
        displayed_, folder_ ? folder_() : appFolderPath(),
        [this, capture](const output::SaveResult& r) {
            switch (r.outcome) {
            case output::SaveOutcome::Waiting:
                emit saveWaiting(capture, r.error);
                return;
            case output::SaveOutcome::Written:
                emit saveEnded(capture, true, {});
                return;
            case output::SaveOutcome::Declined:
            case output::SaveOutcome::Failed:
                emit saveEnded(capture, false, r.error);
                return;
            }
        },
        output::autoSaveFormat(options::text(store_, options::AutoSaveFormat)));
}

PrintResult CaptureSession::prnt(PrintRequest request)
{
    return Printit(printEngine_.defaultMode(), request); // the mode "PrntOpt" gives
}

PrintResult CaptureSession::Printit(bool normal, PrintRequest request)
{
    // A copy: the print waits on the print server, and the display may
    // change meanwhile; the page is the picture asked for. The key that
    // made the picture is used up by this print, whether it passes its
    // filter or not.
    const QImage picture = displayed_;
    const CaptureOrigin origin = std::exchange(origin_, CaptureOrigin::None);
    printEngine_.Printit(normal, picture, twipsPerPixel(), origin, request == PrintRequest::Explicit);
    if (printEngine_.last() == PrintEngine::Last::Sent)
        printFailureTold_.clear();
    const QString& why = printEngine_.failure();
    if (why.isEmpty())
        return {};
    // Said wherever the print was asked for (a key, a menu, the print
    // dialog, Auto Print, a desktop's key bound to the command line), once
    // for each cause: a print server that stays away is told once.
    if (why != printFailureTold_ && services_.notifications) {
        printFailureTold_ = why;
        services_.notifications->notify(QStringLiteral("Nothing was printed"),
                                        why.left(1).toUpper() + why.mid(1) + QLatin1Char('.'));
    }
    return {true, why};
}
