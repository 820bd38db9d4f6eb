/*
 * Builds and runs the window that edits colour conversion presets: eight From/To pairs, a colour
 * for the others, a frame colour, a mode and a live preview. A preset travels as a PresetControls
 * value: LdSet reads a slot from the store and puts it through setControls, and SaveSet takes
 * controls() back to the store. Colours come in two ways, from the palette by way of colorP1_ and
 * ChgCol, or from an outside pick by way of Ctl and setPickedColour. Each change of a control ends
 * in updatePreview, which converts a small copy of the picture. The constructor loads no slot, so
 * the owner calls setSlotIndex to fill the controls.
 */
#include "convert/ChgPicFrm.h"

#include "convert/conversion.h"
#include "convert/engine.h"
#include "convert/preset_slot.h"
#include "convert/presets.h"
#include "convert/swatch.h"
#include "core/dialog_look.h"
#include "core/fit_text.h"
#include "core/keyboard_order.h"
#include "core/settings.h"
#include "services.h"
#include "twips.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Caption of both questions, the one before a delete and the one before a restore.
const QString kWarning = QStringLiteral("Warning!");

// Colour values by row, column 1 to 8, and the picture number of each row's
// first cell (row 5 holds Picture49 ... Picture56).
constexpr std::int32_t kRows[7][8] = {
    {0xFFFFFF, 0xC0C0FF, 0xC0E0FF, 0xE8FFFD, 0xF3FFF0, 0xFFFCE3, 0xFFC0C0, 0xFFC0FF},
    {0xE0E0E0, 0x8080FF, 0x80C0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFF8080, 0xFF80FF},
    {0xC0C0C0, 0x0739FD, 0x0080FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xF36500, 0xFF00FF},
    {0x808080, 0x0000FF, 0x6E9BFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFE0001, 0xC000C0},
    {0x5F5F5F, 0x0000C0, 0x0040C0, 0x00C0C0, 0x00C000, 0xC0C000, 0xFF1723, 0x800080},
    {0x404040, 0x000080, 0x004080, 0x008080, 0x008000, 0x808000, 0xC00000, 0x39075F},
    {0x000000, 0x000040, 0x404080, 0x004040, 0x004000, 0x404000, 0x990000, 0x400040},
};
// The numbers do not run on with the rows: after 25 to 32 in row 4 come 49 to 56, then 33 to 48.
// Together the rows still give each number from 1 to 56 once, which the Picture array relies on,
// as it is indexed by number less one.
constexpr int kFirstPicture[7] = {1, 9, 17, 25, 49, 33, 41};

// The preview's pictures, each this many twips.
constexpr double kPreviewWidth = 2250, kPreviewHeight = 1110;

// What the preview shows before the first capture: a few lines of a dark
// terminal, in grey and in colours.
QImage sampleTerminal()
{
    // Seven lines with baselines 20 pixels apart, from 18 to 138, fit the height of 156. A further
    // line would have its baseline at 158, below the picture.
    QImage img(300, 156, QImage::Format_RGB32);
    img.fill(QColor(0x1E, 0x1E, 0x1E));
    QPainter p(&img);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(13);
    p.setFont(f);
    const std::pair<QColor, const char*> lines[] = {
        {QColor(0xD0, 0xD0, 0xD0), "$ make"},
        {QColor(0xD0, 0xD0, 0xD0), "cc -O2 -c main.c"},
        {QColor(0xF1, 0x4C, 0x4C), "error: expected ';'"},
        {QColor(0xE5, 0xE5, 0x10), "warning: unused 'x'"},
        {QColor(0x23, 0xD1, 0x8B), "ok: 12 tests passed"},
        {QColor(0x3B, 0x8E, 0xEA), "src/  docs/  tests/"},
        {QColor(0xD0, 0xD0, 0xD0), "$ _"},
    };
    int y = 18;
    for (const auto& [colour, text] : lines) {
        p.setPen(colour);
        p.drawText(8, y, QString::fromLatin1(text));
        y += 20;
    }
    return img;
}

} // namespace

