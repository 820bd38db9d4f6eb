#pragma once

#include "convert/preset_controls.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class SettingsStore;
class Swatch;
namespace platform {
class MessageBoxes;
}

// The preset editor: one of the 15 slots in its controls, edited with the
// palette or colours picked from the screen, saved, reloaded, blanked or
// reset to the stock presets. Nothing reaches the store before Save,
// Delete or Default. The screen pick and the preset files are run by
// whoever opened it, through the signals.
class ChgPicFrm final : public QWidget {
    Q_OBJECT
public:
    ChgPicFrm(SettingsStore& store, platform::MessageBoxes& messages, QWidget* parent = nullptr);
    ~ChgPicFrm() override;

    // Selects slot list entry `index` (slot index + 1) and loads it.
    void setSlotIndex(int index);
    [[nodiscard]] int slotIndex() const;
    // Loads slot n into the controls; what does not read stays as it was.
    void LdSet(int n);
    // Keeps the ticked pair boxes a run from the first.
    void ChckClick();
    // Gives the palette's target the colour and hides the palette.
    void ChgCol(std::int32_t Colr);
    // Starts a screen pick for the swatch `Ctl`.
    void GetCol();
    // The pick is over: the swatch it was started for takes the colour.
    void setPickedColour(std::int32_t colour);

    // The controls as values, for preset files; setting them runs ChckClick.
    [[nodiscard]] PresetControls controls() const;
    void setControls(const PresetControls& c);

    // The picture the preview shows before and after the shown preset: the
    // capture in hand, or a small dark terminal of our own when there is none.
    void setPicture(const QImage& picture);

    // The palette's target: "C1" ... "C8", "M1" or "F1".
    [[nodiscard]] QString ColorP1() const { return colorP1_; }

signals:
    // A swatch was clicked: pick a screen colour for it.
    void colourPickWanted();
    // Saved into the slot at this list index (the main list follows it).
    void saved(int index);
    // The preset files dialog: exporting the shown preset or importing one.
    void presetFileWanted(bool exporting);

protected:
    // Closing puts the palette away: the next opening looks as a fresh
    // load does.
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void layOut();
    void SetMenuBmps();
    void paletteButton(const QString& name);
    void SaveSet();
    void Cmd_Dlt();
    void Cmd_Rst();
    [[nodiscard]] Swatch* swatchFor(const QString& target) const;
    // The preview's "after" picture from the controls as they stand, and
    // the other colours' box, which paper does not use.
    void updatePreview();

    SettingsStore& store_;
    platform::MessageBoxes& messages_;
    QString colorP1_;
    QPointer<Swatch> Ctl;

    std::array<QCheckBox*, 8> Check{};
    std::array<Swatch*, 8> FrmCols{};
    std::array<Swatch*, 8> ToCols{};
    std::array<QPushButton*, 8> C{};
    QCheckBox* CheckMsk = nullptr;
    Swatch* MskCol = nullptr;
    QPushButton* M1 = nullptr;
    QCheckBox* CheckFrame = nullptr;
    Swatch* FrmCol = nullptr;
    QPushButton* F1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Lbl_Save = nullptr;
    QLineEdit* Txt_Save = nullptr;
    QPushButton* SaveSetBtn = nullptr;
    QPushButton* Cmd_Reset = nullptr;
    QPushButton* Cmd_DltBtn = nullptr;
    QPushButton* Cmd_RstBtn = nullptr;
    QGroupBox* ClrFrm1 = nullptr;
    std::array<Swatch*, 56> Picture{};
    QComboBox* CmbMode = nullptr;
    QLabel* LblMode = nullptr;
    QGroupBox* PreviewFrame = nullptr;
    QLabel* ImgBefore = nullptr;
    QLabel* ImgAfter = nullptr;
    // The picture scaled down for the preview, at most twice its size.
    QImage previewSource_;
    QMenu* mImport = nullptr;
    QWidget* body_ = nullptr;
};

// The palette: 56 colour values, Picture1 ... Picture56, and the cell
// (row, column from 1) each sits in.
struct PaletteCell {
    int picture; // 1 ... 56
    int row;
    int column;
    std::int32_t colour;
};
[[nodiscard]] const std::array<PaletteCell, 56>& paletteCells();
