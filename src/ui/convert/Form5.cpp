/*
 * Runs a small dialog that converts the session's displayed picture with a preset chosen from an
 * editable list. The constructor leaves the list empty, so ChkSet has to run before an opening: it
 * fills the list from the store and takes the selection and the tick from the session's toggles.
 * The handlers pass the choice back through the session, and the Auto Convert option is also
 * written to the store.
 */
#include "convert/Form5.h"

#include "convert/presets.h"
#include "core/capture_session.h"
#include "core/dialog_look.h"
#include "core/fit_text.h"
#include "core/keyboard_order.h"
#include "core/options.h"
#include "services.h"
#include "twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

Form5::Form5(SettingsStore& store, platform::MessageBoxes& messages, CaptureSession& session, QWidget* parent)
    : QWidget(parent), store_(store), messages_(messages), session_(session)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Convert"));
    // A caption without a close box: only the buttons close it.
    setWindowFlags(look::fixedDialog(false));
    look::lightGrey(this);
    look::compactType(this);

    ChkInv = new QCheckBox(QStringLiteral("Keep This Setting"), this);
    ChkInv->setObjectName(QStringLiteral("ChkInv"));
    Cmb = new QComboBox(this);
    Cmb->setObjectName(QStringLiteral("Cmb"));
    Cmb->setEditable(true);
    Cmb->setInsertPolicy(QComboBox::NoInsert);
    // The box and the text field inside it are read out separately.
    Cmb->setAccessibleName(QStringLiteral("Preset"));
    Cmb->lineEdit()->setAccessibleName(QStringLiteral("Preset"));
    Command1 = new QPushButton(QStringLiteral("E&xit"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    GoBtn = new QPushButton(QStringLiteral("&Convert"), this);
    GoBtn->setObjectName(QStringLiteral("GoBtn"));
    GoBtn->setDefault(true);

    const double dpi = look::screenDpi();
    // Positions are in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so the 3075 x 780
    // window comes to 205 x 52 pixels.
    ChkInv->setGeometry(twips::rect(0, 75, 1815, 255, dpi));
    Cmb->setGeometry(twips::rect(120, 360, 1935, 315, dpi));
    Command1->setGeometry(twips::rect(2160, 30, 855, 255, dpi));
    GoBtn->setGeometry(twips::rect(2160, 320, 855, 375, dpi));
    setFixedSize(twips::toPixels(3075, dpi), twips::toPixels(780, dpi));
    fitCaptions(this);
    setReadingOrder(this);
    // Escape goes through the Exit button, so it too hands the list's selection to the session
    // before closing.
    leaveOnEscape(this, [this] { Command1->click(); });

    connect(ChkInv, &QCheckBox::clicked, this, &Form5::keepClicked);
    // Typing in the list's field selects the same entry in the main list;
    // picking from the drop-down waits for Convert or Exit.
    connect(Cmb->lineEdit(), &QLineEdit::textEdited, this, [this] { session_.setPreset(Cmb->currentIndex()); });
    connect(GoBtn, &QPushButton::clicked, this, &Form5::GoBtn_Click);
    connect(Command1, &QPushButton::clicked, this, [this] {
        session_.setPreset(Cmb->currentIndex());
        close();
    });
}

void Form5::ChkSet()
{
    {
        const QSignalBlocker quiet(Cmb);
        Cmb->clear();
        Cmb->addItems(presets::listEntries(store_));
        Cmb->setCurrentIndex(session_.toggles().preset);
    }
    // Unticked unless Auto Convert is on: each opening starts afresh.
    ChkInv->setChecked(session_.toggles().convert);
}

// Takes effect at once, without waiting for Convert. Unticking leaves the session's preset alone.
// It hangs on clicked, which setChecked in ChkSet does not emit, so filling the dialog writes
// nothing.
void Form5::keepClicked(bool on)
{
    session_.setConvert(on);
    if (on)
        session_.setPreset(Cmb->currentIndex());
    options::write(store_, options::AutoConvert, on);
}

void Form5::GoBtn_Click()
{
    // Tested before anything is changed: without a picture the toggles keep their values and the
    // dialog stays open.
    if (session_.displayed().isNull()) {
        messages_.inform(this, QStringLiteral("No Image to Convert"), QStringLiteral("Vistrel"));
        return;
    }
    const int index = Cmb->currentIndex();
    if (ChkInv->isChecked()) {
        session_.setConvert(true);
        session_.setPreset(index);
    }
    // The list counts from 0 and Rtrn is given one more: the third entry, index 2, goes as 3, and
    // no selection, -1, goes as 0.
    session_.Rtrn(index + 1);
    session_.setPreset(index);
    close();
}
