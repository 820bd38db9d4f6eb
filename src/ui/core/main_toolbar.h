#pragma once

#include "core/commands.h"

#include <QWidget>

#include <functional>

class CaptureSession;
class QCheckBox;
class QComboBox;
class QAction;
class SettingsStore;
struct Toggles;

// The main window's toolbar strip (`Frame1`): the Auto Save, Auto Print and
// Auto Convert boxes and the preset list, which show the capture session's
// toggles and change them, and the buttons of five commands.
class MainToolbar final : public QWidget {
    Q_OBJECT
public:
    MainToolbar(SettingsStore& store, CaptureSession& session, const std::function<QAction*(Command)>& action,
                QWidget* parent);

    // The preset list rebuilt from the store with the stored selection, and
    // Auto Convert as stored; the list is usable only with a stored Auto
    // Convert that is on. Nothing is written back.
    void rebuildPresets();

private:
    void showToggles(const Toggles& t);

    SettingsStore& store_;
    CaptureSession& session_;
    bool shownConvert_ = false;
    QCheckBox* ChkSave = nullptr;
    QCheckBox* ChkPrnt = nullptr;
    QCheckBox* ChkInv = nullptr;
    QComboBox* Cmb = nullptr;
};
