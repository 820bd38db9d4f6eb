#include "core/Form2.h"

#include "convert/presets.h"
#include "core/app_flags.h"
#include "core/app_folder.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/temp_files.h"
#include "core/textconv.h"
#include "core/twips.h"
#include "crop/Form1.h"
#include "output/save.h"
#include "platform/cups_printers.h"
#include "platform/priority.h"
#include "platform/services.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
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

double screenDpi(const QWidget* w)
{
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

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

Form2::Form2(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), printEngine_(ctx.store, ctx.flags, *ctx.platform.printers)
{
    initResources();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(QStringLiteral(":/vistrel/icon.png")));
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
    const double dpi = screenDpi(this);
    centralWidget()->setFixedSize(twips::toPixels(3990, dpi), twips::toPixels(3660, dpi));
    setFixedSize(centralWidget()->width(), centralWidget()->height() + menuBar()->sizeHint().height());

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, &Form2::tick);
    // While no key is down a tick finds nothing, so the timer rests until
    // the next key event instead of waking the program a hundred times a
    // second; the event itself runs the first tick at once.
    ctx_.platform.keyboard->setActivityHandler([this] {
        if (timerResting_ && startupDone_) {
            timerResting_ = false;
            Timer1.start();
            tick();
        }
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Form2::onFocusWindowChanged);

    form1_ = std::make_unique<Form1>(ctx_, *this);
    connect(this, &Form2::cropRequested, form1_.get(), &Form1::open);
}

Form2::~Form2() = default;

bool Form2::autoConvert() const
{
    return ChkInv->isChecked();
}

bool Form2::autoSave() const
{
    return ChkSave->isChecked();
}

bool Form2::autoPrint() const
{
    return ChkPrnt->isChecked();
}

void Form2::setCropPicture(const QImage& picture, const QRectF& twipsRect)
{
    Picture1 = picture;
    const double dpi = screenDpi(this);
    Image1->setGeometry(twips::rect(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height(), dpi));
    showPicture(picture);
}

void Form2::startPolling()
{
    if (startupDone_ && !Timer1.isActive()) {
        timerResting_ = false;
        Timer1.start();
    }
}

