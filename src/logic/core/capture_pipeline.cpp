#include "core/capture_pipeline.h"

#include "core/app_flags.h"
#include "core/app_folder.h"
#include "core/priority.h"
#include "core/settings.h"
#include "crop/crop_geometry.h"
#include "output/save.h"
#include "services.h"
#include "ui_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {
// The whole display area of the main window, in twips.
const QRectF kDisplayArea(45, 600, 3910, 3010);
} // namespace

void printScreenToClipboard(platform::Services& services, bool activeWindow)
{
    QImage shot = activeWindow ? services.screen->activeWindow() : QImage();
    // No active window means the desktop has the focus: the desktop is then
    // the active window, so the whole screen is taken.
    if (shot.isNull())
        shot = services.screen->wholeScreen();
    if (!shot.isNull())
        services.clipboard->setImage(shot);
}

namespace {
void logSaveFailure(const QString& error)
{
    qWarning("vistrel: auto-save failed: %s", qPrintable(error));
}
} // namespace

CapturePipeline::CapturePipeline(SettingsStore& store, AppFlags& flags, platform::Services& services)
    : store_(store), flags_(flags), services_(services), printEngine_(store, flags, *services.printers)
{
    autoSaver_.setFailureReport(logSaveFailure);
}

void CapturePipeline::show(const QImage& picture, const QRectF& twips)
{
    displayed_ = picture;
    emit displayChanged(displayed_, twips);
}

void CapturePipeline::cropRequested()
{
    runit = false; // nothing waits yet: the overlay sets it on hand-over
    flags_.KeyShftPrtScr = true;
    flags_.KeyAltPrtScr = false;
    flags_.KeyPrtScr = false;
}

void CapturePipeline::printScreen(bool alt, const Toggles& toggles)
{
    runit = toggles.convert;
    // Desktops here have no built-in Print Screen copy: take the screen (or
    // the active window) onto the clipboard now, as the key would.
    printScreenToClipboard(services_, alt);
    // The quarter second that lets the capture settle. Pastes are served
    // meanwhile; keys and clicks wait.
    waitServingClipboard(250);
    flags_.KeyAltPrtScr = alt;
    flags_.KeyPrtScr = !alt;
    flags_.KeyShftPrtScr = false;

    const QImage clip = services_.clipboard->image();
    if (!clip.isNull())
        show(clip, kDisplayArea); // stretched over the whole display area
    if (runit) {
        Picture1 = displayed_;
        Rtrn(toggles.preset + 1); // leaves the display's picture on the clipboard
    }
    if (!displayed_.isNull())
        services_.clipboard->setImage(displayed_);
    if (toggles.save)
        AutoSaveImage();
    if (toggles.print)
        prnt();
    runit = false;
}

void CapturePipeline::runWaitingSteps(const Toggles& toggles)
{
    if (!runit)
        return;
    runit = false;
    Rtrn(toggles.preset + 1);
    if (toggles.save)
        AutoSaveImage();
    if (toggles.print) {
        Picture1 = displayed_;
        prnt();
    }
}

void CapturePipeline::takeCrop(const QImage& cut, const Toggles& toggles, WindowState window)
{
    platform::Clipboard& clipboard = *services_.clipboard;
    if (cut.isNull()) {
        services_.messages->inform(owner(), QStringLiteral("Out of memory: Error number 7"), QStringLiteral("Vistrel"));
        return;
    }
    // The display gets the holder's outer size (the picture and a 2-pixel
    // frame on each side), shrunk to fit and centred on the display frame.
    Picture1 = cut;
    const double k = twipsPerPixel();
    show(cut, crop::fitAndCentre((cut.width() + 4) * k, (cut.height() + 4) * k));

    if (toggles.convert) {
        runit = true; // convert, save and print wait for Kickoff
    } else {
        clipboard.clear();
        clipboard.setImage(displayed_);
        if (toggles.save)
            AutoSaveImage();
    }
    if (!window.visible)
        emit kickoffWanted();
    if (window.minimized)
        emit kickoffWanted();
    clipboard.clear();
    clipboard.setImage(displayed_);
}

void CapturePipeline::overlayClosed(const Toggles& toggles)
{
    if (!toggles.convert && toggles.print) {
        Picture1 = displayed_;
        prnt();
    }
}

void CapturePipeline::Rtrn(int n)
{
    platform::Clipboard& clipboard = *services_.clipboard;
    clipboard.clear();
    const auto priority = [](bool raised) {
        platform::SetProcPriority(
            0, 0, raised ? platform::ABOVE_NORMAL_PRIORITY_CLASS : platform::BELOW_NORMAL_PRIORITY_CLASS);
    };
    if (auto converted = convert::convertWithPreset(store_, n, Picture1, colourMap_, priority)) {
        show(*converted);
        Picture1 = displayed_; // a later conversion starts from this one
    }
    // Converted or not, the clipboard holds what the display shows.
    if (!displayed_.isNull())
        clipboard.setImage(displayed_);
}

void CapturePipeline::convertDisplayed(int n)
{
    Picture1 = displayed_;
    Rtrn(n);
}

void CapturePipeline::AutoSaveImage()
{
    // No message: an auto-save that fails ends quietly; the reason goes to
    // the log for whoever looks. The picture is encoded and written off this
    // thread.
    output::SaveContext save{*services_.messages, *services_.clipboard, owner(), displayed_};
    const output::SaveResult r = autoSaver_.save(save, folder_ ? folder_() : appFolder());
    if (r.outcome == output::SaveOutcome::Failed)
        logSaveFailure(r.error);
}

void CapturePipeline::prnt()
{
    // A copy: the print waits on the print server, and the display may
    // change meanwhile; the page is the picture asked for.
    const QImage picture = displayed_;
    printEngine_.prnt(picture, twipsPerPixel());
}

void CapturePipeline::Printit(bool normal)
{
    const QImage picture = displayed_;
    printEngine_.Printit(normal, picture, twipsPerPixel());
}

void CapturePipeline::waitServingClipboard(int ms)
{
    const UiWait waiting;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, static_cast<int>(ms - t.elapsed()));
        QThread::msleep(1);
    }
}
