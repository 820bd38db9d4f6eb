/*
 * Builds the print dialog's fixed layout and ties its controls to the settings store. The
 * constructor creates the controls and connects them, so that user choices go straight to the
 * store and the two print buttons call the supplied callback. load() then brings in the outside
 * state: it has ChkPrnt() copy the stored options into the controls, fills the printer list and
 * picks a printer. Call it before showing the dialog, and show the dialog only if it returns true.
 */
#include "print/PrintFrm.h"

#include "core/dialog_look.h"
#include "core/fit_text.h"
#include "core/keyboard_order.h"
#include "core/settings.h"
#include "print/printer_options.h"
#include "services.h"
#include "twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>

PrintFrm::PrintFrm(SettingsStore& store, platform::MessageBoxes& messages, platform::Printers& printers,
                   std::function<void(bool normal)> print, QWidget* parent)
    : QWidget(parent), store_(store), messages_(messages), printers_(printers), print_(std::move(print))
{
    setObjectName(QStringLiteral("PrintFrm"));
    setWindowTitle(QStringLiteral("Print"));
    // A caption without a close box or system menu: only the buttons close it.
    setWindowFlags(look::fixedDialog(false));
    look::lightGrey(this);
    look::compactType(this);

    const double dpi = look::screenDpi();
    // Positions are in twips, 1440 to the inch. At 96 dpi, 15 twips make a pixel, so a button 975
    // by 255 comes out 65 by 17 pixels.
    const auto at = [dpi](QWidget* w, double l, double t, double wd, double ht) {
        w->setGeometry(twips::rect(l, t, wd, ht, dpi));
    };
    QFont bold = font();
    bold.setBold(true);
    const auto button = [&](const QString& text, const char* name, double l, double t, double w, double h) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(bold);
        at(b, l, t, w, h);
        return b;
    };
    Command1 = button(QStringLiteral("E&xit"), "Command1", 120, 25, 975, 255);
    PrintBtn = button(QStringLiteral("&Print"), "PrintBtn", 2280, 120, 975, 350);
    PrintMaxBtn = button(QStringLiteral("Print &Max"), "PrintMaxBtn", 2280, 480, 975, 345);

    // Both radio buttons get the same parent, which makes them exclude each other: checking one
    // unchecks the other.
    const auto option = [&](const char* name, const QString& tip, double t) {
        auto* o = new QRadioButton(QStringLiteral("Default"), this);
        o->setObjectName(QString::fromLatin1(name));
        o->setToolTip(tip);
        // Both read "Default" beside their buttons; a screen reader says which.
        o->setAccessibleName(tip);
        at(o, 1320, t, 855, 255);
        return o;
    };
    PrntOpt = option("PrntOpt", QStringLiteral("Default to Print Image"), 150);
    PrntMaXoPT = option("PrntMaXoPT", QStringLiteral("Default Print to Fit Paper"), 530);
    PrntOpt->setChecked(true);

    // A box and its label beside it, in `parent` at twips.
    const auto box = [&](QWidget* in, const char* name, const QString& label, double l, double t, double labelL,
                         double labelT, bool initially) {
        // The positions count from the corner of `in`, so those for the boxes in the group are
        // relative to the frame, not the dialog.
        auto* c = new QCheckBox(in);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(initially);
        at(c, l, t, 255, 255);
        auto* text = new QLabel(label, in);
        // Besides tying label to box, the buddy link is how the loop further down finds the box
        // that each caption must line up with.
        text->setBuddy(c);
        at(text, labelL, labelT, 1600, 255);
        return c;
    };
    ChkLS = box(this, "ChkLS", QStringLiteral("Landscape"), 120, 315, 480, 360, false);
    ChkCtr = box(this, "ChkCtr", QStringLiteral("Center"), 120, 600, 480, 630, false);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Without this, pressing Enter on typed text would add it to the list as if it were a printer.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setAccessibleName(QStringLiteral("Printer"));
    Combo1->lineEdit()->setAccessibleName(QStringLiteral("Printer"));
    at(Combo1, 120, 960, 3135, 315);
    auto* frame = new QGroupBox(QStringLiteral("Auto Print Options"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    at(frame, 120, 1320, 3135, 855);
    ChkPrtScr = box(frame, "ChkPrtScr", QStringLiteral("Print Screen"), 75, 240, 410, 260, true);
    ChkShftPrtScr = box(frame, "ChkShftPrtScr", QStringLiteral("Shift Print Screen"), 75, 525, 410, 585, true);
    ChkAltPrtScr = box(frame, "ChkAltPrtScr", QStringLiteral("Alt Print Screen"), 1560, 240, 1850, 260, true);
    setFixedSize(twips::toPixels(3345, dpi), twips::toPixels(2250, dpi));
    fitCaptions(this);
    // Each caption on its box's line, whatever the type's size did to it.
    for (QLabel* caption : findChildren<QLabel*>())
        if (const QWidget* b = caption->buddy())
            caption->move(caption->x(), b->geometry().center().y() - caption->height() / 2);
    setReadingOrder(this);
    leaveOnEscape(this, [this] { Command1->click(); });

    using Choice = PrinterOptions::Choice;
    // Both buttons write the same setting, true for normal and false for max. `clicked` does not
    // fire on setChecked(), so filling the controls from the store writes nothing back.
    connect(PrntOpt, &QRadioButton::clicked, this, [this] { PrinterOptions::store(store_, Choice::NormalSize, true); });
    connect(PrntMaXoPT, &QRadioButton::clicked, this,
            [this] { PrinterOptions::store(store_, Choice::NormalSize, false); });
    const std::pair<QCheckBox*, Choice> boxes[] = {
        {ChkLS, Choice::Landscape},
        {ChkCtr, Choice::Centre},
        {ChkPrtScr, Choice::PrintScreen},
        {ChkShftPrtScr, Choice::Crop},
        {ChkAltPrtScr, Choice::AltPrintScreen},
    };
    // `choice` is copied by an init capture because C++17 lambdas cannot capture a structured
    // binding directly.
    for (const auto& [b, choice] : boxes)
        connect(b, &QCheckBox::clicked, this,
                [this, choice = choice](bool on) { PrinterOptions::store(store_, choice, on); });
    // Only a choice from the list is stored, not typed text.
    connect(Combo1, &QComboBox::activated, this,
            [this](int i) { PrinterOptions::storePrinter(store_, Combo1->itemText(i)); });
    // The callback runs to its end before the dialog closes. It is called without a check, so the
    // constructor must be given a non-empty one.
    connect(PrintBtn, &QPushButton::clicked, this, [this] {
        print_(true);
        close();
    });
    connect(PrintMaxBtn, &QPushButton::clicked, this, [this] {
        print_(false);
        close();
    });
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

void PrintFrm::ChkPrnt()
{
    // One read serves all the controls, so they show a single snapshot of the store.
    const PrinterOptions o = PrinterOptions::read(store_);
    (o.normalSize ? PrntOpt : PrntMaXoPT)->setChecked(true);
    ChkLS->setChecked(o.landscape);
    ChkCtr->setChecked(o.centred());
    ChkPrtScr->setChecked(o.printScreen);
    ChkAltPrtScr->setChecked(o.altPrintScreen);
    ChkShftPrtScr->setChecked(o.crop);
}

bool PrintFrm::load()
{
    ChkPrnt();
    // Keeps the combo box's own signals quiet while the list is rebuilt, until load() returns.
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    const QStringList names = printers_.deviceNames();
    if (names.isEmpty()) {
        // What could not be reached, or what is missing, where it is known.
        QString text = QStringLiteral("There was an error with loading the printers.  Make sure you have your "
                                      "printers setup correctly.");
        // The reason becomes a sentence of its own after a blank line: "server is down" is added
        // as "Server is down."
        if (const QString why = printers_.failure(); !why.isEmpty())
            text += QStringLiteral("\n\n") + why.left(1).toUpper() + why.mid(1) + QLatin1Char('.');
        messages_.inform(nullptr, text, QStringLiteral("Vistrel"));
        return false;
    }
    const QString stored = PrinterOptions::read(store_).printer;
    // A stored name wins over the system's default, even if that printer is no longer in the list.
    const QString wanted = stored.isEmpty() ? printers_.defaultPrinter() : stored;
    Combo1->addItems(names);
    // Filling an empty combo box selects its first item, so the selection is cleared lest an
    // unrelated printer appear chosen.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    // With "Office" and "PDF" listed, a wanted "PDF" gives 1 and is selected. A wanted "Fax" gives
    // -1: the box stays blank, the stored name is left alone and load() still returns true.
    const int at = names.indexOf(wanted);
    if (at >= 0 && !wanted.isEmpty()) {
        Combo1->setCurrentIndex(at);
        PrinterOptions::storePrinter(store_, wanted); // opening stores the preselected printer
    }
    return true;
}