void Form2::buildMenus()
{
    QMenuBar* bar = menuBar();

    mFile = bar->addMenu(QStringLiteral("&File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    connect(mFile, &QMenu::aboutToShow, this, &Form2::HideMopt);
    mSaveAs = addItem(mFile, QStringLiteral("&Save As"), "mSaveAs");
    connect(mSaveAs, &QAction::triggered, this, &Form2::HideMopt);
    mPrint = addItem(mFile, QStringLiteral("&Print"), "mPrint");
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
        ctx_.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), boolText(inTray));
    });
    connect(mHideStart, &QAction::triggered, this, [this](bool on) {
        ctx_.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), boolText(on));
    });
    connect(mStartLogon, &QAction::triggered, this, [this](bool on) {
        RegKeyPath = reg::kRunKey;
        // The entry names this program by its full path; the mark follows
        // the click whatever the store answers.
        if (on)
            ctx_.registry.RegPutValue(reg::HKEY_CURRENT_USER, RegKeyPath, QStringLiteral("Vistrel"),
                                      QCoreApplication::applicationFilePath(), 0);
        else
            ctx_.registry.RegDropValue(reg::HKEY_CURRENT_USER, RegKeyPath, QStringLiteral("Vistrel"));
    });

    mHelp = bar->addMenu(QStringLiteral("&Help"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    mHelpDialog = addItem(mHelp, QStringLiteral("&Help Contents"), "mHelpDialog");

    // Two top-level entries that are never visible: the picture's pop-up
    // menu and the tray menu. They are shown through popup() only.
    mOptions = bar->addMenu(QString());
    mOptions->setObjectName(QStringLiteral("mOptions"));
    addItem(mOptions, QStringLiteral("Save As"), "pSave");
    addItem(mOptions, QStringLiteral("Convert"), "pConvert");
    addSeparator(mOptions, "mBrk3");
    connect(addItem(mOptions, QStringLiteral("Print"), "pPrint"), &QAction::triggered, this, [this] {
        ctx_.flags.PrntReq = true;
        Printit(true);
    });
    connect(addItem(mOptions, QStringLiteral("Print Max Size"), "pPrintMax"), &QAction::triggered, this, [this] {
        ctx_.flags.PrntReq = true;
        Printit(false);
    });
    mOptions->menuAction()->setVisible(false);

    mTray = bar->addMenu(QStringLiteral("d"));
    mTray->setObjectName(QStringLiteral("mTray"));
    addItem(mTray, QStringLiteral("Unhide"), "mUnhide");
    addSeparator(mTray, "m22");
    addItem(mTray, QStringLiteral("Save As"), "mSave2");
    addItem(mTray, QStringLiteral("Convert"), "mConvert2");
    addItem(mTray, QStringLiteral("Print"), "mPrint2");
    addSeparator(mTray, "m88");
    QAction* exit2 = addItem(mTray, QStringLiteral("Exit"), "mExit2");
    connect(exit2, &QAction::triggered, this, &QWidget::close);
    mTray->menuAction()->setVisible(false);

    // The menu items and the check boxes hold the same state.
    connect(mAutoSave, &QAction::triggered, this, [this](bool on) { ChkSave->setChecked(on); });
    connect(mAutoPrint, &QAction::triggered, this, [this](bool on) { ChkPrnt->setChecked(on); });
}

void Form2::buildToolbar()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const double dpi = screenDpi(this);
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

    // A press with the left button is about to flip the box: the menu's
    // check mark takes the state the click will give it.
    ChkSave->installEventFilter(this);
    ChkPrnt->installEventFilter(this);

    // Every change of the selection is stored, by a click or by code (the
    // preset editor and the quick convert dialog select entries too).
    connect(Cmb, &QComboBox::currentIndexChanged, this, &Form2::onCmbClick);
    connect(ChkInv, &QCheckBox::clicked, this, [this](bool on) {
        ctx_.store.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), boolText(on));
        Cmb->setEnabled(on);
    });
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
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ChkSave)
            mAutoSave->setChecked(!ChkSave->isChecked());
        else if (watched == ChkPrnt)
            mAutoPrint->setChecked(!ChkPrnt->isChecked());
    }
    return QMainWindow::eventFilter(watched, event);
}

bool Form2::load()
{
    AppFlags& flags = ctx_.flags;
    SettingsStore& store = ctx_.store;

    // 1. The window is meant to be shown. (The single-instance check ran
    // before this window was made.)
    flags.ShowMain = true;

    // 3. Below-normal priority for the whole process.
    platform::SetProcPriority(0, 0, platform::BELOW_NORMAL_PRIORITY_CLASS);

    // 4. The auto toggles; a text that does not convert leaves the box.
    if (auto v = textconv::toBool(
            store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), ChkSave->isChecked())))
        ChkSave->setChecked(*v);
    if (auto v = textconv::toBool(
            store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), ChkPrnt->isChecked())))
        ChkPrnt->setChecked(*v);

    // 5. Presets (written on the first run), the preset list, Auto Convert,
    // the menu check marks.
    ChkSet();

    // 6. Tray option: on unless stored "False".
    const QString tray = store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Tray"));
    inTray = tray != QStringLiteral("False");
    mTrayOpt->setChecked(inTray);

    // 7. Hiding at start-up, only when asked for.
    bool show = true;
    const QString autoHide = store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"));
    if (autoHide == QStringLiteral("True")) {
        show = false;
        flags.ShowMain = false;
        mHideStart->setChecked(true);
    }

    // Hidden temporaries that a crash left in the picture folder.
    removeStaleTemporaries(appFolder(), QStringLiteral(".vistrel-"));

    // 8. Logon start: checked when the entry exists and names a program.
    RegKeyPath = reg::kRunKey;
    const auto run = ctx_.registry.RegFetchValue(reg::HKEY_CURRENT_USER, RegKeyPath, QStringLiteral("Vistrel"));
    const QString* program = run ? std::get_if<QString>(&*run) : nullptr;
    mStartLogon->setChecked(program && !program->isEmpty());

    // 9.-11. After half a second the poll starts and the menu pictures go
    // on. The window shows meanwhile; no tick runs before then.
    QTimer::singleShot(500, this, [this] {
        Timer1.start();
        SetMenuImages();
        startupDone_ = true;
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

    // Rebuilding the list is no change of selection: it starts with none,
    // and only the selection made from the store below is stored back.
    {
        const QSignalBlocker quiet(Cmb);
        Cmb->clear();
        Cmb->addItems(presets::listEntries(store));
        Cmb->setCurrentIndex(-1);
    }

    const QString index = store.ReadSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"));
    if (index.isEmpty()) {
        Cmb->setCurrentIndex(0);
    } else if (const auto i = textconv::toInteger(index); i && *i >= 0 && *i < Cmb->count()) {
        Cmb->setCurrentIndex(static_cast<int>(*i));
    }

    const QString autoConvert = store.ReadSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"));
    if (autoConvert.isEmpty()) {
        Cmb->setEnabled(false);
    } else {
        if (const auto on = textconv::toBool(autoConvert))
            ChkInv->setChecked(*on);
        Cmb->setEnabled(ChkInv->isChecked());
    }

    mAutoSave->setChecked(ChkSave->isChecked());
    mAutoPrint->setChecked(ChkPrnt->isChecked());
}

void Form2::onCmbClick()
{
    ctx_.store.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"),
                            QString::number(Cmb->currentIndex()));
}

