#include "app.h"
#include "app_id.h"

#include "command_words.h"

#include "commands.h"
#include "core/command_line.h"

#include "atomic_file.h"
#include "convert/ChgPicFrm.h"
#include "convert/Form4.h"
#include "convert/Form5.h"
#include "convert/ImportDlg.h"
#include "convert/swatch.h"
#include "core/Form2.h"
#include "core/app_folder.h"
#include "core/capture_flow.h"
#include "core/capture_session.h"
#include "core/desktop_keys.h"
#include "core/fit_screen.h"
#include "core/hotkey_poller.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/secondary_windows.h"
#include "core/whole_repaint.h"
#include "crop/Form1.h"
#include "cups_printers.h"
#include "help/Dialog.h"
#include "help/KeysDlg.h"
#include "help/help_text.h"
#include "output/FrmImg.h"
#include "output/SaveDlg.h"
#include "output/png.h"
#include "print/PrintFrm.h"
#include "process_memory.h"
#include "services.h"
#include "temp_files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {
// How long the memory for quick captures in a row (the spare screen
// buffers, the frozen screens' paint buffers) is kept after the last one.
// Memory once given back must be faulted in again, which can cost more than
// the whole capture does otherwise (on the virtual machine we measure on,
// 22 ms for 8 MiB against 0.4 ms to write it once mapped).
constexpr int kReleaseMemoryDelayMs = 120000;
} // namespace

App::App(AppContext& ctx)
    : ctx_(ctx), session_(std::make_unique<CaptureSession>(ctx.store, ctx.platform)),
      poller_(std::make_unique<HotkeyPoller>(*ctx.platform.keyboard)),
      main_(std::make_unique<Form2>(ctx, *session_, *poller_)), overlay_(std::make_unique<Form1>()),
      secondary_(std::make_unique<SecondaryWindows>(*main_)), picker_(std::make_unique<Form4>()),
      releaseTimer_(std::make_unique<QTimer>()),
      flow_(std::make_unique<CaptureFlow>(
          *session_, ctx.store, ctx.platform,
          CaptureWindows{[this] { return poller_->busy(); }, [] { return modalWindow(); },
                         [this] { return overlay_->isVisible(); }, [this] { return picker_->isVisible(); }})),
      commands_(std::make_unique<Commands>(*this))
{
    Form2& main = *main_;
    CaptureSession& session = *session_;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        new WholeRepaint(&main);

    session.setTwipsPerPixel([&main] { return main.twipsPerPixel(); });
    session.setOwner([&main]() -> QWidget* { return main.isVisible() ? &main : nullptr; });
    // A folder the desktop could not open (no file manager): said, with the
    // folder, so the user can open it another way.
    ctx_.platform.shell->setOpenFailedHandler([this](const QString& path, const QString& why) {
        ctx_.platform.messages->inform(main_->isVisible() ? main_.get() : nullptr,
                                       QStringLiteral("The folder %1 could not be opened: %2. Open it in a file "
                                                      "manager, or go there in a terminal.")
                                           .arg(path, why),
                                       QStringLiteral("Vistrel"));
    });

    // The keys.
    poller_->setBindingsSource([this] { return hotkeys::readBindings(ctx_.store); });
    QObject::connect(poller_.get(), &HotkeyPoller::command, &main, [this](Command c) { commands_->run(c, Via::Key); });
    QObject::connect(poller_.get(), &HotkeyPoller::deferredActivation, &main, &Form2::Kickoff);

    connectFlow();
    // The main window closes: the program ends. A print waiting on a stuck
    // server lets go at once; the toggles are stored; the icon goes with the
    // window.
    QObject::connect(&main, &Form2::shuttingDown, &main, [this] {
        platform::abandonWaits();
        flow_->end();
        session_->storeToggles();
        poller_->stop();
        main_->FromTray();
    });
    QObject::connect(&main, &Form2::shuttingDown, overlay_.get(), &Form1::unload);

    // The frozen screens map pointer events to screen pixels exactly.
    const auto pointer = [this](const QWidget* w, int type, unsigned long time, QPointF hint) {
        platform::PointerPositions* positions = ctx_.platform.pointer.get();
        return positions ? positions->pointerIn(w, type, time, hint) : std::nullopt;
    };
    overlay_->setPointerSource(pointer);
    picker_->setPointerSource(pointer);

    // Secondary windows.
    using Place = SecondaryRules::Place;
    secondary_->add(Secondary::PresetEditor, [this] { return makeEditor(); },
                    {Place::Offset250, /*disablesMain=*/true, /*closeOnlyWhileVisible=*/false});
    addDialogs();
    QObject::connect(&main, &Form2::commandRequested, &main, [this](Command c) { commands_->run(c, Via::Menu); });
    main.setKeysInForce([this](Command c) { return keyInForce(c); });
    QObject::connect(picker_.get(), &Form4::picked, &main, [this](QRgb rgb) { colourPicked(rgb); });
    QObject::connect(&main, &Form2::shuttingDown, picker_.get(), &Form4::unload);

    // Keys the desktop watches for us (Wayland): pressed, they run their
    // command as a polled key does.
    if (platform::DesktopShortcuts* shortcuts = ctx_.platform.shortcuts.get()) {
        shortcuts->setActivatedHandler([this](const QString& id, const QByteArray& token) {
            const auto c = commandNamed(id.toLatin1());
            if (!c || !commandInfo(*c).defaultKey)
                return;
            // The desktop's leave for the window this key opens or shows to
            // come to the front with the focus.
            if (!token.isEmpty())
                ctx_.platform.windows->useActivationToken(token);
            poller_->press(*c);
        });
        shortcuts->setStateHandler([this](platform::DesktopShortcuts::State s) { desktopShortcutsState(s); });
    }

    // Another program's keys change: who holds Vistrel's is asked again.
    if (platform::KeyHolders* holders = ctx_.platform.keyHolders.get())
        holders->setChangedHandler([this] { findKeyHolders(); });

    // Memory kept for captures in a row.
    releaseTimer_->setSingleShot(true);
    releaseTimer_->setInterval(kReleaseMemoryDelayMs);
    QObject::connect(releaseTimer_.get(), &QTimer::timeout, &main, [this] { releaseMemory(); });
    QObject::connect(overlay_.get(), &FrozenScreen::unfrozen, &main, [this] { releaseMemoryLater(); });
    QObject::connect(picker_.get(), &FrozenScreen::unfrozen, &main, [this] { releaseMemoryLater(); });
}

