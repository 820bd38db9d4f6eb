#pragma once

#include <QImage>
#include <QString>

#include <functional>

// File naming and the small file utilities of the save routines.
namespace output {

// The auto-save name to use now: folder/VistrelN.jpg with the first N from 1
// to 200 at which nothing exists (no file, folder or link, dangling or not);
// 200 when 1 to 199 are all taken, whether or not Vistrel200.jpg exists.
// Names `reserved` says yes to (waiting to be written) count as taken.
[[nodiscard]] QString NextAutoName(const QString& folder, const std::function<bool(const QString&)>& reserved = {});

// The auto-save names' numbers and their search, apart from the disk: the
// first N from 1 to 199 that `taken` says no to, else 200.
inline constexpr int kLastAutoNumber = 200;
[[nodiscard]] int nextAutoNumber(const std::function<bool(int)>& taken);
// folder/VistrelN.jpg, or with the extension given (".png").
[[nodiscard]] QString autoName(const QString& folder, int n, QLatin1StringView extension = QLatin1StringView(".jpg"));
// N for a file name "VistrelN.jpg" (or with the extension given) with N
// from 1 to 200 written without leading zeros; 0 for any other name.
[[nodiscard]] int autoNumberOf(QStringView fileName, QLatin1StringView extension = QLatin1StringView(".jpg"));

// Whether a file (not a folder) is at the path, read-only files included;
// true also when the question cannot be answered (no access to the folder).
[[nodiscard]] bool FileExists(const QString& path);

// What stands at the path, for a message: "a folder", "a symbolic link",
// "a read-only file", "a file", "something", or empty when nothing does.
[[nodiscard]] QString whatIsAt(const QString& path);

// Why nothing may be written at the path, for a message: something other than
// an ordinary file stands there (a folder, a symbolic link, dangling or not,
// which a write would follow); empty when the path is free or holds a file.
[[nodiscard]] QString inTheWay(const QString& path);

// The message for a write refused because something stands at the path:
// "PATH could not be written: a read-only file is there."
[[nodiscard]] QString standsInTheWay(const QString& path);

} // namespace output
