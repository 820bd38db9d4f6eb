#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing (non-interactive, no
# recommends). Usage: scripts/deps.sh build|run|test
set -euo pipefail

build_pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libx11-dev libxi-dev libxext-dev
            libxfixes-dev libxrandr-dev libxtst-dev libxdamage-dev libjpeg62-turbo-dev zlib1g-dev libisal-dev libcups2-dev libbenchmark-dev
            libwayland-dev libwayland-bin wayland-protocols)
run_pkgs=(qt6-qpa-plugins qt6-wayland xdg-utils fonts-dejavu-core)
test_pkgs=(clang-format clang libclang-rt-14-dev xvfb xauth openbox trayer cups cups-client cups-bsd printer-driver-cups-pdf cups-filters
           xdotool xclip x11-utils x11-xserver-utils desktop-file-utils imagemagick libjpeg-turbo-progs poppler-utils dbus
           dbus-daemon procps lintian appstream dpkg-dev man-db
           at-spi2-core python3-pyatspi fonts-liberation2
           sway swaybg xwayland grim wl-clipboard wtype xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire
           python3-dbus python3-gi gdb bindfs kwin-wayland xdg-desktop-portal-kde qtwayland5 plasma-wayland-protocols debootstrap
           tesseract-ocr tesseract-ocr-eng xterm xfonts-base gir1.2-gtk-3.0 python3-pytest)

want=("${build_pkgs[@]}" "${run_pkgs[@]}")
[ "${1:-build}" = test ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another install on the machine (a second test run) is waited for.
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