void App::connectFlow()
{
    Form2& main = *main_;
    CaptureFlow& flow = *flow_;
    // The main window, the overlay and the secondary windows say what
    // happened; the flow decides what follows.
    QObject::connect(&main, &Form2::kickedOff, &flow, &CaptureFlow::kickoff);
    QObject::connect(secondary_.get(), &SecondaryWindows::windowClosed, &flow, &CaptureFlow::windowClosed);
    QObject::connect(overlay_.get(), &Form1::opening, &main, [&main] {
        // The main window steps aside; a minimised one (by the user, or for
        // want of a tray) stays where it is, in the task list.
        if (main.isVisible() && !main.isMinimized())
            main.hide();
    });
    QObject::connect(overlay_.get(), &Form1::released, &main, [this] {
        // The main window comes back first when it is meant to be shown.
        if (main_->ShowMain())
            main_->show();
    });
    QObject::connect(overlay_.get(), &Form1::cut, &flow, [this](const QImage& picture) {
        poller_->ensureRunning();
        if (main_->ShowMain())
            main_->show();
        flow_->cut(picture, main_->state());
    });
    QObject::connect(overlay_.get(), &Form1::cancelled, &flow, [this] {
        poller_->ensureRunning();
        flow_->cancelled();
    });
    // What the flow asks of the windows.
    QObject::connect(&flow, &CaptureFlow::overlayWanted, overlay_.get(), &Form1::open);
    QObject::connect(&flow, &CaptureFlow::overlayDone, overlay_.get(), &Form1::unload);
    QObject::connect(&flow, &CaptureFlow::kickoffWanted, &main, &Form2::Kickoff);
    QObject::connect(&flow, &CaptureFlow::holdKeys, poller_.get(), &HotkeyPoller::holdKeys);
    // Escape cancels a countdown too where the poll sees every key (X11).
    QObject::connect(&flow, &CaptureFlow::countdownRunning, poller_.get(), &HotkeyPoller::pollCancelKey);
    QObject::connect(&flow, &CaptureFlow::tipChanged, &main,
                     [&main](const QString& tip) { main.tray().SetTrayTip(tip); });
    QObject::connect(&flow, &CaptureFlow::screenTaken, &main, [this] { releaseMemoryLater(); });
}

