#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace output {
class AutoSaver;
enum class ImageFormat;
struct SaveResult;
} // namespace output

class BackgroundList;
class DriveList;
class FolderList;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class SettingsStore;
namespace platform {
struct Services;
}

// The save dialog: a name, a type (JPEG or bitmap), a drive and folder, the
// folder's files of that type, a preview of the current picture (or of a
// file picked in the list), and a button that opens the folder. The type,
// folder and drive are kept in "Properties".
class SaveDlg final : public QWidget {
    Q_OBJECT
public:
    // `current`: the main window's picture (null when it shows none).
    SaveDlg(SettingsStore& store, platform::Services& services, std::function<QImage()> current,
            QWidget* parent = nullptr);
    ~SaveDlg() override;

    // The dialog's opening: stored type, folder and drive, the file list,
    // the current picture in the preview.
    void load();
    // Saves the current picture under the typed name; does nothing while
    // the name is empty. The file is written off the window's thread (a
    // folder that hangs holds up nothing): the dialog closes once it is
    // written, or once the folder is known not to answer (the file is
    // written when it does); a failure is said and the dialog stays.
    void save();
    // A save is under way: its outcome has not come yet.
    [[nodiscard]] bool saving() const { return saving_; }

    [[nodiscard]] QString folder() const;
    [[nodiscard]] output::ImageFormat format() const;
    // The file list is being read.
    [[nodiscard]] bool listing() const;

signals:
    // The file list has been filled for the current folder and type.
    void filesListed();
    // A save's outcome has come (written, declined, failed or waiting).
    void saveAnswered();

private:
    void typeChanged();
    void refreshFiles();
    void showFiles(const QStringList& names);
    void preview(const QImage& picture, QSize natural);
    void previewFile(const QString& path);
    void fileChosen(QListWidgetItem* item);
    void driveChanged(const QString& path);
    void saved(int job, const output::SaveResult& r);

    SettingsStore& store_;
    platform::Services& services_;
    std::function<QImage()> current_;
    std::unique_ptr<BackgroundList> files_;
    std::unique_ptr<output::AutoSaver> saver_;
    bool opened_ = false;
    bool saving_ = false;
    int lastSave_ = 0; // the number of the latest save asked for

    QPushButton* SaveBtn = nullptr;
    QLineEdit* SvTxt = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Cmb_Type = nullptr;
    QListWidget* List1 = nullptr;
    DriveList* Drive1 = nullptr;
    QToolButton* Command1 = nullptr;
    FolderList* Dir1 = nullptr;
    QWidget* Shape1 = nullptr;
    QLabel* Image1 = nullptr;
};
