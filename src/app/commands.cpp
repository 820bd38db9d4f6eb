#include "commands.h"

#include "app.h"
#include "convert/Form4.h"
#include "core/Form2.h"
#include "core/app_folder.h"
#include "core/capture_session.h"
#include "core/hotkey_poller.h"
#include "core/secondary_windows.h"
#include "crop/Form1.h"
#include "services.h"

#include <QThread>

CommandOutcome Commands::captureFailed(const QString& why, Via via)
{
    // A key or a menu gets word each time (the desktop shows the latest in
    // place of the one before); the command line has the answer to print.
    platform::Notifications* notifications = app_.context().platform.notifications.get();
    if (via != Via::CommandLine && notifications)
        notifications->notify(QStringLiteral("No picture was captured"), why);
    return {false, QStringLiteral("no picture was captured: ") + why};
}

QString Commands::inTheWay(Command command) const
{
    if (app_.overlay().isVisible())
        return QStringLiteral("the crop overlay is open (a drag crops, Escape closes it)");
    if (app_.picker().isVisible())
        return QStringLiteral("the screen colour picker is open (a click picks a colour)");
    if (app_.poller().busy())
        return QStringLiteral("a capture or a print is under way");
    // The overlay would cover a window that waits for an answer and could
    // not take the pointer or the keys while it waits.
    if (command == Command::CaptureRegion) {
        if (const QString modal = App::modalWindow(); !modal.isEmpty())
            return QStringLiteral("the window \"%1\" waits for an answer").arg(modal);
    }
    return {};
}

CommandOutcome Commands::run(Command command, Via via)
{
    Form2& main = app_.main();
    CaptureSession& session = app_.session();
    SecondaryWindows& secondary = app_.secondary();
    // Keys and clicks cannot come while a capture, a print or a message is
    // being waited on, or while a frozen screen is up; the command line can,
    // and waits for nothing: it is told what is in the way.
    if (via == Via::CommandLine) {
        if (const QString why = inTheWay(command); !why.isEmpty())
            return {false, why};
    }
    switch (command) {
    case Command::CaptureScreen:
    case Command::CaptureWindow:
        if (const CaptureResult r = app_.printScreen(command == Command::CaptureWindow); !r.taken)
            return captureFailed(r.failure, via);
        break;
    case Command::CaptureRegion:
        session.cropRequested();
        app_.onCropWanted();
        break;
    case Command::ToggleHidden:
        if (via == Via::Key)
            QThread::msleep(100);
        if (main.outOfSight())
            main.unhideSequence();
        else
            main.hideSequence();
        break;
    case Command::SaveDialog:
        // The key centres it; the menus and the toolbar put it 250 twips
        // from the main window.
        if (via == Via::Key)
            secondary.open(Secondary::SaveDialog, SecondaryRules::Place::Centred);
        else
            secondary.open(Secondary::SaveDialog);
        break;
    case Command::ConvertDialog:
        secondary.open(Secondary::QuickConvert);
        break;
    case Command::PrintDialog:
        secondary.open(Secondary::PrintDialog);
        break;
    case Command::Print:
    case Command::PrintNaturalSize:
    case Command::PrintMaxSize:
        // The user hears why nothing was printed from the session; the
        // command line gets the reason too, and a status that says so.
        if (const PrintResult r = command == Command::Print
                                      ? session.prnt(PrintRequest::Explicit)
                                      : session.Printit(command == Command::PrintNaturalSize, PrintRequest::Explicit);
            r.failed)
            return {false, QStringLiteral("nothing was printed: ") + r.failure};
        break;
    case Command::Quit:
        // Every way out stores the toggles (the main window's close does).
        if (via == Via::Key)
            app_.context().platform.messages->inform(main.isVisible() ? &main : nullptr, QStringLiteral("Quiting!!!"),
                                                     QStringLiteral("Vistrel"));
        if (via == Via::CommandLine) // the answer goes out first
            QMetaObject::invokeMethod(&main, &QWidget::close, Qt::QueuedConnection);
        else
            main.close();
        break;
    case Command::Show:
        if (main.outOfSight())
            main.unhideSequence();
        main.raise();
        main.activateWindow();
        break;
    case Command::Hide:
        if (!main.outOfSight())
            main.hideSequence();
        break;
    case Command::Preview:
        secondary.open(Secondary::Preview);
        break;
    case Command::PresetEditor:
        app_.openPresetEditor(session.toggles().preset);
        break;
    case Command::Help:
        secondary.open(Secondary::Help);
        break;
    case Command::HelpContents:
        app_.helpContents();
        break;
    case Command::DesktopKeys:
        app_.showDesktopKeys();
        break;
    case Command::OpenFolder:
        app_.context().platform.shell->openFolder(appFolder());
        break;
    }
    return {true, {}};
}