bool App::start(const QByteArray& firstCommand, std::function<void(const CommandOutcome&)> done)
{
    // Below-normal priority for the whole process.
    platform::SetProcPriority(0, 0, platform::BELOW_NORMAL_PRIORITY_CLASS);
    const auto report = [this, done = std::move(done)](const QByteArray& line) {
        runCommand(line, [done](const CommandOutcome& outcome) {
            if (done)
                done(outcome);
        });
    };
    const auto [word, token] = cmdwords::splitToken(std::string_view(firstCommand.constData(), firstCommand.size()));
    const auto command = commandForWord(QByteArray(word.data(), static_cast<qsizetype>(word.size())));
    const bool takesTheScreenAsItIs =
        command && (*command == Command::CaptureScreen || *command == Command::CaptureWindow);
    // The capture comes as soon as its steps' toggles and presets are in:
    // before the tray icon or the main window show.
    const bool show = main_->load([&] {
        if (takesTheScreenAsItIs)
            report(firstCommand);
    });
    // No larger than its screen's free area (a small screen at a large
    // type): the window manager then places it wholly on the screen.
    if (const QScreen* screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen())
        fitToScreen(main_.get(), screen->availableGeometry());
    poller_->start();
    main_->SetMenuImages();
    // What the first capture did not need waits until it is done: the
    // desktop's shortcuts, a crash's leftovers, any other first command.
    QTimer::singleShot(0, main_.get(), [this, firstCommand, takesTheScreenAsItIs, report] {
        bindDesktopShortcuts();
        // Where Vistrel watches its keys itself (X11), the desktop's own
        // programs may take the same keys: both act on one press.
        if (!ctx_.platform.shortcuts && ctx_.platform.keyHolders)
            findKeyHolders();
        // Hidden temporaries that a crash left in the picture folder
        // (looked at where it is; not created before a picture is saved),
        // on the save worker: the folder may be a share that does not answer.
        session_->onSaveWorker([folder = appFolderPath()] {
            removeStaleTemporaries(folder, QString::fromLatin1(atomicfile::kTemporaryPrefix));
        });
        if (!firstCommand.isEmpty() && !takesTheScreenAsItIs)
            report(firstCommand);
    });
    return show;
}

void App::releaseMemoryLater()
{
    releaseTimer_->start();
}

void App::releaseMemory()
{
    // A frozen screen still up holds its snapshot; it asks again on closing.
    if (overlay_->isVisible() || picker_->isVisible())
        return;
    overlay_->releaseMemory();
    picker_->releaseMemory();
    ctx_.platform.screen->releaseSpare();
    output::releasePngMemory();
    platform::returnFreeMemory();
}

App::~App()
{
    // The services outlive the program's objects.
    if (platform::DesktopShortcuts* shortcuts = ctx_.platform.shortcuts.get()) {
        shortcuts->setActivatedHandler({});
        shortcuts->setStateHandler({});
    }
    if (platform::KeyHolders* holders = ctx_.platform.keyHolders.get())
        holders->setChangedHandler({});
}

