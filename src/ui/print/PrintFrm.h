#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class SettingsStore;
namespace platform {
class MessageBoxes;
class Printers;
} // namespace platform

// The print dialog: printer, orientation, centring, the default print mode
// and the per-key automatic print options, each stored the moment it is
// chosen; "&Print" and "Print &Max" print the current picture at once. Only
// its buttons close it.
class PrintFrm final : public QWidget {
    Q_OBJECT
public:
    // `print(normal)`: prints the current picture in normal or max mode.
    PrintFrm(SettingsStore& store, platform::MessageBoxes& messages, platform::Printers& printers,
             std::function<void(bool normal)> print, QWidget* parent = nullptr);

    // The load routine: the stored options, the printer list with the stored
    // or default printer selected (and stored). Without printers it says so
    // and returns false: the dialog does not open.
    bool load();
    // The stored options into the controls.
    void ChkPrnt();

private:
    SettingsStore& store_;
    platform::MessageBoxes& messages_;
    platform::Printers& printers_;
    std::function<void(bool)> print_;

    QPushButton* Command1 = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* PrintMaxBtn = nullptr;
    QRadioButton* PrntOpt = nullptr;
    QRadioButton* PrntMaXoPT = nullptr;
    QCheckBox* ChkLS = nullptr;
    QCheckBox* ChkCtr = nullptr;
    QComboBox* Combo1 = nullptr;
    QCheckBox* ChkPrtScr = nullptr;
    QCheckBox* ChkShftPrtScr = nullptr;
    QCheckBox* ChkAltPrtScr = nullptr;
};
