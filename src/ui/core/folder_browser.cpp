/*
 * Lets the user walk folders with a drive box and an indented list. A chosen drive becomes the top
 * of the walk; setPath() then redraws the chain from that top to the current folder at once, and
 * the subfolders are appended when the background listing answers. The program's own selections
 * are made with signals blocked, so `driveChosen` stands for a user's choice. In both lists a
 * row's path is kept apart from its text, which is for display.
 */
#include "core/folder_browser.h"

#include "core/background_list.h"
#include "services.h"
#include "volumes.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kPathRole = Qt::UserRole + 1;
} // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < list_.size())
            emit driveChosen(list_[static_cast<std::size_t>(i)].path);
    });
    // Filled when its dialog opens (refresh()), not here: reading the
    // mounts once per opening is enough.
}

void DriveList::refresh()
{
    const QString current = currentText();
    list_ = drives::driveList(platform::mountedVolumes(), QDir::homePath());
    const QSignalBlocker quiet(this);
    clear();
    for (const drives::Drive& d : list_)
        addItem(d.text);
    // The selection is kept by text, since positions shift when mounts come and go; a vanished
    // entry gives way to the first.
    const int keep = findText(current);
    setCurrentIndex(keep >= 0 ? keep : 0);
}

bool DriveList::selectText(const QString& text)
{
    const int i = findText(text);
    if (i < 0)
        return false;
    const QSignalBlocker quiet(this);
    setCurrentIndex(i);
    return true;
}

void DriveList::selectFor(const QString& path)
{
    const int i = drives::driveOf(list_, path);
    if (i >= 0) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(i);
    }
}

QString DriveList::drivePath() const
{
    const int i = currentIndex();
    return i >= 0 && static_cast<std::size_t>(i) < list_.size() ? list_[static_cast<std::size_t>(i)].path
                                                                : QStringLiteral("/");
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent), subfolders_(std::make_unique<BackgroundList>())
{
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    const auto choose = [this](QListWidgetItem* item) {
        // The path is copied out first because setPath() clears the list, which deletes `item`.
        // Choosing the current folder again does nothing.
        const QString p = item->data(kPathRole).toString();
        if (p != path_ && setPath(p))
            emit pathChanged(path_);
    };
    connect(this, &QListWidget::itemClicked, this, choose);
    connect(this, &QListWidget::itemActivated, this, choose);
    // Empty until its dialog sets the folder: each opening lists it once.
}

// Defined here because the header only declares BackgroundList, and unique_ptr needs the whole
// type to delete it.
FolderList::~FolderList() = default;

bool FolderList::listing() const
{
    return subfolders_->pending();
}

void FolderList::setTop(const QString& top)
{
    top_ = QDir::cleanPath(top);
}

QString FolderList::folderPath(const QString& path)
{
    const QFileInfo info(path);
    // Paths are compared as text elsewhere, so they must be absolute and clean; symbolic links are
    // not resolved.
    return path.isEmpty() || !info.isDir() ? QString() : QDir::cleanPath(info.absoluteFilePath());
}

bool FolderList::setPath(const QString& path)
{
    const QString folder = folderPath(path);
    if (folder.isEmpty())
        return false;
    // The walk in fill() climbs until it meets `top_`, so the top must hold the folder. The added
    // slash keeps /database from counting as inside /data.
    path_ = folder;
    // A folder outside the top's tree starts the walk at "/".
    if (!(top_ == QLatin1String("/") || path_ == top_ || path_.startsWith(top_ + QLatin1Char('/'))))
        top_ = QStringLiteral("/");
    fill();
    return true;
}

void FolderList::fill()
{
    clear();
    const QFileIconProvider icons;
    const QIcon open = icons.icon(QFileIconProvider::Folder);
    // The parents from the top down to the current folder.
    QStringList chain;
    // With top /media/disk and folder /media/disk/a/b the chain becomes /media/disk, a, b,
    // indented by 0, 2 and 4 spaces.
    for (QString p = path_;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (p == top_ || p == QLatin1String("/") || p.isEmpty())
            break;
    }
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = p == top_ ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(kPathRole, p);
        ++depth;
    }
    setCurrentRow(count() - 1);
    subfolders_->request(path_, {}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase,
                         [this](const QStringList& names) { addSubfolders(names); });
}

void FolderList::addSubfolders(const QStringList& names)
{
    const QIcon open = QFileIconProvider().icon(QFileIconProvider::Folder);
    // Only the chain is in the list at this point, so its row count is the subfolders' depth:
    // three rows give 6 spaces. Joining the names to `path_` is right because a newer request
    // drops the older answer.
    const QString indent(count() * 2, QLatin1Char(' '));
    const QDir dir(path_);
    setUpdatesEnabled(false);
    for (const QString& s : names) {
        auto* item = new QListWidgetItem(open, indent + s, this);
        item->setData(kPathRole, dir.filePath(s));
    }
    setUpdatesEnabled(true);
    emit listed();
}

namespace folders {

void restore(DriveList& drive, FolderList& folder, const QString& path, const QString& driveText,
             const QString& fallback)
{
    drive.refresh();
    QString shown = FolderList::folderPath(path);
    if (shown.isEmpty())
        shown = FolderList::folderPath(fallback);
    if (shown.isEmpty())
        shown = folder.path();
    // The root holds every path and is tested by itself, as adding a slash would give "//".
    // selectText() has already moved the selection when this turns out false, so selectFor() then
    // corrects it.
    const bool holds = [&] {
        if (!drive.selectText(driveText))
            return false;
        const QString d = drive.drivePath();
        return d == QLatin1String("/") || shown == d || shown.startsWith(d + QLatin1Char('/'));
    }();
    if (!holds)
        drive.selectFor(shown);
    // The top goes first: setPath() draws from it and starts the one listing.
    folder.setTop(drive.drivePath());
    folder.setPath(shown);
}

bool moveToDrive(FolderList& folder, const QString& drivePath, platform::MessageBoxes& messages, QWidget* owner)
{
    const QFileInfo info(drivePath);
    if (!info.isDir() || !info.isReadable()) {
        // QFileInfo gives no error code, so one is picked from the checks, a missing folder before
        // a wrong type, and lack of read permission last.
        const int why = !info.exists() ? ENOENT : !info.isDir() ? ENOTDIR : EACCES;
        messages.inform(owner, QString::fromLocal8Bit(std::strerror(why)), QStringLiteral("Vistrel"));
        return false;
    }
    folder.setTop(drivePath);
    folder.setPath(drivePath);
    return true;
}

} // namespace folders