std::optional<Command> App::commandOfLine(const QByteArray& line, cli::CaptureOptions* options)
{
    const auto [word, token] = cmdwords::splitToken(std::string_view(line.constData(), line.size()));
    const cli::WordAndOptions w = cli::splitOptions(QByteArray(word.data(), static_cast<qsizetype>(word.size())));
    const auto command = w.valid ? commandForWord(w.word) : std::nullopt;
    if (options)
        *options = w.options;
    // A start that asked for the window brings the desktop's leave to
    // focus it.
    if (command == Command::Show && !token.empty())
        ctx_.platform.windows->useActivationToken(QByteArray(token.data(), static_cast<qsizetype>(token.size())));
    return command;
}

CommandOutcome App::runCommand(const QByteArray& line)
{
    const auto command = commandOfLine(line);
    if (!command)
        return {false, QStringLiteral("no such command")};
    return commands_->run(*command, Via::CommandLine);
}

void App::runCommand(const QByteArray& line, std::function<void(const CommandOutcome&)> answer)
{
    cli::CaptureOptions options;
    const auto command = commandOfLine(line, &options);
    if (!command) {
        answer({false, QStringLiteral("no such command")});
        return;
    }
    commands_->runFor(*command, std::move(answer), options);
}

QString App::modalWindow()
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return {};
    return modal->windowTitle().isEmpty() ? QStringLiteral("a message") : modal->windowTitle();
}

void App::addDialogs()
{
    using Place = SecondaryRules::Place;
    const SecondaryRules dialog{Place::Centred, /*disablesMain=*/false, /*closeOnlyWhileVisible=*/true};
    Form2& main = *main_;
    CaptureSession& session = *session_;

    secondary_->add(
        Secondary::QuickConvert,
        [this, &main, &session] {
            quickConvert_ = new Form5(ctx_.store, *ctx_.platform.messages, session);
            return quickConvert_;
        },
        dialog,
        [this] {
            quickConvert_->ChkSet();
            return true;
        });

    SecondaryRules save = dialog;
    save.place = Place::Offset250; // the menus and the toolbar; the hot key centres it
    secondary_->add(
        Secondary::SaveDialog,
        [this, &session] {
            saveDialog_ = new SaveDlg(ctx_.store, ctx_.platform, [&session] { return session.displayed(); });
            return saveDialog_;
        },
        save,
        [this] {
            saveDialog_->load();
            return true;
        });

    secondary_->add(
        Secondary::PrintDialog,
        [this, &session] {
            printDialog_ = new PrintFrm(ctx_.store, *ctx_.platform.messages, *ctx_.platform.printers,
                                        [&session](bool normal) { session.Printit(normal, PrintRequest::Explicit); });
            return printDialog_;
        },
        dialog, [this] { return printDialog_->load(); });

    // The preview: where the window manager puts it; the main window is
    // disabled while it is open. Its menu opens the save and print dialogs
    // centred over it and owned by it.
    secondary_->add(
        Secondary::Preview,
        [this, &session] {
            preview_ = new FrmImg([&session] { return session.displayed(); });
            QObject::connect(preview_, &FrmImg::saveWanted, preview_,
                             [this] { secondary_->open(Secondary::SaveDialog, Place::Centred, preview_); });
            QObject::connect(preview_, &FrmImg::printWanted, preview_,
                             [this] { secondary_->open(Secondary::PrintDialog, Place::Centred, preview_); });
            return preview_;
        },
        {Place::System, /*disablesMain=*/true, /*closeOnlyWhileVisible=*/false},
        [this] {
            preview_->open();
            return true;
        });

    // The built-in help, at the main window's left edge just below its top;
    // closing it always enables the main window.
    secondary_->add(Secondary::Help,
                    [] {
                        return new Dialog(appFolderPath(),
                                          QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
                    },
                    {Place::Below20, /*disablesMain=*/false, /*closeOnlyWhileVisible=*/false});

    // How to bind the keys in the desktop.
    secondary_->add(
        Secondary::Keys,
        [this] {
            keysDlg_ = new KeysDlg;
            QObject::connect(keysDlg_, &KeysDlg::dontShowAgainChanged, keysDlg_,
                             [this](bool dontShow) { options::write(ctx_.store, options::KeysMessage, !dontShow); });
            return keysDlg_;
        },
        {Place::Centred, /*disablesMain=*/false, /*closeOnlyWhileVisible=*/false},
        [this] {
            keysDlg_->setContents(
                desktop_keys::text(desktop_keys::desktopOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
                                   poller_->bindings(), programForDesktop(), desktopKeysNote(), heldKeys_),
                options::on(ctx_.store, options::KeysMessage) == false);
            // It opens where the main window is (on Wayland the desktop
            // tells a window its screen only once it is shown).
            if (!keysDlg_->isVisible())
                keysDlg_->fitTo(main_->screen());
            return true;
        });
}

void App::showDesktopKeys()
{
    secondary_->open(Secondary::Keys);
}

QString App::programForDesktop()
{
    // The executable that runs: the launcher, which loaded this program.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty())
        return QStringLiteral("vistrel");
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("vistrel"));
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return QStringLiteral("vistrel");
    return self;
}

