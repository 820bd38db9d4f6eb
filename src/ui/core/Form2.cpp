#include "core/Form2.h"

#include "convert/presets.h"
#include "core/activation_watch.h"
#include "core/command_actions.h"
#include "core/dialog_look.h"
#include "core/hotkey_poller.h"
#include "core/keyboard_order.h"
#include "core/main_menus.h"
#include "core/main_toolbar.h"
#include "core/options.h"
#include "core/picture_display.h"
#include "core/settings.h"
#include "core/start_options.h"
#include "output/save.h"
#include "services.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>

#include <optional>

// The artwork lives in a static library: pull its resources in explicitly.
static void initResources()
{
    Q_INIT_RESOURCE(vistrel);
}

namespace {

const QString kTitle = QStringLiteral("Vistrel");

// Window background &H00EAEAEA&.
const QColor kBackground(0xEA, 0xEA, 0xEA);

} // namespace

Form2::Form2(AppContext& ctx, CaptureSession& session, HotkeyPoller& poller, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), session_(session), poller_(poller),
      tray_(ctx.platform.notificationArea.get(), [this] { emit commandRequested(Command::Show); })
{
    initResources();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kTitle);
    // The program's icon: every window's, and the tray icon's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vistrel/icon.png")));
    // Fixed single border: minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    buildMenus();
    buildToolbar();

    // Client area: the toolbar strip and the display frame, with the frame's
    // bottom-right corner as the far edge.
    const double dpi = look::screenDpi(this);
    centralWidget()->setFixedSize(twips::toPixels(3990, dpi), twips::toPixels(3660, dpi));
    setFixedSize(centralWidget()->width(), centralWidget()->height() + menuBar()->sizeHint().height());
    setReadingOrder(this);

    // Every activation among the program's windows runs Kickoff; one that
    // comes while a key is handled waits for it.
    connect(new ActivationWatch(*this), &ActivationWatch::activated, this, [this] {
        if (poller_.busy())
            poller_.deferActivation();
        else
            Kickoff();
    });
    connect(&session_, &CaptureSession::displayChanged, this, &Form2::showPicture);
    connect(&session_, &CaptureSession::togglesChanged, this, &Form2::showToggles);
    showToggles(session_.toggles());
}

Form2::~Form2() = default;

void Form2::showToggles(const Toggles& t)
{
    mAutoSave->setChecked(t.save);
    mAutoPrint->setChecked(t.print);
}

double Form2::twipsPerPixel() const
{
    return twips::fromPixels(1, look::screenDpi(this));
}

void Form2::buildMenus()
{
    actions_ = new CommandActions(this);
    connect(actions_, &CommandActions::requested, this, &Form2::commandRequested);
    const MainMenus menus = buildMainMenus(menuBar(), *actions_);
    QMenu* file = menus.file;
    mOptions = menus.pictureMenu;
    mTray = menus.tray;
    mOptions->menuAction()->setVisible(false);
    mTray->menuAction()->setVisible(false);
    connect(file, &QMenu::aboutToShow, this, &Form2::HideMopt);
    connect(file, &QMenu::aboutToShow, this, &Form2::showCaptureKeys);
    connect(mTray, &QMenu::aboutToShow, this, &Form2::showCaptureKeys);
    connect(action(Command::SaveDialog), &QAction::triggered, this, &Form2::HideMopt);
    const auto own = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    mAutoSave = own("mAutoSave");
    mAutoPrint = own("mAutoPrint");
    startOptions_ = new StartOptions(ctx_, own("mHideStart"), own("mStartLogon"), own("mTrayOpt"), this);
    // The menu items and the check boxes show the same toggles.
    connect(mAutoSave, &QAction::triggered, &session_, &CaptureSession::setSave);
    connect(mAutoPrint, &QAction::triggered, &session_, &CaptureSession::setPrint);
    // The auto-save format: read from the settings each time the menu
    // opens (another Vistrel may have changed it), written when chosen.
    QAction* jpeg = own("mFormatJpeg");
    QAction* png = own("mFormatPng");
    if (jpeg && png) {
        const auto showFormat = [this, jpeg, png] {
            const bool isPng =
                output::autoSaveFormat(options::text(ctx_.store, options::AutoSaveFormat)) == output::ImageFormat::Png;
            (isPng ? png : jpeg)->setChecked(true);
        };
        showFormat();
        connect(file, &QMenu::aboutToShow, this, showFormat);
        for (QAction* a : {jpeg, png})
            connect(a, &QAction::triggered, this, [this, a, png] {
                options::write(
                    ctx_.store, options::AutoSaveFormat,
                    output::autoSaveFormatText(a == png ? output::ImageFormat::Png : output::ImageFormat::Jpeg));
            });
    }
    offerWhatTheScreenCan();
}

