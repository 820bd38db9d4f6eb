#include "core/Form2.h"

#include "convert/presets.h"
#include "core/activation_watch.h"
#include "core/app_folder.h"
#include "core/dialog_look.h"
#include "core/hotkey_poller.h"
#include "core/main_toolbar.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/registry.h"
#include "core/settings.h"
#include "cups_printers.h"
#include "output/jpeg.h"
#include "services.h"
#include "temp_files.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QThread>

// The artwork lives in a static library: pull its resources in explicitly.
static void initResources()
{
    Q_INIT_RESOURCE(vistrel);
}

namespace {

const QString kTitle = QStringLiteral("Vistrel");

// Window background &H00EAEAEA&.
const QColor kBackground(0xEA, 0xEA, 0xEA);

QAction* addItem(QMenu* menu, const QString& caption, const char* name)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction* addSeparator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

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

QAction* Form2::place(QMenu* menu, Command command, const char* caption, const char* name)
{
    QAction* own = action(command);
    if (own->objectName() == QString::fromLatin1(commandInfo(command).name)) { // not placed yet
        own->setText(QString::fromLatin1(caption));
        own->setObjectName(QString::fromLatin1(name));
        menu->addAction(own);
        return own;
    }
    QAction* item = addItem(menu, QString::fromLatin1(caption), name);
    connect(item, &QAction::triggered, own, &QAction::trigger);
    return item;
}

void Form2::buildMenus()
{
    actions_.resize(commandTable().size());
    for (const CommandInfo& c : commandTable()) {
        auto* a = new QAction(QString::fromLatin1(c.description), this);
        a->setObjectName(QString::fromLatin1(c.name));
        connect(a, &QAction::triggered, this, [this, command = c.command] { emit commandRequested(command); });
        actions_.at(static_cast<std::size_t>(c.command)) = a;
    }
    const auto checkable = [](QAction* a, bool on = false) {
        a->setCheckable(true);
        a->setChecked(on);
        return a;
    };
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mFile"));
    connect(file, &QMenu::aboutToShow, this, &Form2::HideMopt);
    connect(place(file, Command::SaveDialog, "&Save As", "mSaveAs"), &QAction::triggered, this, &Form2::HideMopt);
    place(file, Command::PrintDialog, "&Print", "mPrint");
    addSeparator(file, "mBrk1");
    mAutoSave = checkable(addItem(file, QStringLiteral("Auto S&ave"), "mAutoSave"));
    mAutoPrint = checkable(addItem(file, QStringLiteral("Auto P&rint"), "mAutoPrint"));
    addSeparator(file, "mBrk4");
    place(file, Command::Quit, "&Exit", "mExit");

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mOpt"));
    place(options, Command::ConvertDialog, "&Convert", "mConv");
    place(options, Command::Hide, "&Hide", "mHide");
    addSeparator(options, "mBrk2");
    mHideStart = checkable(addItem(options, QStringLiteral("Hide On S&tartup"), "mHideStart"));
    mStartLogon = checkable(addItem(options, QStringLiteral("Startup On &Logon"), "mStartLogon"));
    addSeparator(options, "n");
    mTrayOpt = checkable(addItem(options, QStringLiteral("In T&ray on Hide"), "mTrayOpt"), true);

    // The three start-up and tray options, stored the moment they change.
    connect(mTrayOpt, &QAction::triggered, this, [this] {
        inTray = !inTray;
        mTrayOpt->setChecked(inTray);
        options::write(ctx_.store, options::Tray, inTray);
    });
    connect(mHideStart, &QAction::triggered, this,
            [this](bool on) { options::write(ctx_.store, options::AutoHide, on); });
    connect(mStartLogon, &QAction::triggered, this, [this](bool on) {
        RegKeyPath = reg::kRunKey;
        // The entry names this program by its full path; the mark follows
        // the click whatever the store answers.
        if (on)
            ctx_.platform.autostart->enable(QCoreApplication::applicationFilePath());
        else
            ctx_.platform.autostart->disable();
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mHelp"));
    place(help, Command::HelpContents, "&Help Contents", "mHelpDialog");

    // Two top-level entries that are never visible: the picture's pop-up
    // menu and the tray menu. They are shown through popup() only.
    mOptions = bar->addMenu(QString());
    mOptions->setObjectName(QStringLiteral("mOptions"));
    place(mOptions, Command::SaveDialog, "Save As", "pSave");
    place(mOptions, Command::ConvertDialog, "Convert", "pConvert");
    addSeparator(mOptions, "mBrk3");
    place(mOptions, Command::PrintNaturalSize, "Print", "pPrint");
    place(mOptions, Command::PrintMaxSize, "Print Max Size", "pPrintMax");
    mOptions->menuAction()->setVisible(false);

    mTray = bar->addMenu(QStringLiteral("d"));
    mTray->setObjectName(QStringLiteral("mTray"));
    place(mTray, Command::Show, "Unhide", "mUnhide");
    addSeparator(mTray, "m22");
    place(mTray, Command::SaveDialog, "Save As", "mSave2");
    place(mTray, Command::ConvertDialog, "Convert", "mConvert2");
    place(mTray, Command::PrintDialog, "Print", "mPrint2");
    addSeparator(mTray, "m88");
    place(mTray, Command::Quit, "Exit", "mExit2");
    mTray->menuAction()->setVisible(false);

    // The menu items and the check boxes show the same toggles.
    connect(mAutoSave, &QAction::triggered, &session_, &CaptureSession::setSave);
    connect(mAutoPrint, &QAction::triggered, &session_, &CaptureSession::setPrint);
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

    Image2 = new QLabel(client);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setScaledContents(true);
    Image2->setPixmap(QPixmap(QStringLiteral(":/vistrel/placeholder.png")));
    at(Image2, 45, 600, 3915, 3015);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setCursor(QCursor(QPixmap(QStringLiteral(":/vistrel/pointer.png")), 6, 6));
    at(Image1, 50, 600, 3910, 3010);
    Image1->hide(); // nothing to show before the first capture
    Image1->installEventFilter(this);
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    // The picture (shown only while there is one): a left click opens the
    // preview, a right click the picture's menu.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && !session_.displayed().isNull())
            action(Command::Preview)->trigger();
        else if (e->button() == Qt::RightButton) {
            HideMopt();
            mOptions->popup(e->globalPosition().toPoint());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool Form2::load()
{
    SettingsStore& store = ctx_.store;

    // 1. The window is meant to be shown. (The single-instance check ran
    // before this window was made.)
    showMain_ = true;

    // 3. Below-normal priority for the whole process.
    platform::SetProcPriority(0, 0, platform::BELOW_NORMAL_PRIORITY_CLASS);

    // 4. Auto Save and Auto Print.
    session_.loadToggles();

    // 5. Presets (written on the first run), the preset list, Auto Convert.
    ChkSet();

    // 6. Tray option: on unless stored "False".
    inTray = *options::on(store, options::Tray);
    mTrayOpt->setChecked(inTray);

    // 7. Hiding at start-up, only when asked for.
    bool show = true;
    if (*options::on(store, options::AutoHide)) {
        show = false;
        ctx_.platform.windows->setInTaskList(this, false);
        showMain_ = false;
        mHideStart->setChecked(true);
        Totray();
    }

    // Hidden temporaries that a crash left in the picture folder.
    // (Looked at where it is; not created before a picture is saved.)
    removeStaleTemporaries(appFolderPath(), QString::fromLatin1(output::kTemporaryPrefix));

    // 8. Logon start: checked when the entry exists and names a program.
    RegKeyPath = reg::kRunKey;
    mStartLogon->setChecked(!ctx_.platform.autostart->program().isEmpty());

    // 9.-11. After half a second the poll starts and the menu pictures go
    // on. The window shows meanwhile; no tick runs before then.
    QTimer::singleShot(500, this, [this] {
        poller_.start();
        SetMenuImages();
        emit started();
    });
    return show;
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
    // A window that disables this one keeps the focus.
    if (isVisible() && isEnabled())
        activateWindow();
    session_.runWaitingSteps();
    poller_.ensureRunning();
}

void Form2::showPicture(const QImage& picture, const QRectF& twipsRect)
{
    const double dpi = look::screenDpi(this);
    if (twipsRect.isValid())
        Image1->setGeometry(twips::rect(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height(), dpi));
    // Stretched into the display's box; scaled once here rather than on
    // every repaint.
    Image1->setPixmap(QPixmap::fromImage(
        picture.scaled(Image1->size() * devicePixelRatio(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    Image1->show();
}

void Form2::hideSequence()
{
    hide();
    QThread::msleep(200);
    ctx_.platform.windows->setInTaskList(this, false);
    showMain_ = false;
    Totray();
}

void Form2::unhideSequence()
{
    showMain_ = true;
    QThread::msleep(200);
    // Back in the task list before it is mapped, so it never flashes out.
    ctx_.platform.windows->setInTaskList(this, true);
    show();
    raise();
    activateWindow();
    FromTray();
}

void Form2::Totray()
{
    if (!inTray)
        return;
    tray_.AddTrayIcon(this, mTray);
    tray_.SetTrayTip(QStringLiteral("Vistrel"));
}

void Form2::FromTray()
{
    tray_.DelTrayIcon();
}

void Form2::shutDown()
{
    if (shutDownDone_)
        return;
    shutDownDone_ = true;
    platform::abandonWaits(); // a print waiting on a stuck server lets go at once
    session_.storeToggles();
    poller_.stop();
    FromTray(); // the icon goes with the window
    emit shuttingDown();
}

void Form2::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
    // The program ends with its main window, hidden or not.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
