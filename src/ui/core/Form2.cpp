#include "core/Form2.h"

#include "convert/presets.h"
#include "core/app_folder.h"
#include "core/dialog_look.h"
#include "core/hotkey_poller.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/registry.h"
#include "core/settings.h"
#include "cups_printers.h"
#include "output/jpeg.h"
#include "services.h"
#include "temp_files.h"
#include "textconv.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <QWindow>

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
      tray_(ctx.platform.notificationArea.get(), [this] { unhideSequence(); })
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

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Form2::onFocusWindowChanged);
    connect(&session_, &CaptureSession::displayChanged, this, &Form2::showPicture);
    connect(&session_, &CaptureSession::togglesChanged, this, &Form2::showToggles);
    showToggles(session_.toggles());
}

Form2::~Form2() = default;

void Form2::showToggles(const Toggles& t)
{
    const QSignalBlocker a(ChkSave), b(ChkPrnt), c(ChkInv), d(Cmb);
    ChkSave->setChecked(t.save);
    ChkPrnt->setChecked(t.print);
    // The list is usable with Auto Convert on (ChkSet decides at load).
    if (shownConvert_ != t.convert)
        Cmb->setEnabled(t.convert);
    shownConvert_ = t.convert;
    ChkInv->setChecked(t.convert);
    Cmb->setCurrentIndex(t.preset);
    mAutoSave->setChecked(t.save);
    mAutoPrint->setChecked(t.print);
}

double Form2::twipsPerPixel() const
{
    return twips::fromPixels(1, look::screenDpi(this));
}