void Form2::Kickoff()
{
    ChkSet();
    if (isVisible())
        activateWindow();
    if (runit) {
        runit = false;
        Rtrn(Cmb->currentIndex() + 1);
        if (ChkSave->isChecked())
            AutoSaveImage();
        if (ChkPrnt->isChecked()) {
            Picture1 = image1Picture_;
            prnt();
        }
    }
    startPolling();
}

void Form2::tick()
{
    // A key's handler may run an event loop (the capture's wait, a message
    // box); ticks that come meanwhile must not act on the keys again.
    if (busy_)
        return;
    ctx_.platform.keyboard->refresh();
    emit ticked();
    if (ChckKey()) {
        const QImage snapshot = GetScreenSnapshot(0);
        emit cropRequested(snapshot);
    }
    if (Timer1.isActive() && ctx_.platform.keyboard->idle()) {
        Timer1.stop();
        timerResting_ = true;
    }
}

QImage Form2::GetScreenSnapshot(int /*hwnd*/)
{
    return ctx_.platform.screen->snapshot();
}

bool Form2::ChckKey()
{
    busy_ = true;
    const bool crop = actOnKeys();
    busy_ = false;
    // An activation that came while a key was handled is handled now, as
    // if the handler's waits had blocked.
    if (kickoffPending_) {
        kickoffPending_ = false;
        Kickoff();
    }
    return crop;
}

bool Form2::actOnKeys()
{
    AppFlags& flags = ctx_.flags;
    const hotkeys::Decision d = hotkeys::poll(*ctx_.platform.keyboard);
    switch (d.kind) {
    case hotkeys::Kind::None:
        return false;
    case hotkeys::Kind::Letter:
        if (d.keyWord == QLatin1String("H")) {
            QThread::msleep(100);
            if (isHidden())
                unhideSequence();
            else
                hideSequence();
        } else if (d.keyWord == QLatin1String("X") || d.keyWord == QLatin1String("C") ||
                   d.keyWord == QLatin1String("I")) {
            emit dialogRequested(d.keyWord.at(0));
        } else if (d.keyWord == QLatin1String("P")) {
            flags.PrntReq = true;
            prnt();
        } else if (d.keyWord == QLatin1String("Q")) {
            ctx_.platform.messages->inform(isVisible() ? this : nullptr, QStringLiteral("Quiting!!!"), kTitle);
            close();
        }
        return false;
    case hotkeys::Kind::Crop:
        runit = false; // nothing waits yet: the overlay sets it on hand-over
        flags.KeyShftPrtScr = true;
        flags.KeyAltPrtScr = false;
        flags.KeyPrtScr = false;
        return true;
    case hotkeys::Kind::PrintScreen:
        printScreenPath();
        return false;
    }
    return false;
}

