#include "core/capture_session.h"

#include "core/app_folder.h"
#include "core/capture_steps.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/settings.h"
#include "crop/crop_geometry.h"
#include "output/save.h"
#include "services.h"
#include "test_ready.h"

#include <utility>

namespace {
// The whole display area of the main window, in twips.
const QRectF kDisplayArea(45, 600, 3910, 3010);
} // namespace

QImage takeScreen(platform::Services& services, bool activeWindow)
{
    QImage shot = activeWindow ? services.screen->activeWindow() : QImage();
    // No active window means the desktop has the focus: the desktop is then
    // the active window, so the whole screen is taken.
    if (shot.isNull())
        shot = services.screen->wholeScreen();
    return shot;
}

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

void CaptureSession::settle(quint64 capture, bool saved, const QString& why)
{
    testready::announce("settled");
    if (unsettled_.erase(capture) > 0)
        emit stepsSettled(capture, saved, why);
}

void CaptureSession::dropWaiting(const QString& why)
{
    if (std::exchange(stepsWaiting_, false))
        settle(capture_, false, why);
}

void CaptureSession::dropWaitingSteps()
{
    dropWaiting(QStringLiteral("its automatic steps were not run: a window was opened before they ran"));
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

void CaptureSession::cropRequested()
{
    // Nothing waits yet: the hand-over decides.
    dropWaiting(QStringLiteral("its automatic steps were not run: another capture came first"));
    origin_ = CaptureOrigin::Crop;
}

CaptureResult CaptureSession::printScreen(Shot what)
{
    const bool alt = what == Shot::ActiveWindow;
    // A source that cannot take one window alone says so; the whole screen
    // is not passed off as the window.
    if (const platform::ScreenCapabilities can = services_.screen->capabilities(); alt && !can.oneWindow)
        return {false,
                can.whyNoWindow.isEmpty() ? QStringLiteral("this desktop cannot capture one window") : can.whyNoWindow};
    services_.screen->setPointerDrawn(std::exchange(pointerOnce_, false) ||
                                      options::on(store_, options::Pointer).value_or(false));
    const QImage shot = what == Shot::Monitor ? services_.screen->monitorUnderPointer() : takeScreen(services_, alt);
    if (shot.isNull()) {
        // Nothing to show, save or print: the picture in hand, the clipboard
        // and the steps stay as they were.
        QString why = services_.screen->failure();
        if (why.isEmpty())
            why = QStringLiteral("the screen gave no picture");
        return {false, why};
    }
    dropWaiting(QStringLiteral("its automatic steps were not run: another capture came first"));
    newCapture();
    // Its own number: the quarter second below serves other events, which
    // may bring another capture.
    const quint64 capture = capture_;
    stepsWaiting_ = toggles_.convert;
    // Desktops here have no built-in Print Screen copy: the picture goes
    // onto the clipboard now, as the key would put it, and the steps follow
    // at once (the picture is ours already: nothing is left to settle).
    using capturesteps::Step;
    const auto kind = alt ? capturesteps::Kind::Window : capturesteps::Kind::Screen;
    for (const capturesteps::Planned& s : capturesteps::plan(kind, toggles_.convert, toggles_.save, toggles_.print)) {
        switch (s.step) {
        case Step::Clipboard:
            services_.clipboard->setImage(shot);
            origin_ = alt ? CaptureOrigin::ActiveWindow : CaptureOrigin::PrintScreen;
            break;
        case Step::Display:
            show(shot, kDisplayArea); // stretched over the whole display area
            break;
        case Step::Convert:
            Rtrn(toggles_.preset + 1); // puts the converted picture on the clipboard
            break;
        case Step::Save:
            autoSave(capture);
            break;
        case Step::Print:
            prnt(PrintRequest::Automatic);
            break;
        }
    }
    stepsWaiting_ = false;
    if (!toggles_.save)
        settle(capture, true);
    return {true, {}, capture};
}

void CaptureSession::runWaitingSteps()
{
    if (!stepsWaiting_)
        return;
    stepsWaiting_ = false;
    // The steps wait because Auto Convert was on at the crop: they run as
    // a converting crop's do, with Auto Save and Auto Print as they are now.
    using capturesteps::Step;
    for (const capturesteps::Planned& s :
         capturesteps::plan(capturesteps::Kind::Region, /*convert=*/true, toggles_.save, toggles_.print)) {
        if (s.when != capturesteps::When::AtKickoff)
            continue;
        switch (s.step) {
        case Step::Convert:
            Rtrn(toggles_.preset + 1);
            break;
        case Step::Save:
            AutoSaveImage();
            break;
        case Step::Print:
            prnt(PrintRequest::Automatic);
            break;
        case Step::Clipboard:
        case Step::Display:
            break;
        }
    }
    if (!toggles_.save)
        settle(capture_, true);
}

void CaptureSession::takeCrop(const QImage& cut, WindowState window)
{
    if (cut.isNull()) {
        services_.messages->inform(owner(), QStringLiteral("Out of memory: Error number 7"), QStringLiteral("Vistrel"));
        return;
    }
    dropWaiting(QStringLiteral("its automatic steps were not run: another capture came first"));
    newCapture();
    // The display gets the holder's outer size (the picture and a 2-pixel
    // frame on each side), shrunk to fit and centred on the display frame.
    const double k = twipsPerPixel();
    // The cut is on the clipboard at once; a conversion replaces it.
    using capturesteps::Step;
    const capturesteps::Plan plan =
        capturesteps::plan(capturesteps::Kind::Region, toggles_.convert, toggles_.save, toggles_.print);
    for (const capturesteps::Planned& s : plan) {
        if (s.when != capturesteps::When::AtOnce)
            continue;
        switch (s.step) {
        case Step::Display:
            show(cut, crop::fitAndCentre((cut.width() + 4) * k, (cut.height() + 4) * k));
            break;
        case Step::Clipboard:
            services_.clipboard->setImage(displayed_);
            break;
        case Step::Save:
            AutoSaveImage();
            break;
        case Step::Convert:
        case Step::Print:
            break;
        }
    }
    if (plan.any(capturesteps::When::AtKickoff)) {
        stepsWaiting_ = true; // convert, save and print wait for Kickoff
        unsettled_.insert(capture_);
    }
    if (!window.visible)
        emit kickoffWanted();
    if (window.minimized)
        emit kickoffWanted();
}

void CaptureSession::overlayClosed()
{
    for (const capturesteps::Planned& s :
         capturesteps::plan(capturesteps::Kind::Region, toggles_.convert, toggles_.save, toggles_.print))
        if (s.when == capturesteps::When::AtOverlayClose && s.step == capturesteps::Step::Print) {
            prnt(PrintRequest::Automatic);
        }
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
    // and told by the saver, and the outcome settles the capture.
    unsettled_.insert(capture);
    autoSaver_.save(
        displayed_, folder_ ? folder_() : appFolderPath(),
        [this, capture](const output::SaveResult& r) {
            switch (r.outcome) {
            case output::SaveOutcome::Waiting:
                emit saveWaiting(capture, r.error);
                return;
            case output::SaveOutcome::Written:
                settle(capture, true);
                emit saveEnded(capture, true, {});
                return;
            case output::SaveOutcome::Declined:
            case output::SaveOutcome::Failed:
                settle(capture, false, r.error);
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
