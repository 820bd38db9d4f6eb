#pragma once

// The program's application id, the same everywhere: the name of its
// desktop file (org.vistrel.Vistrel.desktop) and of its metainfo, its
// Wayland app id, and what it tells the desktop portal it is.
namespace appid {
inline constexpr char kId[] = "org.vistrel.Vistrel";
} // namespace appid
