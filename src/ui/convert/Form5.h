#pragma once

#include <QWidget>

class CaptureSession;
class QCheckBox;
class QComboBox;
class QPushButton;
class SettingsStore;
namespace platform {
class MessageBoxes;
}

// The quick convert dialog: converts the shown picture with a preset picked
// from a list and can make that preset the Auto Convert one. Only its
// buttons close it. It works on the capture session's toggles, which the
// main window shows.
class Form5 final : public QWidget {
    Q_OBJECT
public:
    Form5(SettingsStore& store, platform::MessageBoxes& messages, CaptureSession& session, QWidget* parent = nullptr);

    // The dialog's load: its list from the store, the main list's selection,
    // "Keep This Setting" as Auto Convert stands.
    void ChkSet();

private:
    void keepClicked(bool on);
    void GoBtn_Click();

    SettingsStore& store_;
    platform::MessageBoxes& messages_;
    CaptureSession& session_;
    QCheckBox* ChkInv = nullptr;
    QComboBox* Cmb = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* GoBtn = nullptr;
};