// The table is built on the first call and lives as long as the program, so references to its
// cells stay valid. Cells are stored row by row: r = 4 and c = 2 give index 34, holding picture 49
// + 2 = 51, row 5, column 3 and colour 0x0040C0. Rows and columns in a cell count from 1.
const std::array<PaletteCell, 56>& paletteCells()
{
    static const std::array<PaletteCell, 56> cells = [] {
        std::array<PaletteCell, 56> out{};
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 8; ++c)
                out[static_cast<std::size_t>(r * 8 + c)] = {kFirstPicture[r] + c, r + 1, c + 1, kRows[r][c]};
        return out;
    }();
    return cells;
}

// The order of the three calls matters: layOut finds frames and labels by the object names that
// build gives them, and SetMenuBmps needs the menu entries that build adds.
ChgPicFrm::ChgPicFrm(SettingsStore& store, platform::MessageBoxes& messages, QWidget* parent)
    : QWidget(parent), store_(store), messages_(messages)
{
    setObjectName(QStringLiteral("ChgPicFrm"));
    setWindowTitle(QStringLiteral("Convert Colors"));
    // Fixed dialog border: no minimise or maximise box.
    setWindowFlags(look::fixedDialog(true));
    look::lightGrey(this);
    look::compactType(this);
    build();
    layOut();
    SetMenuBmps();
    // Escape puts the palette away first, then leaves.
    leaveOnEscape(this, [this] {
        if (ClrFrm1->isVisible())
            ClrFrm1->hide();
        else
            close();
    });
}

ChgPicFrm::~ChgPicFrm() = default;

