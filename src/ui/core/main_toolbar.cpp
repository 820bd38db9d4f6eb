/*
 * Lays out a strip of check boxes, a preset list and command buttons at fixed places, and keeps
 * the boxes and the list in step with the capture session. A user's change goes to the session,
 * whose togglesChanged signal comes back to showToggles; that method blocks the widgets' signals,
 * so the round ends there. rebuildPresets goes the other way, from the settings store into the
 * list and the session.
 */
#include "core/main_toolbar.h"

#include "convert/presets.h"
#include "core/capture_session.h"
#include "core/dialog_look.h"
#include "core/fit_text.h"
#include "core/options.h"
#include "textconv.h"
#include "twips.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

// The action function is called once for each button during construction, so it must be able to
// supply those actions by then.
MainToolbar::MainToolbar(SettingsStore& store, CaptureSession& session, const std::function<QAction*(Command)>& action,
                         QWidget* parent)
    : QWidget(parent), store_(store), session_(session)
{
    setObjectName(QStringLiteral("Frame1"));
    const double dpi = look::screenDpi(this);
    // The dpi is read once, at construction. At 96 dpi a button of 360 by 375 twips becomes 24 by
    // 25 pixels.
    const auto at = [dpi](QWidget* w, double l, double t, double wd, double ht) {
        w->setGeometry(twips::rect(l, t, wd, ht, dpi));
    };
    const auto checkBox = [&](const char* name, const QString& tip, double left) {
        auto* c = new QCheckBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(tip);
        c->setAccessibleName(tip); // the box has no caption: a screen reader speaks its tip
        at(c, left, 165, 255, 255);
        return c;
    };
    const auto button = [&](const char* name, const QString& tip, const char* icon, double left, Command command) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setIcon(QIcon(QStringLiteral(":/vistrel/") + QString::fromLatin1(icon)));
        b->setIconSize(QSize(twips::toPixels(300, dpi), twips::toPixels(300, dpi)));
        at(b, left, 120, 360, 375);
        connect(b, &QToolButton::clicked, action(command), &QAction::trigger);
        return b;
    };

    ChkSave = checkBox("ChkSave", QStringLiteral("Auto Save"), 15);
    button("SvBtn", QStringLiteral("Save"), "tb_save.png", 260, Command::SaveDialog);
    ChkPrnt = checkBox("ChkPrnt", QStringLiteral("Auto Print"), 645);
    button("PrntBtn", QStringLiteral("Print"), "tb_print.png", 900, Command::PrintDialog);
    ChkInv = checkBox("ChkInv", QStringLiteral("Auto Convert"), 1275);
    Cmb = new QComboBox(this);
    Cmb->setObjectName(QStringLiteral("Cmb"));
    Cmb->setToolTip(QStringLiteral("Color Conversion Preset"));
    at(Cmb, 1560, 150, 1335, 315);
    button("Command2", QStringLiteral("Color Conversion"), "tb_convert.png", 2900, Command::PresetEditor);
    QToolButton* folder =
        button("Command1", QStringLiteral("Open Application Folder"), "tb_folder.png", 3220, Command::OpenFolder);
    button("HelpCmd", QStringLiteral("Help"), "tb_help.png", 3550, Command::Help);
    // Connected after the button's own action, so the focus moves once the command has been
    // triggered.
    connect(folder, &QToolButton::clicked, ChkSave, [this] { ChkSave->setFocus(); });
    separateNeighbours(this); // the buttons are drawn a few twips into each other

    // The boxes change the session's toggles; a change of the list's
    // selection is stored at once. A click on Auto Convert is stored too.
    connect(ChkSave, &QCheckBox::toggled, &session_, &CaptureSession::setSave);
    connect(ChkPrnt, &QCheckBox::toggled, &session_, &CaptureSession::setPrint);
    connect(ChkInv, &QCheckBox::toggled, &session_, &CaptureSession::setConvert);
    connect(Cmb, &QComboBox::currentIndexChanged, this, [this](int index) { session_.setPreset(index); });
    // The clicked signal comes from the user and not from setChecked, so values shown by code are
    // not written to the store.
    connect(ChkInv, &QCheckBox::clicked, this, [this](bool on) { options::write(store_, options::AutoConvert, on); });
    connect(&session_, &CaptureSession::togglesChanged, this, &MainToolbar::showToggles);
    // The signal reports later changes only; this call shows the state the session already has.
    showToggles(session_.toggles());
}

void MainToolbar::showToggles(const Toggles& t)
{
    // Without the blockers, setting the first box could send a change to the session while the
    // other widgets still show old values.
    const QSignalBlocker a(ChkSave), b(ChkPrnt), c(ChkInv), d(Cmb);
    ChkSave->setChecked(t.save);
    ChkPrnt->setChecked(t.print);
    // The list is usable with Auto Convert on (rebuildPresets decides at
    // each activation).
    if (shownConvert_ != t.convert)
        Cmb->setEnabled(t.convert);
    // The list is switched only when Auto Convert changes. If rebuildPresets has disabled it
    // because nothing was stored, ticking Auto Save leaves it disabled.
    shownConvert_ = t.convert;
    ChkInv->setChecked(t.convert);
    Cmb->setCurrentIndex(t.preset);
}

void MainToolbar::rebuildPresets()
{
    // Stays -1, no selection, when the stored index is no number or out of range. With five
    // entries, "4" selects the last, "5" selects none and an empty value selects the first.
    int selected = -1;
    {
        // Clearing and refilling moves the current index, which would otherwise reach the session
        // as if the user had chosen a preset.
        const QSignalBlocker quiet(Cmb);
        Cmb->clear();
        Cmb->addItems(presets::listEntries(store_));
        const QString index = options::text(store_, options::ListIndex);
        if (index.isEmpty())
            selected = 0;
        else if (const auto i = textconv::toInteger(index); i && *i >= 0 && *i < Cmb->count())
            selected = static_cast<int>(*i);
        Cmb->setCurrentIndex(selected);
    }
    // The list was silent, so the session is told here, without storing a value that was just
    // read.
    session_.setPreset(selected, CaptureSession::Store::No);

    const bool stored = !options::text(store_, options::AutoConvert).isEmpty(); // missing reads as empty
    // A stored value that cannot be read as on or off leaves the session's toggle alone. The list
    // is enabled last, which overrides what showToggles may have set meanwhile.
    if (stored)
        if (const auto on = options::on(store_, options::AutoConvert))
            session_.setConvert(*on);
    // Never stored: the list stays disabled whatever the box shows.
    Cmb->setEnabled(stored && session_.toggles().convert);
}