void App::bindDesktopShortcuts()
{
    platform::DesktopShortcuts* shortcuts = ctx_.platform.shortcuts.get();
    if (!shortcuts)
        return;
    // One shortcut per command with a key, in the order [Keys] lists them,
    // asking for the key there.
    QList<platform::DesktopShortcuts::Shortcut> list;
    for (const hotkeys::Binding& b : poller_->bindings()) {
        const CommandInfo& info = commandInfo(b.command);
        list.push_back({QString::fromLatin1(info.name), QString::fromLatin1(info.description),
                        desktop_keys::portalTrigger(b.chord)});
    }
    shortcuts->bind(list);
}

QStringList App::capturesWithoutKey() const
{
    QStringList out;
    if (const platform::DesktopShortcuts* shortcuts = ctx_.platform.shortcuts.get())
        for (const Command c : {Command::CaptureScreen, Command::CaptureWindow, Command::CaptureRegion})
            if (shortcuts->withoutKey().contains(QString::fromLatin1(commandInfo(c).name)))
                out << QString::fromLatin1(commandInfo(c).description);
    return out;
}

QString App::desktopKeysNote() const
{
    QString note = keysStateNote();
    // A key given to two commands runs the first; the text says which
    // commands went without.
    if (const QStringList& shared = poller_->sharedKeys(); !shared.isEmpty())
        note += QStringLiteral(" One key was given to two commands in [Keys]: %1; the later command has no key.")
                    .arg(shared.join(QStringLiteral("; ")));
    return note.trimmed();
}

QString App::keysStateNote() const
{
    const desktop_keys::HeldKeys held = heldKeys_.value_or(desktop_keys::HeldKeys{});
    QStringList heldNames;
    for (const desktop_keys::HeldKey& h : held)
        heldNames << desktop_keys::readable(h.chord) + QStringLiteral(" (held by ") + h.holder + QLatin1Char(')');
    if (!ctx_.platform.shortcuts) {
        if (!held.isEmpty())
            return QStringLiteral("Vistrel sees its keys itself in this X11 session, but other programs of this "
                                  "desktop take %1 too: one press runs both. Free them as said at the end of this "
                                  "text. For a Wayland session:")
                .arg(heldNames.join(QStringLiteral(", ")));
        return QStringLiteral("This X11 session needs none of this: Vistrel sees its keys itself. For a Wayland "
                              "session:");
    }
    if (shortcutsState_ != platform::DesktopShortcuts::State::Bound)
        return {};
    const QStringList unkeyed = capturesWithoutKey();
    if (!unkeyed.isEmpty())
        return QStringLiteral("This desktop watches Vistrel's keys, but gave no key to: %1. Give them keys in its "
                              "keyboard settings, where they are listed under Vistrel, or run them as commands:")
            .arg(unkeyed.join(QStringLiteral("; ")));
    if (onGnome())
        return desktop_keys::gnomeWatchesNote(held);
    if (!held.isEmpty())
        return QStringLiteral("This desktop watches Vistrel's keys, but other programs of its own hold %1, and a "
                              "key another program holds does not reach Vistrel: free them as said at the end of "
                              "this text. To run Vistrel's commands as commands instead:")
            .arg(heldNames.join(QStringLiteral(", ")));
    return QStringLiteral("This desktop watches Vistrel's keys itself: its keyboard settings list them under "
                          "Vistrel. To run them as commands instead:");
}