// Creates the controls first and connects most of them last, so that filling the combo boxes here
// does not start a preview. The object names are more than labels: layOut, updatePreview,
// paletteButton and ChgCol look controls up by them, so a renamed control must be renamed there
// too.
void ChgPicFrm::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    mImport = bar->addMenu(QStringLiteral("&Import/Export"));
    mImport->setObjectName(QStringLiteral("mImport"));
    QAction* exportItem = mImport->addAction(QStringLiteral("&Export To File"));
    exportItem->setObjectName(QStringLiteral("mExport"));
    exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QAction* importItem = mImport->addAction(QStringLiteral("I&mport From File"));
    importItem->setObjectName(QStringLiteral("mImportFile"));
    importItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    // The shortcuts work while the menu is closed.
    addAction(exportItem);
    addAction(importItem);
    // The window does no file work itself. The signal's argument tells the receiver the direction:
    // true for export, false for import.
    connect(exportItem, &QAction::triggered, this, [this] { emit presetFileWanted(true); });
    connect(importItem, &QAction::triggered, this, [this] { emit presetFileWanted(false); });

    body_ = new QWidget(this);
    layout->addWidget(body_);
    // Returns the plain QWidget pointer, hence the cast back to the real type at each use; the
    // cast must name the type just created.
    auto named = [](QWidget* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };
    auto pairsBox = new QGroupBox(body_);
    pairsBox->setObjectName(QStringLiteral("PairsFrame"));
    named(new QLabel(QStringLiteral("From        To "), pairsBox), QStringLiteral("Label1"));
    QFont bold = font();
    bold.setBold(true);
    for (std::size_t k = 0; k < 8; ++k) {
        const QString n = QString::number(k + 1);
        Check[k] = static_cast<QCheckBox*>(named(new QCheckBox(pairsBox), QStringLiteral("Check") + n));
        FrmCols[k] = static_cast<Swatch*>(named(new Swatch(pairsBox, presets::kBlank), QStringLiteral("FrmCol") + n));
        ToCols[k] = static_cast<Swatch*>(named(new Swatch(pairsBox, presets::kBlank), QStringLiteral("ToCol") + n));
        C[k] =
            static_cast<QPushButton*>(named(new QPushButton(QStringLiteral(">"), pairsBox), QStringLiteral("C") + n));
        C[k]->setFont(bold);
        // What a screen reader says of each control of the pair.
        Check[k]->setAccessibleName(QStringLiteral("Pair %1 enabled").arg(n));
        FrmCols[k]->setAccessibleName(QStringLiteral("From colour %1").arg(n));
        ToCols[k]->setAccessibleName(QStringLiteral("To colour %1").arg(n));
        C[k]->setAccessibleName(QStringLiteral("Palette for colour %1").arg(n));
        // The clicked signal comes from the user only, not from setChecked, so ChckClick can set
        // the boxes without calling itself again. The eighth box starts no such pass when clicked,
        // though a pass started by another box reads and sets it too.
        if (k < 7)
            connect(Check[k], &QCheckBox::clicked, this, &ChgPicFrm::ChckClick);
    }
    auto otherBox = new QGroupBox(body_);
    otherBox->setObjectName(QStringLiteral("OtherFrame"));
    named(new QLabel(QStringLiteral("Other Colors"), otherBox), QStringLiteral("Label2"));
    CheckMsk = static_cast<QCheckBox*>(named(new QCheckBox(otherBox), QStringLiteral("CheckMsk")));
    MskCol = static_cast<Swatch*>(named(new Swatch(otherBox, presets::kBlank), QStringLiteral("MskCol")));
    M1 = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral(">"), otherBox), QStringLiteral("M1")));
    M1->setFont(bold);
    auto frameBox = new QGroupBox(body_);
    frameBox->setObjectName(QStringLiteral("FrameFrame"));
    named(new QLabel(QStringLiteral("Frame"), frameBox), QStringLiteral("Label3"));
    CheckFrame = static_cast<QCheckBox*>(named(new QCheckBox(frameBox), QStringLiteral("CheckFrame")));
    FrmCol = static_cast<Swatch*>(named(new Swatch(frameBox, 0), QStringLiteral("FrmCol")));
    F1 = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral(">"), frameBox), QStringLiteral("F1")));
    F1->setFont(bold);
    CheckMsk->setAccessibleName(QStringLiteral("Other colours enabled"));
    MskCol->setAccessibleName(QStringLiteral("Other colours' colour"));
    M1->setAccessibleName(QStringLiteral("Palette for the other colours"));
    CheckFrame->setAccessibleName(QStringLiteral("Frame enabled"));
    FrmCol->setAccessibleName(QStringLiteral("Frame colour"));
    F1->setAccessibleName(QStringLiteral("Palette for the frame"));

    Combo1 = static_cast<QComboBox*>(named(new QComboBox(body_), QStringLiteral("Combo1")));
    // Entries show slot numbers from 1 while the combo box counts from 0, so slot number = index +
    // 1 wherever the store is read or written.
    for (int i = 1; i <= presets::kSlots; ++i)
        Combo1->addItem(QString::number(i));
    Lbl_Save = static_cast<QLabel*>(named(new QLabel(body_), QStringLiteral("Lbl_Save")));
    Lbl_Save->setFont(bold);
    Txt_Save = static_cast<QLineEdit*>(named(new QLineEdit(body_), QStringLiteral("Txt_Save")));
    Txt_Save->setAccessibleName(QStringLiteral("Preset name"));
    SaveSetBtn =
        static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("&Save"), body_), QStringLiteral("SaveSet")));
    Cmd_Reset =
        static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("&Reset"), body_), QStringLiteral("Cmd_Reset")));
    Cmd_DltBtn =
        static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("&Delete"), body_), QStringLiteral("Cmd_Dlt")));
    Cmd_RstBtn =
        static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("D&efault"), body_), QStringLiteral("Cmd_Rst")));

    ClrFrm1 = static_cast<QGroupBox*>(named(new QGroupBox(body_), QStringLiteral("ClrFrm1")));
    for (const PaletteCell& cell : paletteCells()) {
        auto* s = new Swatch(ClrFrm1, cell.colour);
        s->setObjectName(QStringLiteral("Picture") + QString::number(cell.picture));
        // Pictures are filed by their number, not by their place in the table: Picture49 goes to
        // index 48, although it is the 33rd cell visited.
        Picture[static_cast<std::size_t>(cell.picture - 1)] = s;
        s->setAccessibleName(
            QStringLiteral("Palette colour %1, %2").arg(cell.picture).arg(s->shown().name().toUpper()));
        const std::int32_t colour = cell.colour;
        connect(s, &Swatch::clicked, this, [this, colour] { ChgCol(colour); });
    }
    ClrFrm1->setAccessibleName(QStringLiteral("Palette"));
    // An explicit hide, made before the window is first shown, also sets the state that isHidden
    // reports; paletteButton toggles on that state.
    ClrFrm1->hide();
    ClrFrm1->raise(); // covers the Default button when shown

    // The kind of conversion, and the picture before and after it.
    LblMode = static_cast<QLabel*>(named(new QLabel(QStringLiteral("&Mode"), body_), QStringLiteral("LblMode")));
    CmbMode = static_cast<QComboBox*>(named(new QComboBox(body_), QStringLiteral("CmbMode")));
    CmbMode->addItem(QStringLiteral("Colour pairs"));
    CmbMode->addItem(QStringLiteral("Paper"));
    CmbMode->setAccessibleName(QStringLiteral("Conversion mode"));
    CmbMode->setToolTip(QStringLiteral("Paper: the background becomes white paper and everything on it ink, "
                                       "colours kept; the pairs still apply first and the frame last"));
    // The buddy makes the label's shortcut, Alt+M, move the focus to the combo box.
    LblMode->setBuddy(CmbMode);
    PreviewFrame =
        static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Preview"), body_), QStringLiteral("PreviewFrame")));
    ImgBefore = static_cast<QLabel*>(named(new QLabel(PreviewFrame), QStringLiteral("ImgBefore")));
    ImgAfter = static_cast<QLabel*>(named(new QLabel(PreviewFrame), QStringLiteral("ImgAfter")));
    ImgBefore->setAccessibleName(QStringLiteral("Picture before the conversion"));
    ImgAfter->setAccessibleName(QStringLiteral("Picture after the conversion"));
    for (QLabel* l : {ImgBefore, ImgAfter}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Box);
    }

    // Events.
    connect(Combo1, &QComboBox::activated, this, [this](int i) { LdSet(i + 1); });
    // The label mirrors the edit field, and SaveSet takes the preset's name from the label, so
    // this connection is what carries a typed name into the store.
    connect(Txt_Save, &QLineEdit::textChanged, Lbl_Save, &QLabel::setText);
    // The button's object name, C1 to C8, is kept as the palette's target; swatchFor turns it back
    // into a swatch.
    for (QPushButton* b : C)
        connect(b, &QPushButton::clicked, this, [this, b] { paletteButton(b->objectName()); });
    connect(M1, &QPushButton::clicked, this, [this] { paletteButton(QStringLiteral("M1")); });
    connect(F1, &QPushButton::clicked, this, [this] { paletteButton(QStringLiteral("F1")); });
    // All 18 editable swatches: eight From, eight To, the other colours' and the frame's. The
    // palette cells stay out, since a click on them chooses a colour instead of asking for one.
    std::vector<Swatch*> swatches(FrmCols.begin(), FrmCols.end());
    swatches.insert(swatches.end(), ToCols.begin(), ToCols.end());
    swatches.push_back(MskCol);
    swatches.push_back(FrmCol);
    for (Swatch* s : swatches)
        connect(s, &Swatch::clicked, this, [this, s] {
            Ctl = s;
            GetCol();
        });
    connect(SaveSetBtn, &QPushButton::clicked, this, &ChgPicFrm::SaveSet);
    // Reset reads the chosen slot from the store again, which drops edits that were not saved.
    connect(Cmd_Reset, &QPushButton::clicked, this, [this] { LdSet(Combo1->currentIndex() + 1); });
    connect(Cmd_DltBtn, &QPushButton::clicked, this, &ChgPicFrm::Cmd_Dlt);
    connect(Cmd_RstBtn, &QPushButton::clicked, this, &ChgPicFrm::Cmd_Rst);
    // The preview follows every control.
    connect(CmbMode, &QComboBox::currentIndexChanged, this, &ChgPicFrm::updatePreview);
    // Here toggled is used, not clicked, because the preview must also follow ticks set by
    // setControls and ChckClick.
    for (QCheckBox* box : Check)
        connect(box, &QCheckBox::toggled, this, &ChgPicFrm::updatePreview);
    connect(CheckMsk, &QCheckBox::toggled, this, &ChgPicFrm::updatePreview);
    connect(CheckFrame, &QCheckBox::toggled, this, &ChgPicFrm::updatePreview);
    for (Swatch* s : swatches)
        connect(s, &Swatch::colourChanged, this, &ChgPicFrm::updatePreview);
}

