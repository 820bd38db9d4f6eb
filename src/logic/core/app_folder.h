#pragma once

#include <QString>

// The program's folder for auto-saves: the executable's folder for a copy
// inside the user's home folder that the user owns and can write to, else
// $XDG_PICTURES_DIR/Vistrel, created when first needed. An installed copy
// run as root never saves into /usr/bin, nor a copy under /tmp into a
// folder others can read.
[[nodiscard]] QString appFolder();
// The same folder, not created.
[[nodiscard]] QString appFolderPath();
// The folder that appFolder() picks, for an executable folder, a pictures
// folder, a user id and a home folder given by the caller; nothing is
// created.
[[nodiscard]] QString chooseAppFolder(const QString& exeDir, const QString& picturesDir, unsigned uid,
                                      const QString& home);
// $XDG_PICTURES_DIR from the environment or user-dirs.dirs, else ~/Pictures.
[[nodiscard]] QString picturesDir();