void Form2::offerWhatTheScreenCan()
{
    // A source that cannot take one window alone: Capture Window is shown
    // but not offered, and says why.
    const platform::ScreenCapabilities can = ctx_.platform.screen->capabilities();
    if (can.oneWindow)
        return;
    for (const char* name : {"mCapWin", "mCapWin2"})
        if (auto* item = findChild<QAction*>(QString::fromLatin1(name))) {
            item->setEnabled(false);
            item->setToolTip(can.whyNoWindow);
            item->setStatusTip(can.whyNoWindow);
        }
    for (QMenu* menu : {findChild<QMenu*>(QStringLiteral("mFile")), mTray})
        if (menu)
            menu->setToolTipsVisible(true);
}

void Form2::buildToolbar()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const double dpi = look::screenDpi(this);
    const auto at = [dpi](QWidget* w, double l, double t, double wd, double ht) {
        w->setGeometry(twips::rect(l, t, wd, ht, dpi));
    };
    toolbar_ = new MainToolbar(
        ctx_.store, session_, [this](Command c) { return action(c); }, client);
    at(toolbar_, 30, 0, 3950, 520);

    auto* shape = new QFrame(client);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setFrameShape(QFrame::Box);
    shape->setLineWidth(2);
    QPalette sp = shape->palette();
    sp.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // &H00800000&
    shape->setPalette(sp);
    at(shape, 45, 600, 3915, 3015);

    display_ = new PictureDisplay(client, dpi);
    connect(display_, &PictureDisplay::previewAsked, this, [this] { action(Command::Preview)->trigger(); });
    connect(display_, &PictureDisplay::menuAsked, this, [this](QPoint where) {
        HideMopt();
        action(Command::Preview)->setEnabled(!session_.displayed().isNull());
        mOptions->popup(where);
    });
}

bool Form2::load(const std::function<void()>& beforeHiding)
{
    // 1. The window is meant to be shown. (The single-instance check ran
    // before this window was made; App::start lowers the priority.)
    showMain_ = true;

    // 4. Auto Save and Auto Print.
    session_.loadToggles();

    // 5. Presets (written on the first run), the preset list, Auto Convert.
    ChkSet();
    if (beforeHiding)
        beforeHiding();

    // 6.-8. The tray and logon options; hiding at start-up, only when
    // asked for.
    if (!startOptions_->load())
        return true;
    showMain_ = false;
    hideWhenTrayComes(kTrayWaitTries);
    return false;
}

void Form2::hideWhenTrayComes(int triesLeft)
{
    if (showMain_)
        return; // shown meanwhile (by the key or the command line)
    // A panel that starts a moment after the program (as at logon) has a
    // few seconds to offer its tray; without one the window ends minimised.
    if (!startOptions_->inTray || ctx_.platform.notificationArea->available()) {
        ctx_.platform.windows->setInTaskList(this, false);
        Totray();
        return;
    }
    if (triesLeft <= 0) {
        minimiseForWantOfATray();
        return;
    }
    QTimer::singleShot(250, this, [this, triesLeft] { hideWhenTrayComes(triesLeft - 1); });
}

void Form2::SetMenuImages()
{
    const struct {
        QAction* item;
        const char* picture;
    } lines[] = {
        {action(Command::SaveDialog), "mi_save.png"},    {action(Command::PrintDialog), "mi_print.png"},
        {action(Command::ConvertDialog), "mi_conv.png"}, {action(Command::Hide), "mi_hide.png"},
        {action(Command::HelpContents), "mi_help.png"},
    };
    for (const auto& l : lines)
        l.item->setIcon(QIcon(QStringLiteral(":/vistrel/") + QString::fromLatin1(l.picture)));
}

void Form2::HideMopt()
{
    mOptions->menuAction()->setVisible(false);
}

