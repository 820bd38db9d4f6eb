#pragma once

#include "core/drives.h"

#include <QComboBox>
#include <QListWidget>

#include <memory>
#include <vector>

class BackgroundList;

namespace platform {
class MessageBoxes;
}

// The drive list of the file dialogs: the home folder and the mounted file
// systems a user picks from (see drives::driveList).
class DriveList final : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // Reads the mounted file systems again.
    void refresh();
    // Selects the entry shown as `text` without announcing it; false when
    // there is no such entry.
    bool selectText(const QString& text);
    // Selects, without announcing it, the entry that holds `path`.
    void selectFor(const QString& path);
    // The folder of the selected entry.
    [[nodiscard]] QString drivePath() const;

signals:
    // The user chose an entry.
    void driveChosen(const QString& path);

private:
    std::vector<drives::Drive> list_;
};

// The folder list: the current folder's parents from its drive down, then
// its own subfolders, indented as a tree. Choosing an entry makes it the
// current folder. A folder that cannot be read lists no subfolders. The
// subfolders are read on a thread of their own and come a moment later.
class FolderList final : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);
    ~FolderList() override;

    // The top of the walk (a drive's folder); shown from the next setPath.
    void setTop(const QString& top);
    // Makes `path` the current folder; false, and nothing changed, when it
    // is not a folder.
    bool setPath(const QString& path);
    [[nodiscard]] QString path() const { return path_; }
    // `path` as the absolute, clean folder setPath() would make current;
    // empty when it is not a folder.
    [[nodiscard]] static QString folderPath(const QString& path);
    // The current folder's subfolders are still being read.
    [[nodiscard]] bool listing() const;

signals:
    void pathChanged(const QString& path);
    // The current folder's subfolders are in the list.
    void listed();

private:
    void fill();
    void addSubfolders(const QStringList& names);

    std::unique_ptr<BackgroundList> subfolders_;

    QString top_ = QStringLiteral("/");
    QString path_ = QStringLiteral("/");
};

// The file dialogs' shared steps.
namespace folders {

// Restores a dialog's stored folder and drive entry: the folder when it is
// one (else `fallback`), and the stored drive entry shown when it still
// exists and holds the folder; otherwise the entry that holds it. The
// folder is never moved to a drive's top on the way, and is listed once.
void restore(DriveList& drive, FolderList& folder, const QString& path, const QString& driveText,
             const QString& fallback);

// A drive chosen in the list: the folder list moves to its top. When that
// folder cannot be opened the reason is shown and nothing moves; false.
bool moveToDrive(FolderList& folder, const QString& drivePath, platform::MessageBoxes& messages, QWidget* owner);

} // namespace folders