// Positions are in twips, 1440 to the inch, and relative to each control's parent. At 96 dpi 15
// twips make a pixel, so a box of 255 is 17 pixels wide. Nothing inside body_ is under a layout: a
// new control stays unplaced until it is given a rectangle here.
void ChgPicFrm::layOut()
{
    const double dpi = look::screenDpi(this);
    const auto at = [dpi](QWidget* w, double x, double y, double width, double height) {
        w->setGeometry(twips::rect(x, y, width, height, dpi));
    };
    constexpr double kBox = 255;
    at(findChild<QGroupBox*>(QStringLiteral("PairsFrame")), 120, 0, 1935, 2415);
    at(findChild<QLabel*>(QStringLiteral("Label1")), 480, 120, 1335, 240);
    for (std::size_t k = 0; k < 8; ++k) {
        // Rows are 240 twips apart and boxes 255 high, so neighbours overlap by 15 twips, one
        // pixel at 96 dpi. The eighth row starts at 2040 and ends at 2295, inside the frame's
        // 2415.
        const double y = 360 + 240.0 * static_cast<double>(k);
        at(Check[k], 120, y, kBox, kBox);
        at(FrmCols[k], 480, y, kBox, kBox);
        at(ToCols[k], 1200, y, kBox, kBox);
        at(C[k], 1560, y, kBox, kBox);
    }
    at(findChild<QGroupBox*>(QStringLiteral("OtherFrame")), 120, 2400, 975, 735);
    at(findChild<QLabel*>(QStringLiteral("Label2")), 60, 90, 900, 240);
    QFont smaller = font();
    smaller.setPointSizeF(7);
    findChild<QLabel*>(QStringLiteral("Label2"))->setFont(smaller);
    at(CheckMsk, 90, 360, kBox, kBox);
    at(MskCol, 360, 360, kBox, kBox);
    at(M1, 630, 360, kBox, kBox);
    at(findChild<QGroupBox*>(QStringLiteral("FrameFrame")), 1080, 2400, 975, 735);
    at(findChild<QLabel*>(QStringLiteral("Label3")), 60, 90, 900, 240);
    at(CheckFrame, 90, 360, kBox, kBox);
    at(FrmCol, 360, 360, kBox, kBox);
    at(F1, 630, 360, kBox, kBox);
    at(Combo1, 2160, 120, 615, 315);
    at(Lbl_Save, 2880, 120, 1335, 255);
    at(Txt_Save, 2160, 480, 1935, 375);
    at(SaveSetBtn, 2160, 940, 615, 375);
    at(Cmd_Reset, 2820, 940, 615, 375);
    at(Cmd_DltBtn, 3480, 940, 615, 375);
    at(Cmd_RstBtn, 2160, 1440, 1935, 375);
    at(ClrFrm1, 2160, 1320, 1935, 1830);
    // The mode and the preview, in a column of their own right of the rest.
    at(LblMode, 4260, 150, 690, 255);
    at(CmbMode, 4980, 120, 1590, 315);
    at(PreviewFrame, 4200, 480, 2430, 2655);
    at(ImgBefore, 90, 240, kPreviewWidth, kPreviewHeight);
    at(ImgAfter, 90, 240 + kPreviewHeight + 90, kPreviewWidth, kPreviewHeight);
    // The cells just fill the palette: the eighth column starts at 1680 and ends at 1935, the
    // frame's full width, and the seventh row ends at 1815 of 1830. Picture51, in row 5 and column
    // 3, lands at 480, 1080.
    for (const PaletteCell& cell : paletteCells())
        at(Picture[static_cast<std::size_t>(cell.picture - 1)], 240.0 * (cell.column - 1), 120 + 240.0 * (cell.row - 1),
           kBox, kBox);
    // 4185 x 3960 twips with its border, caption and menu; the body is what
    // is left inside them.
    // The mode and preview column adds 2520.
    body_->setFixedSize(twips::toPixels(4185 - 30 + 2520, dpi), twips::toPixels(3240, dpi));
    fitCaptions(body_);
    setReadingOrder(this);
    // Ties the window to the size its layout asks for, that of the menu bar and the fixed body_,
    // so the user cannot resize it away from the hand-placed controls.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Icons go by position, so build must add the export entry first and the import entry second.
void ChgPicFrm::SetMenuBmps()
{
    const QList<QAction*> items = mImport->actions();
    items.value(0)->setIcon(QIcon(QStringLiteral(":/vistrel/mi_export.png")));
    items.value(1)->setIcon(QIcon(QStringLiteral(":/vistrel/mi_import.png")));
}

// Takes an index from 0 and falls back to the first slot when it is out of range. Setting the
// index from code does not emit activated, the signal that loads a slot on a user's choice, so
// LdSet is called directly.
void ChgPicFrm::setSlotIndex(int index)
{
    if (index < 0 || index >= Combo1->count())
        index = 0;
    Combo1->setCurrentIndex(index);
    LdSet(index + 1);
}

int ChgPicFrm::slotIndex() const
{
    return Combo1->currentIndex();
}

// A snapshot of what the window shows now, saved or not. The preview, LdSet, SaveSet and Cmd_Dlt
// all work from it, so a new setting must be added both here and in setControls.
PresetControls ChgPicFrm::controls() const
{
    PresetControls c;
    for (std::size_t k = 0; k < 8; ++k) {
        c.to[k] = ToCols[k]->colour();
        c.from[k] = FrmCols[k]->colour();
        c.check[k] = Check[k]->isChecked();
    }
    c.other = MskCol->colour();
    c.frame = FrmCol->colour();
    c.otherCheck = CheckMsk->isChecked();
    c.frameCheck = CheckFrame->isChecked();
    c.name = Txt_Save->text();
    c.paper = CmbMode->currentIndex() == 1;
    return c;
}

// The reverse of controls(). The setters fire the preview's signals one by one while the controls
// are still a mix of old and new values; the last call draws the finished state, and does so even
// when no value changed.
void ChgPicFrm::setControls(const PresetControls& c)
{
    for (std::size_t k = 0; k < 8; ++k) {
        ToCols[k]->setColour(c.to[k]);
        FrmCols[k]->setColour(c.from[k]);
        Check[k]->setChecked(c.check[k]);
    }
    MskCol->setColour(c.other);
    FrmCol->setColour(c.frame);
    CheckMsk->setChecked(c.otherCheck);
    CheckFrame->setChecked(c.frameCheck);
    Txt_Save->setText(c.name);
    // The edit field emits textChanged only when its text really changes, so the label is also set
    // directly.
    Lbl_Save->setText(c.name);
    CmbMode->setCurrentIndex(c.paper ? 1 : 0);
    // setChecked does not emit clicked, so the rules for ticked and enabled boxes have to be
    // applied by hand here.
    ChckClick();
    updatePreview();
}

// A null picture stands for no capture yet and gives the sample terminal. At 96 dpi the preview is
// 150 by 74 pixels and the limit therefore 300 by 148: a capture of 1920 by 1080 shrinks to about
// 263 by 148, while a smaller one keeps its size. Smooth scaling at this point would blend
// neighbouring pixels into colours that no pair names.
void ChgPicFrm::setPicture(const QImage& picture)
{
    const QImage source = picture.isNull() ? sampleTerminal() : picture;
    // At most twice the preview's pixels, nearest pixels kept so that the
    // exact colour pairs still find their colours.
    const QSize box = twips::rect(0, 0, kPreviewWidth, kPreviewHeight, look::screenDpi(this)).size() * 2;
    previewSource_ = (source.width() > box.width() || source.height() > box.height()
                          ? source.scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation)
                          : source)
                         .convertToFormat(QImage::Format_RGB32);
    updatePreview();
}