QString App::keyInForce(Command command) const
{
    if (const platform::DesktopShortcuts* shortcuts = ctx_.platform.shortcuts.get()) {
        if (shortcutsState_ != platform::DesktopShortcuts::State::Bound ||
            shortcuts->withoutKey().contains(QString::fromLatin1(commandInfo(command).name)))
            return {};
    }
    for (const hotkeys::Binding& b : poller_->bindings())
        if (b.command == command)
            return desktop_keys::readable(b.chord);
    return {};
}

bool App::onGnome()
{
    return desktop_keys::desktopOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP")) == desktop_keys::Desktop::Gnome;
}

void App::desktopShortcutsState(platform::DesktopShortcuts::State state)
{
    using State = platform::DesktopShortcuts::State;
    shortcutsState_ = state;
    // The keys are said, and start-up's message decided, once the desktop
    // has said who else holds them: a key another program holds is never
    // said to be Vistrel's.
    if (state == State::Bound && ctx_.platform.keyHolders) {
        findKeyHolders();
        return;
    }
    if (state == State::Bound)
        sayKeys();
    decideKeysMessage();
}

void App::findKeyHolders()
{
    platform::KeyHolders* holders = ctx_.platform.keyHolders.get();
    if (!holders)
        return;
    QStringList keys;
    for (const hotkeys::Binding& b : poller_->bindings())
        keys << desktop_keys::qtKeyText(b.chord);
    // Only the latest answer counts; it says the keys, and decides start-up's
    // message once the desktop has answered about watching them (on X11 at
    // once).
    const int asked = ++holdersAsked_;
    holders->find(keys, [this, asked](const QList<platform::DesktopKeyUse>& uses) {
        if (asked != holdersAsked_)
            return;
        heldKeys_ = desktop_keys::heldKeys(poller_->bindings(), uses, QString::fromLatin1(appid::kId));
        sayKeys();
        if (!ctx_.platform.shortcuts || shortcutsState_)
            decideKeysMessage();
    });
}

void App::sayKeys()
{
    const desktop_keys::HeldKeys held = heldKeys_.value_or(desktop_keys::HeldKeys{});
    QString status;
    if (const platform::DesktopShortcuts* shortcuts = ctx_.platform.shortcuts.get()) {
        if (shortcutsState_ != platform::DesktopShortcuts::State::Bound || shortcuts->taken().isEmpty())
            return;
        status = desktop_keys::keysStatus(shortcuts->taken(), poller_->bindings(), held);
        if (status == keysSaid_)
            return;
        std::fprintf(stderr,
                     keysSaid_.isEmpty() ? "vistrel: the desktop watches Vistrel's keys: %s\n"
                                         : "vistrel: the desktop's keys for Vistrel are now %s\n",
                     qPrintable(status));
    } else {
        QStringList parts;
        for (const desktop_keys::HeldKey& h : held)
            parts << desktop_keys::readable(h.chord) + QStringLiteral(" held by ") + h.holder;
        status = parts.join(QStringLiteral(", "));
        if (status == keysSaid_)
            return;
        if (status.isEmpty())
            std::fputs("vistrel: no other program of the desktop holds Vistrel's keys now\n", stderr);
        else
            std::fprintf(stderr, "vistrel: other programs of the desktop take Vistrel's keys too: %s\n",
                         qPrintable(status));
    }
    keysSaid_ = status;
}