void Form2::buildMenus()
{
    QMenuBar* bar = menuBar();

    mFile = bar->addMenu(QStringLiteral("&File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    connect(mFile, &QMenu::aboutToShow, this, &Form2::HideMopt);
    mSaveAs = addItem(mFile, QStringLiteral("&Save As"), "mSaveAs");
    connect(mSaveAs, &QAction::triggered, this, &Form2::HideMopt);
    connect(mSaveAs, &QAction::triggered, this, [this] { emit secondaryRequested(Secondary::SaveDialog); });
    mPrint = addItem(mFile, QStringLiteral("&Print"), "mPrint");
    connect(mPrint, &QAction::triggered, this, [this] { emit secondaryRequested(Secondary::PrintDialog); });
    addSeparator(mFile, "mBrk1");
    mAutoSave = addItem(mFile, QStringLiteral("Auto S&ave"), "mAutoSave");
    mAutoSave->setCheckable(true);
    mAutoPrint = addItem(mFile, QStringLiteral("Auto P&rint"), "mAutoPrint");
    mAutoPrint->setCheckable(true);
    addSeparator(mFile, "mBrk4");
    mExit = addItem(mFile, QStringLiteral("&Exit"), "mExit");
    connect(mExit, &QAction::triggered, this, &QWidget::close);

    mOpt = bar->addMenu(QStringLiteral("&Options"));
    mOpt->setObjectName(QStringLiteral("mOpt"));
    mConv = addItem(mOpt, QStringLiteral("&Convert"), "mConv");
    connect(mConv, &QAction::triggered, this, [this] { emit secondaryRequested(Secondary::QuickConvert); });
    mHide = addItem(mOpt, QStringLiteral("&Hide"), "mHide");
    connect(mHide, &QAction::triggered, this, &Form2::hideSequence);
    addSeparator(mOpt, "mBrk2");
    mHideStart = addItem(mOpt, QStringLiteral("Hide On S&tartup"), "mHideStart");
    mHideStart->setCheckable(true);
    mStartLogon = addItem(mOpt, QStringLiteral("Startup On &Logon"), "mStartLogon");
    mStartLogon->setCheckable(true);
    addSeparator(mOpt, "n");
    mTrayOpt = addItem(mOpt, QStringLiteral("In T&ray on Hide"), "mTrayOpt");
    mTrayOpt->setCheckable(true);
    mTrayOpt->setChecked(true);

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

    mHelp = bar->addMenu(QStringLiteral("&Help"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    mHelpDialog = addItem(mHelp, QStringLiteral("&Help Contents"), "mHelpDialog");
    connect(mHelpDialog, &QAction::triggered, this, &Form2::helpContentsRequested);

    // Two top-level entries that are never visible: the picture's pop-up
    // menu and the tray menu. They are shown through popup() only.
    mOptions = bar->addMenu(QString());
    mOptions->setObjectName(QStringLiteral("mOptions"));
    connect(addItem(mOptions, QStringLiteral("Save As"), "pSave"), &QAction::triggered, this,
            [this] { emit secondaryRequested(Secondary::SaveDialog); });
    connect(addItem(mOptions, QStringLiteral("Convert"), "pConvert"), &QAction::triggered, this,
            [this] { emit secondaryRequested(Secondary::QuickConvert); });
    addSeparator(mOptions, "mBrk3");
    connect(addItem(mOptions, QStringLiteral("Print"), "pPrint"), &QAction::triggered, this,
            [this] { session_.Printit(true, PrintRequest::Explicit); });
    connect(addItem(mOptions, QStringLiteral("Print Max Size"), "pPrintMax"), &QAction::triggered, this,
            [this] { session_.Printit(false, PrintRequest::Explicit); });
    mOptions->menuAction()->setVisible(false);

    mTray = bar->addMenu(QStringLiteral("d"));
    mTray->setObjectName(QStringLiteral("mTray"));
    connect(addItem(mTray, QStringLiteral("Unhide"), "mUnhide"), &QAction::triggered, this, &Form2::unhideSequence);
    addSeparator(mTray, "m22");
    connect(addItem(mTray, QStringLiteral("Save As"), "mSave2"), &QAction::triggered, this,
            [this] { emit secondaryRequested(Secondary::SaveDialog); });
    connect(addItem(mTray, QStringLiteral("Convert"), "mConvert2"), &QAction::triggered, this,
            [this] { emit secondaryRequested(Secondary::QuickConvert); });
    connect(addItem(mTray, QStringLiteral("Print"), "mPrint2"), &QAction::triggered, this,
            [this] { emit secondaryRequested(Secondary::PrintDialog); });
    addSeparator(mTray, "m88");
    QAction* exit2 = addItem(mTray, QStringLiteral("Exit"), "mExit2");
    connect(exit2, &QAction::triggered, this, [this] {
        FromTray();
        close();
    });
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

    Frame1 = new QWidget(client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    at(Frame1, 30, 0, 3950, 520);

    const auto checkBox = [&](const char* name, const QString& tip, double left) {
        auto* c = new QCheckBox(Frame1);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(tip);
        at(c, left, 165, 255, 255);
        return c;
    };
    const auto button = [&](const char* name, const QString& tip, const char* icon, double left) {
        auto* b = new QToolButton(Frame1);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setIcon(QIcon(QStringLiteral(":/vistrel/") + QString::fromLatin1(icon)));
        b->setIconSize(QSize(twips::toPixels(300, dpi), twips::toPixels(300, dpi)));
        at(b, left, 120, 360, 375);
        return b;
    };

    ChkSave = checkBox("ChkSave", QStringLiteral("Auto Save"), 15);
    SvBtn = button("SvBtn", QStringLiteral("Save"), "tb_save.png", 260);
    ChkPrnt = checkBox("ChkPrnt", QStringLiteral("Auto Print"), 645);
    PrntBtn = button("PrntBtn", QStringLiteral("Print"), "tb_print.png", 900);
    ChkInv = checkBox("ChkInv", QStringLiteral("Auto Convert"), 1275);
    Cmb = new QComboBox(Frame1);
    Cmb->setObjectName(QStringLiteral("Cmb"));
    Cmb->setToolTip(QStringLiteral("Color Conversion Preset"));
    at(Cmb, 1560, 150, 1335, 315);
    Command2 = button("Command2", QStringLiteral("Color Conversion"), "tb_convert.png", 2900);
    Command1 = button("Command1", QStringLiteral("Open Application Folder"), "tb_folder.png", 3220);
    HelpCmd = button("HelpCmd", QStringLiteral("Help"), "tb_help.png", 3550);

    // The boxes change the session's toggles; a change of the list's
    // selection is stored at once. A click on Auto Convert is stored too.
    connect(ChkSave, &QCheckBox::toggled, &session_, &CaptureSession::setSave);
    connect(ChkPrnt, &QCheckBox::toggled, &session_, &CaptureSession::setPrint);
    connect(ChkInv, &QCheckBox::toggled, &session_, &CaptureSession::setConvert);
    connect(Cmb, &QComboBox::currentIndexChanged, this, [this](int index) { session_.setPreset(index); });
    connect(ChkInv, &QCheckBox::clicked, this,
            [this](bool on) { options::write(ctx_.store, options::AutoConvert, on); });
    connect(SvBtn, &QToolButton::clicked, this, [this] { emit secondaryRequested(Secondary::SaveDialog); });
    connect(PrntBtn, &QToolButton::clicked, this, [this] { emit secondaryRequested(Secondary::PrintDialog); });
    connect(HelpCmd, &QToolButton::clicked, this, [this] { emit secondaryRequested(Secondary::Help); });
    connect(Command2, &QToolButton::clicked, this, [this] { emit presetEditorRequested(Cmb->currentIndex()); });
    connect(Command1, &QToolButton::clicked, this, [this] {
        ExploreAppFolder();
        ChkSave->setFocus();
    });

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
            emit secondaryRequested(Secondary::Preview);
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
    });
    return show;
}

void Form2::SetMenuImages()
{
    const struct {
        QAction* item;
        const char* picture;
    } lines[] = {
        {mSaveAs, "mi_save.png"}, {mPrint, "mi_print.png"},     {mConv, "mi_conv.png"},
        {mHide, "mi_hide.png"},   {mHelpDialog, "mi_help.png"},
    };
    for (const auto& l : lines)
        l.item->setIcon(QIcon(QStringLiteral(":/vistrel/") + QString::fromLatin1(l.picture)));
}

void Form2::HideMopt()
{
    mOptions->menuAction()->setVisible(false);
}

void Form2::ExploreAppFolder()
{
    ctx_.platform.shell->openFolder(appFolder());
}

void Form2::ChkSet()
{
    SettingsStore& store = ctx_.store;
    presets::firstRunSetup(store);

    // Rebuilding the list and selecting what the store says is no change of
    // selection: nothing is written back (every activation rebuilds it).
    int selected = -1;
    {
        const QSignalBlocker quiet(Cmb);
        Cmb->clear();
        Cmb->addItems(presets::listEntries(store));
        const QString index = options::text(store, options::ListIndex);
        if (index.isEmpty())
            selected = 0;
        else if (const auto i = textconv::toInteger(index); i && *i >= 0 && *i < Cmb->count())
            selected = static_cast<int>(*i);
        Cmb->setCurrentIndex(selected);
    }
    session_.setPreset(selected, CaptureSession::Store::No);

    const bool stored = !options::text(store, options::AutoConvert).isEmpty(); // missing reads as empty
    if (stored)
        if (const auto on = options::on(store, options::AutoConvert))
            session_.setConvert(*on);
    // Never stored: the list stays disabled whatever the box shows.
    Cmb->setEnabled(stored && session_.toggles().convert);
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

void Form2::onFocusWindowChanged(QWindow* now)
{
    if (!now)
        return; // focus left the program: no activation among our windows
    QWindow* mine = windowHandle();
    const bool wasOther = lastOwnFocus_ != mine;
    lastOwnFocus_ = now;
    if (now == mine && wasOther) {
        if (poller_.busy())
            poller_.deferActivation();
        else
            Kickoff();
    }
}

void Form2::hideEvent(QHideEvent* event)
{
    // Showing the window again is a fresh activation.
    if (!event->spontaneous())
        lastOwnFocus_ = nullptr;
    QMainWindow::hideEvent(event);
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
