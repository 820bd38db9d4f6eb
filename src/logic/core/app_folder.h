#pragma once

#include <QString>

// The program's folder for auto-saves: the executable's folder for a copy
// the user owns and can write to outside the system's folders (/usr, /opt,
// /bin, /sbin, /lib*), else $XDG_PICTURES_DIR/Vistrel, created when first
// needed. An installed copy run as root never saves into /usr/bin.
[[nodiscard]] QString appFolder();
// The same folder, not created.
[[nodiscard]] QString appFolderPath();
// The folder that appFolder() picks, for an executable folder, a pictures
// folder and a user id given by the caller; nothing is created.
[[nodiscard]] QString chooseAppFolder(const QString& exeDir, const QString& picturesDir, unsigned uid);
// $XDG_PICTURES_DIR from the environment or user-dirs.dirs, else ~/Pictures.
[[nodiscard]] QString picturesDir();