void App::decideKeysMessage()
{
    using State = platform::DesktopShortcuts::State;
    // Start-up's first answer decides: a desktop that watches no keys for
    // us, or took the captures without keys, gets the message that tells
    // the user how to bind them, unless the user asked not to see it again.
    // So does GNOME when it watches them (it asks once whether Vistrel may
    // take screenshots), and any desktop where another program holds one
    // of Vistrel's keys. One the user turned down, or that goes away
    // later, says so on stderr only.
    if (keysMessageDecided_)
        return;
    keysMessageDecided_ = true;
    const std::optional<State> state = shortcutsState_;
    const bool keyless = state == State::Unavailable || (state == State::Bound && !capturesWithoutKey().isEmpty());
    const bool gnomeWatches = state == State::Bound && onGnome();
    const bool held = heldKeys_ && !heldKeys_->isEmpty() && state != State::Declined;
    if ((keyless || gnomeWatches || held) && options::on(ctx_.store, options::KeysMessage) != false)
        showDesktopKeys();
}

void App::helpContents()
{
    // The help file beside the program, at its features page; otherwise the
    // built-in help.
    const QString file = help::helpFile(QCoreApplication::applicationDirPath());
    if (!file.isEmpty()) {
        helpFile_ = file;
        ctx_.platform.shell->showHelpTopic(file, help::kTopic);
        return;
    }
    secondary_->open(Secondary::Help);
}

ChgPicFrm* App::makeEditor()
{
    editor_ = new ChgPicFrm(ctx_.store, *ctx_.platform.messages);
    QObject::connect(editor_, &ChgPicFrm::saved, session_.get(), [this](int index) { session_->setPreset(index); });
    QObject::connect(editor_, &ChgPicFrm::colourPickWanted, editor_, [this] { pickColour(); });
    QObject::connect(editor_, &ChgPicFrm::presetFileWanted, editor_, [this](bool e) { openPresetFile(e); });
    return editor_;
}

void App::openPresetEditor(int index)
{
    if (secondary_->open(Secondary::PresetEditor) && editor_) {
        editor_->setPicture(session_->displayed());
        editor_->setSlotIndex(index);
    }
}

void App::pickColour()
{
    // The editor and the main window step aside so that what lies under
    // them can be picked; the snapshot is taken before the overlay shows.
    const auto stepAside = [this] {
        editor_->setProperty(SecondaryWindows::kSteppingAside, true);
        editor_->hide();
        main_->hide();
    };
    stepAside();
    ctx_.platform.messages->inform(nullptr, QStringLiteral("Click on the Screen to Choose Color"),
                                   QStringLiteral("Vistrel"));
    QTimer::singleShot(100, picker_.get(), [this, stepAside] {
        stepAside();
        picker_->open(ctx_.platform.screen->snapshot());
    });
}

void App::colourPicked(unsigned int rgb)
{
    picker_->unload();
    editor_->setPickedColour(Swatch::fromRgb(rgb));
    main_->show();
    editor_->show();
    editor_->setProperty(SecondaryWindows::kSteppingAside, false);
    editor_->raise();
    editor_->activateWindow();
}

void App::openPresetFile(bool exporting)
{
    if (!presetFiles_) {
        // Owned by the editor (kept above it), not its child: the editor is
        // disabled while the dialog is open.
        presetFilesOwner_ = std::make_unique<ImportDlg>(ctx_.store, *ctx_.platform.messages);
        presetFiles_ = presetFilesOwner_.get();
        QObject::connect(presetFiles_, &ImportDlg::imported, editor_, &ChgPicFrm::setControls);
        QObject::connect(presetFiles_, &ImportDlg::closed, editor_, [this] {
            editor_->setEnabled(true);
            editor_->raise();
            editor_->activateWindow();
        });
    }
    editor_->setEnabled(false);
    presetFiles_->winId();
    if (QWindow* handle = presetFiles_->windowHandle())
        handle->setTransientParent(editor_->windowHandle());
    if (exporting)
        presetFiles_->openExport(editor_, editor_->controls());
    else
        presetFiles_->openImport(editor_, editor_->controls());
}
