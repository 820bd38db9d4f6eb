#pragma once

#include "convert/preset_controls.h"

#include <QWidget>

#include <memory>

class BackgroundList;
class DriveList;
class FolderList;
class QListWidget;
class QLineEdit;
class QPushButton;
class SettingsStore;
namespace platform {
class MessageBoxes;
}

// The preset files dialog. Importing lists the folder's ".set" files and
// reads the chosen one into the editor; exporting writes the editor's
// preset under a typed name. The mode is the button's caption: "&Import"
// or "&Save". The last folder and drive are kept in "Import".
class ImportDlg final : public QWidget {
    Q_OBJECT
public:
    ImportDlg(SettingsStore& store, platform::MessageBoxes& messages, QWidget* parent = nullptr);
    ~ImportDlg() override;

    // Opens over `editor` (centred on it) in either mode. `shown` is the
    // editor's controls as they are now: exporting writes them, importing
    // keeps those a file's field cannot set.
    void openImport(QWidget* editor, const PresetControls& shown);
    void openExport(QWidget* editor, const PresetControls& shown);

    // Fills the list with the current folder's preset files (read on a
    // thread of its own; filesListed says when they are in).
    void ListSetFiles();
    // Imports `name` (a file of the current folder) and closes; a file
    // that gives no preset is named in a message and the dialog stays open.
    void ImportSet(const QString& name);
    // Reads a preset file into the editor: each field that converts sets
    // its control. False, with the editor unchanged and the reason shown,
    // when the file cannot be read or is not a preset.
    bool ImportIt(const QString& sFile);
    // Writes the preset file and closes; false, with the reason shown and
    // the dialog left open, when it could not be written.
    bool ExportSet(const QString& path);

    [[nodiscard]] bool exporting() const;
    [[nodiscard]] QString folder() const;

signals:
    // A preset was read: the editor takes it.
    void imported(const PresetControls& controls);
    // The dialog closed: the editor comes back.
    void closed();
    // The current folder's preset files are in the list.
    void filesListed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(QWidget* editor);
    void onAction();
    void exportTyped();
    void deleteSelected();
    void remember();
    void driveChanged(const QString& path);
    void showFiles(const QStringList& names);

    SettingsStore& store_;
    platform::MessageBoxes& messages_;
    PresetControls shown_;
    std::unique_ptr<BackgroundList> files_;
    // The key pressed in the name box or the list whose release acts, while
    // it is down: a release whose press went elsewhere (to a message box
    // that closed on it) does nothing.
    QObject* pressedIn_ = nullptr;
    int pressedKey_ = 0;
    DriveList* Drive1 = nullptr;
    FolderList* Dir1 = nullptr;
    QListWidget* List1 = nullptr;
    QLineEdit* SvTxt = nullptr;
    QPushButton* Import = nullptr;
};
