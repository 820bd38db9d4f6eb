#include "convert/Form5.h"

#include "convert/presets.h"
#include "core/dialog_look.h"
#include "core/fit_text.h"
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

Form5::Form5(SettingsStore& store, platform::MessageBoxes& messages, Host host, QWidget* parent)
    : QWidget(parent), store_(store), messages_(messages), host_(std::move(host))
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
    Command1 = new QPushButton(QStringLiteral("E&xit"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    GoBtn = new QPushButton(QStringLiteral("&Convert"), this);
    GoBtn->setObjectName(QStringLiteral("GoBtn"));
    GoBtn->setDefault(true);

    const double dpi = look::screenDpi();
    ChkInv->setGeometry(twips::rect(0, 75, 1815, 255, dpi));
    Cmb->setGeometry(twips::rect(120, 360, 1935, 315, dpi));
    Command1->setGeometry(twips::rect(2160, 30, 855, 255, dpi));
    GoBtn->setGeometry(twips::rect(2160, 320, 855, 375, dpi));
    setFixedSize(twips::toPixels(3075, dpi), twips::toPixels(780, dpi));
    growToFit(this, twips::toPixels(60, dpi));

    connect(ChkInv, &QCheckBox::clicked, this, &Form5::keepClicked);
    // Typing in the list's field selects the same entry in the main list;
    // picking from the drop-down waits for Convert or Exit.
    connect(Cmb->lineEdit(), &QLineEdit::textEdited, this, [this] { host_.selectPreset(Cmb->currentIndex()); });
    connect(GoBtn, &QPushButton::clicked, this, &Form5::GoBtn_Click);
    connect(Command1, &QPushButton::clicked, this, [this] {
        host_.selectPreset(Cmb->currentIndex());
        close();
    });
}

void Form5::ChkSet()
{
    {
        const QSignalBlocker quiet(Cmb);
        Cmb->clear();
        Cmb->addItems(presets::listEntries(store_));
        Cmb->setCurrentIndex(host_.presetIndex());
    }
    // Unticked unless Auto Convert is on: each opening starts afresh.
    ChkInv->setChecked(host_.autoConvert());
}

void Form5::keepClicked(bool on)
{
    host_.setAutoConvert(on);
    if (on)
        host_.selectPreset(Cmb->currentIndex());
    options::write(store_, options::AutoConvert, on);
}

void Form5::GoBtn_Click()
{
    if (!host_.hasPicture()) {
        messages_.inform(this, QStringLiteral("No Image to Convert"), QStringLiteral("Vistrel"));
        return;
    }
    const int index = Cmb->currentIndex();
    if (ChkInv->isChecked()) {
        host_.setAutoConvert(true);
        host_.selectPreset(index);
    }
    host_.convertAndCopy(index + 1);
    host_.selectPreset(index);
    close();
}