// Converts the whole reduced picture again from the present controls on each call. It is cheap
// enough to run on every signal because setPicture limits the size.
void ChgPicFrm::updatePreview()
{
    const bool paper = CmbMode->currentIndex() == 1;
    // Paper takes the place of the other colours.
    findChild<QGroupBox*>(QStringLiteral("OtherFrame"))->setEnabled(!paper);
    // The first call may come before any picture. setPicture stores the sample before it calls
    // back here, so the nested call finds a source and the recursion stops after one level.
    if (previewSource_.isNull())
        setPicture({});
    // The conversion writes into the pixels it is given, so it gets a copy; previewSource_ must
    // stay unconverted for the Before picture and for the next call.
    QImage after = previewSource_.copy();
    convert::convertPixels(after.bits(), after.width(), after.height(), after.bytesPerLine(),
                           convert::colourMapFrom(controls()));
    // Scales to the screen's physical pixels, then marks the pixmap with the ratio so that it is
    // drawn at the label's size. With a ratio of 2, an area of 148 by 72 gets up to 296 by 144
    // pixels. Smooth scaling does no harm here, as the colours are already converted.
    const auto show = [](QLabel* label, const QImage& img) {
        const qreal ratio = label->devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(
            img.scaled(label->contentsRect().size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        label->setPixmap(pixmap);
    };
    show(ImgBefore, previewSource_);
    show(ImgAfter, after);
}

// Takes the slot's number, from 1. It starts from the present controls, so anything applySlot
// leaves alone keeps the value shown.
void ChgPicFrm::LdSet(int n)
{
    PresetControls c = controls();
    applySlot(PresetSlot::read(store_, n), c);
    setControls(c);
}

// Collects the ticks, lets the free function of the same name decide, and writes back which boxes
// are ticked and which can be used. The leading :: is needed, since the member's name hides the
// free function inside the class.
void ChgPicFrm::ChckClick()
{
    std::array<bool, 8> ticked{};
    for (std::size_t k = 0; k < 8; ++k)
        ticked[k] = Check[k]->isChecked();
    const PairBoxes boxes = ::ChckClick(ticked);
    for (std::size_t k = 0; k < 8; ++k) {
        Check[k]->setChecked(boxes.ticked[k]);
        Check[k]->setEnabled(boxes.enabled[k]);
    }
}

// Shows or hides the palette and notes the button's name as the target for ChgCol. The test is
// isHidden, the palette's own state, which does not depend on whether the window is on screen.
void ChgPicFrm::paletteButton(const QString& name)
{
    ClrFrm1->setVisible(ClrFrm1->isHidden());
    colorP1_ = name;
    // From the keyboard the choice goes on in the palette: its first cell
    // takes the focus (the arrow keys move it, Return chooses).
    if (ClrFrm1->isVisible())
        Picture[0]->setFocus(Qt::OtherFocusReason);
}

// Maps a palette button to the swatch it colours: C3 gives the third To swatch. From swatches have
// no palette button and are set by a pick instead. Names outside M1, F1 and C1 to C8, such as C9
// or an empty one, give null, which the caller must check.
Swatch* ChgPicFrm::swatchFor(const QString& target) const
{
    if (target == QLatin1String("M1"))
        return MskCol;
    if (target == QLatin1String("F1"))
        return FrmCol;
    if (target.startsWith(QLatin1Char('C'))) {
        bool ok = false;
        const int k = target.mid(1).toInt(&ok);
        if (ok && k >= 1 && k <= 8)
            return ToCols[static_cast<std::size_t>(k - 1)];
    }
    return nullptr;
}

void ChgPicFrm::ChgCol(std::int32_t Colr)
{
    if (Swatch* s = swatchFor(colorP1_))
        s->setColour(Colr);
    ClrFrm1->setAccessibleName(QStringLiteral("Palette"));
    // Read before the palette is hidden, because hiding a widget that holds the focus takes the
    // focus away from it. After a choice made elsewhere the focus is left where it is.
    const bool hadFocus = ClrFrm1->isAncestorOf(focusWidget());
    ClrFrm1->hide();
    // The focus goes back to the button that opened the palette.
    if (hadFocus)
        if (auto* opener = findChild<QPushButton*>(colorP1_))
            opener->setFocus(Qt::OtherFocusReason);
}

// Only asks for a pick; the colour comes back later through setPickedColour. Ctl, set by the click
// on a swatch, remembers in between which one is waiting.
void ChgPicFrm::GetCol()
{
    if (Ctl)
        emit colourPickWanted();
}

// The swatch stays the target after a pick, so a further colour replaces the first until another
// swatch is clicked.
void ChgPicFrm::setPickedColour(std::int32_t colour)
{
    if (Ctl)
        Ctl->setColour(colour);
}

// Stores the controls in the chosen slot. The write comes before the signal, so a receiver that
// reads the store finds the new values. The signal carries the index from 0, the store takes the
// number from 1.
void ChgPicFrm::SaveSet()
{
    const int index = Combo1->currentIndex();
    PresetControls c = controls();
    c.name = Lbl_Save->text();
    slotFrom(c).write(store_, index + 1);
    emit saved(index);
    close();
}

// The palette keeps its own shown or hidden state while the window is closed, so it is put away
// here; otherwise it would be open again when the window is next shown.
void ChgPicFrm::closeEvent(QCloseEvent* event)
{
    ClrFrm1->setAccessibleName(QStringLiteral("Palette"));
    ClrFrm1->hide();
    QWidget::closeEvent(event);
}

// Deleting empties the slot but leaves its number in the list. The controls are blanked first and
// then read back for the store, so the slot holds just what the window shows. The window stays
// open, unlike after a save or a restore.
void ChgPicFrm::Cmd_Dlt()
{
    if (!messages_.askYesNo(this, QStringLiteral("Delete this Setting: ") + Lbl_Save->text() + QLatin1Char('?'),
                            kWarning))
        return;
    setControls(PresetControls::blank());
    slotFrom(controls()).write(store_, Combo1->currentIndex() + 1);
    ChckClick();
}

// Works on the store and not on the controls: no slot is loaded here, so the restored values reach
// the window with the next LdSet, for instance through setSlotIndex.
void ChgPicFrm::Cmd_Rst()
{
    if (!messages_.askYesNo(
            this, QStringLiteral("This will Restore, All settings back to the original. Do you wish to do this?"),
            kWarning))
        return;
    presets::AddKeys(store_);
    close();
}