void Form2::printScreenPath()
{
    AppFlags& flags = ctx_.flags;
    runit = ChkInv->isChecked();
    const bool alt = ctx_.platform.keyboard->keyState(hotkeys::VK_MENU);
    // Desktops here have no built-in Print Screen copy: take the screen (or
    // the active window) onto the clipboard now, as the key would.
    platform::printScreenToClipboard(ctx_.platform, alt);
    // The quarter second that lets the capture settle. Pastes are served
    // meanwhile; keys and clicks wait.
    waitServingClipboard(250);
    flags.KeyAltPrtScr = alt;
    flags.KeyPrtScr = !alt;
    flags.KeyShftPrtScr = false;

    const QImage clip = ctx_.platform.clipboard->image();
    if (!clip.isNull()) {
        // At the placeholder's left and top, 3910 x 3010 twips: the whole
        // display area. The picture is stretched into it.
        const QRect frame = Image2->geometry();
        const double dpi = screenDpi(this);
        Image1->setGeometry(frame.x(), frame.y(), twips::toPixels(3910, dpi), twips::toPixels(3010, dpi));
        showPicture(clip);
    }
    if (runit) {
        Picture1 = image1Picture_;
        Rtrn(Cmb->currentIndex() + 1); // leaves the display's picture on the clipboard
    }
    if (!image1Picture_.isNull())
        ctx_.platform.clipboard->setImage(image1Picture_);
    if (ChkSave->isChecked())
        AutoSaveImage();
    if (ChkPrnt->isChecked())
        prnt();
    runit = false;
}

void Form2::waitServingClipboard(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, static_cast<int>(ms - t.elapsed()));
        QThread::msleep(1);
    }
}

void Form2::showPicture(const QImage& picture)
{
    image1Picture_ = picture;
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
    ctx_.flags.ShowMain = false;
    Totray();
}

void Form2::unhideSequence()
{
    ctx_.flags.ShowMain = true;
    QThread::msleep(200);
    show();
    raise();
    activateWindow();
    FromTray();
}

void Form2::Totray()
{
    // The notification-area icon lands with the tray work.
}

void Form2::FromTray()
{
}

void Form2::Rtrn(int n)
{
    platform::Clipboard& clipboard = *ctx_.platform.clipboard;
    clipboard.clear();
    const auto priority = [](bool raised) {
        platform::SetProcPriority(
            0, 0, raised ? platform::ABOVE_NORMAL_PRIORITY_CLASS : platform::BELOW_NORMAL_PRIORITY_CLASS);
    };
    if (auto converted = convert::convertWithPreset(ctx_.store, n, Picture1, colourMap_, priority)) {
        picMask = *converted;
        showPicture(picMask);
        Picture1 = image1Picture_; // a later conversion starts from this one
    }
    // Converted or not, the clipboard holds what the display shows.
    if (!image1Picture_.isNull())
        clipboard.setImage(image1Picture_);
}

void Form2::AutoSaveImage()
{
    // No message: an auto-save that fails ends quietly; the reason goes to
    // the log for whoever looks.
    output::SaveContext save{*ctx_.platform.messages, *ctx_.platform.clipboard, isVisible() ? this : nullptr,
                             image1Picture_};
    const output::SaveResult r = output::AutoSaveImage(save, appFolder());
    if (r.outcome == output::SaveOutcome::Failed)
        qWarning("vistrel: auto-save failed: %s", qPrintable(r.error));
}

void Form2::prnt()
{
    printEngine_.prnt(image1Picture_, twips::fromPixels(1, screenDpi(this)));
}

void Form2::Printit(bool normal)
{
    printEngine_.Printit(normal, image1Picture_, twips::fromPixels(1, screenDpi(this)));
}

void Form2::onFocusWindowChanged(QWindow* now)
{
    if (!now)
        return; // focus left the program: no activation among our windows
    QWindow* mine = windowHandle();
    const bool wasOther = lastOwnFocus_ != mine;
    lastOwnFocus_ = now;
    if (now == mine && wasOther) {
        if (busy_)
            kickoffPending_ = true;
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
    ctx_.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), boolText(ChkSave->isChecked()));
    ctx_.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), boolText(ChkPrnt->isChecked()));
    Timer1.stop();
    timerResting_ = false;
    form1_->hide();
}

void Form2::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
    // The program ends with its main window, hidden or not.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
