#include "commands.h"

#include "app.h"
#include "core/Form2.h"
#include "core/app_folder.h"
#include "core/capture_flow.h"
#include "core/capture_session.h"
#include "core/secondary_windows.h"
#include "services.h"

#include "core/options.h"

#include <QThread>
#include <QTimer>

Commands::Commands(App& app) : app_(app)
{
}

void Commands::runFor(Command command, Answer answer, const cli::CaptureOptions& options)
{
    if (const auto what = captureOf(command)) {
        (void)app_.flow().request({*what, Via::CommandLine, options.pointer, options.delaySeconds, std::move(answer)});
        return;
    }
    if (options.delaySeconds > 0) {
        answer({false, QStringLiteral("only a capture takes a delay")});
        return;
    }
    answer(run(command, Via::CommandLine));
}

CommandOutcome Commands::run(Command command, Via via)
{
    Form2& main = app_.main();
    CaptureSession& session = app_.session();
    SecondaryWindows& secondary = app_.secondary();
    // --cancel ends a delayed capture's wait, or says there is none.
    if (command == Command::CancelCapture)
        return app_.flow().cancelCountdown()
                   ? CommandOutcome{true, {}}
                   : CommandOutcome{false, QStringLiteral("no delayed capture is counting down")};
    // Keys and clicks cannot come while a capture, a print or a message is
    // being waited on, or while a frozen screen is up; the command line can,
    // and waits for nothing: it is told what is in the way.
    if (via == Via::CommandLine) {
        if (const QString why = app_.flow().inTheWay(captureOf(command)); !why.isEmpty())
            return {false, why};
    }
    // A key pressed while a delayed capture counts down cancels it, and
    // does nothing else (Escape among them, where the poll sees the keys).
    if (via == Via::Key && app_.flow().cancelCountdown())
        return {true, {}};
    switch (command) {
    case Command::CaptureScreen:
    case Command::CaptureWindow:
    case Command::CaptureMonitor:
    case Command::CaptureRegion:
        return app_.flow().request({*captureOf(command), via});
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
    case Command::CancelCapture: // handled above
        break;
    case Command::OpenFolder:
        // Made on the save worker, where a folder that hangs holds nothing
        // else up; opened once it is there.
        session.onSaveWorker([folder = appFolderPath()] { (void)output::AutoSaver::makeFolder(folder); },
                             [this] { app_.context().platform.shell->openFolder(appFolderPath()); });
        break;
    }
    return {true, {}};
}