void Form2::ChkSet()
{
    presets::firstRunSetup(ctx_.store);
    // Rebuilding the list and selecting what the store says is no change of
    // selection: nothing is written back (every activation rebuilds it).
    toolbar_->rebuildPresets();
}

void Form2::Kickoff()
{
    ChkSet();
    // A window that disables this one keeps the focus. One that has it
    // already (the focus back from its own menu) asks for nothing: the
    // request would take the focus back from a window that the menu's
    // item has just opened.
    if (isVisible() && isEnabled() && !isActiveWindow())
        activateWindow();
    emit kickedOff();
    poller_.ensureRunning();
}

void Form2::showPicture(const QImage& picture, const QRectF& twipsRect)
{
    display_->show(picture, twipsRect, look::screenDpi(this));
}

bool Form2::minimiseForWantOfATray()
{
    if (!startOptions_->inTray || ctx_.platform.notificationArea->available())
        return false;
    showMain_ = false;
    minimisedForTray_ = true;
    showMinimized();
    if (!toldNoTray_) {
        toldNoTray_ = true;
        ctx_.platform.messages->inform(
            nullptr,
            ctx_.platform.windows->canMinimise()
                ? QStringLiteral("This desktop shows no tray icons, so Vistrel is minimised instead of hidden in the "
                                 "tray: it waits in the task list or the desktop's window overview, and "
                                 "\"vistrel --show\" brings it back.")
                : QStringLiteral("This desktop shows no tray icons and keeps every window in view, so Vistrel's "
                                 "window stays open instead of hiding in the tray."),
            QStringLiteral("Vistrel"));
    }
    return true;
}

void Form2::hideSequence()
{
    if (minimiseForWantOfATray())
        return;
    hide();
    QThread::msleep(200);
    ctx_.platform.windows->setInTaskList(this, false);
    showMain_ = false;
    Totray();
}

void Form2::unhideSequence()
{
    showMain_ = true;
    minimisedForTray_ = false;
    QThread::msleep(200);
    // Back in the task list before it is mapped, so it never flashes out.
    ctx_.platform.windows->setInTaskList(this, true);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    FromTray();
}

void Form2::Totray()
{
    if (!startOptions_->inTray)
        return;
    tray_.AddTrayIcon(this, mTray);
    tray_.SetTrayTip(QStringLiteral("Vistrel"));
}

void Form2::FromTray()
{
    tray_.DelTrayIcon();
}

void Form2::changeEvent(QEvent* event)
{
    // Restored from the task list by hand after a minimise for want of a
    // tray: meant to be shown again. Restored means active too: on Wayland
    // the compositor's word on a minimised window clears Qt's flag for it.
    if ((event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange) && !isMinimized() &&
        isVisible() && isActiveWindow()) {
        showMain_ = true;
        minimisedForTray_ = false;
    }
    QMainWindow::changeEvent(event);
}

void Form2::closeEvent(QCloseEvent* event)
{
    if (!shutDownDone_) {
        shutDownDone_ = true;
        emit shuttingDown();
    }
    event->accept();
    // The program ends with its main window, hidden or not.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

QAction* Form2::action(Command command) const
{
    return actions_->action(command);
}

void Form2::setKeysInForce(std::function<QString(Command)> keyOf)
{
    keyOf_ = std::move(keyOf);
    showCaptureKeys();
}

void Form2::showCaptureKeys()
{
    // A menu shows the text after a tab in its keys' column; no shortcut is
    // set, so the item never takes the key from the desktop-wide watch.
    const struct {
        Command command;
        const char* items[2]; // in the File menu and the tray menu
    } captures[] = {
        {Command::CaptureScreen, {"mCapScr", "mCapScr2"}},
        {Command::CaptureWindow, {"mCapWin", "mCapWin2"}},
        {Command::CaptureRegion, {"mCapRgn", "mCapRgn2"}},
    };
    for (const auto& c : captures) {
        const QString key = keyOf_ ? keyOf_(c.command) : QString();
        for (const char* name : c.items)
            if (auto* item = findChild<QAction*>(QString::fromLatin1(name))) {
                const QString caption = item->text().section(QLatin1Char('\t'), 0, 0);
                item->setText(key.isEmpty() ? caption : caption + QLatin1Char('\t') + key);
            }
    }
}
