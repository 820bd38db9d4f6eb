#pragma once

#include <QString>

#include <vector>

// The drive lists of the file dialogs: the mounted file systems a user
// would pick from, the home folder first.
namespace drives {

struct Volume {
    QString root;  // mount point
    QString type;  // file system type ("ext4", "tmpfs", ...)
    QString label; // volume name; may be empty
    bool ready = true;
};

struct Drive {
    QString text; // as the list shows it (and the store keeps it)
    QString path; // the folder it opens
    friend bool operator==(const Drive&, const Drive&) = default;
};

// The home folder, then every ready volume that holds user files, in the
// given order: pseudo and memory file systems, snap images and the system's
// own mount points under /proc, /sys, /dev and /run (media under /run/media
// excepted) are left out; "/" is always there.
[[nodiscard]] std::vector<Drive> driveList(const std::vector<Volume>& volumes, const QString& home);

// The drive that holds `path`: the entry with the longest path that is
// `path` or one of its parents; -1 when none does.
[[nodiscard]] int driveOf(const std::vector<Drive>& list, const QString& path);

} // namespace drives
