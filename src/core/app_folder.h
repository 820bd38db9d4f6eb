#pragma once

#include <QString>

// The program's folder for auto-saves: the executable's folder when it is
// writable (a portable copy), else $XDG_PICTURES_DIR/Vistrel, created when
// first needed.
[[nodiscard]] QString appFolder();
// The folder that appFolder() picks, for an executable folder and a pictures
// folder given by the caller; nothing is created.
[[nodiscard]] QString chooseAppFolder(const QString& exeDir, const QString& picturesDir);
// $XDG_PICTURES_DIR from the environment or user-dirs.dirs, else ~/Pictures.
[[nodiscard]] QString picturesDir();
