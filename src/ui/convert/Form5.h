#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class SettingsStore;
namespace platform {
class MessageBoxes;
}

// The quick convert dialog: converts the shown picture with a preset picked
// from a list and can make that preset the Auto Convert one. Only its
// buttons close it. It works on the main window's preset controls through
// the host.
class Form5 final : public QWidget {
    Q_OBJECT
public:
    // What the dialog asks of the main window and the pipeline.
    struct Host {
        std::function<int()> presetIndex;             // the main list's index
        std::function<bool()> autoConvert;            // the main Auto Convert toggle
        std::function<void(bool on)> setAutoConvert;  // toggle and list enabled, nothing stored
        std::function<void(int index)> selectPreset;  // the main list's index, stored
        std::function<bool()> hasPicture;             // the display holds a picture
        std::function<void(int slot)> convertAndCopy; // convert the display, then to the clipboard
    };

    Form5(SettingsStore& store, platform::MessageBoxes& messages, Host host, QWidget* parent = nullptr);

    // The dialog's load: its list from the store, the main list's selection,
    // "Keep This Setting" as Auto Convert stands.
    void ChkSet();

private:
    void keepClicked(bool on);
    void GoBtn_Click();

    SettingsStore& store_;
    platform::MessageBoxes& messages_;
    Host host_;
    QCheckBox* ChkInv = nullptr;
    QComboBox* Cmb = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* GoBtn = nullptr;
};
