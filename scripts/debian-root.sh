#!/usr/bin/env bash
# Makes, or finds ready, a root folder of a newer Debian suite (trixie by
# default) holding the desktops the Wayland tests also run on (GNOME, Plasma,
# sway; from the testing suite on, labwc too) and what building Vistrel there
# takes. It is bootstrapped from the mirror apt already uses, without
# touching the host's apt sources, and kept
# in a cache folder of the machine (VISTREL_ROOT_CACHE, /var/cache/vistrel by
# default), reused while its suite and package list are unchanged. Prints the
# root folder's path. Needs root.
# Usage: scripts/debian-root.sh [SUITE]
set -euo pipefail
suite=${1:-trixie}
cache=${VISTREL_ROOT_CACHE:-/var/cache/vistrel}

build_pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libx11-dev libxi-dev libxext-dev libxfixes-dev
            libxrandr-dev libxtst-dev libxdamage-dev libjpeg62-turbo-dev zlib1g-dev libisal-dev libcups2-dev
            libwayland-dev libwayland-bin wayland-protocols qt6-qpa-plugins qt6-wayland xdg-utils fonts-dejavu-core
            dpkg-dev file)
desktop_pkgs=(dbus dbus-daemon dbus-user-session procps psmisc python3-gi python3-dbus gir1.2-glib-2.0 wl-clipboard
              gnome-shell mutter xdg-desktop-portal xdg-desktop-portal-gnome pipewire wireplumber
              kwin-wayland xdg-desktop-portal-kde kglobalacceld plasma-wayland-protocols libwayland-dev
              sway swaybg grim wtype xwayland x11-utils xclip)
# Hyprland is packaged from the testing suite on; labwc there is built on a
# wlroots with the standard capture protocols.
[ "$suite" = trixie ] || desktop_pkgs+=(hyprland xdg-desktop-portal-hyprland labwc)
key=$(printf '%s\n' "$suite" "${build_pkgs[@]}" "${desktop_pkgs[@]}" | sha256sum | cut -c1-12)
root=$cache/$suite-$key
if [ -f "$root/.vistrel-ready" ]; then
  echo "$root"
  exit 0
fi

log() { echo "debian-root: $*" >&2; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >&2
# The host's mirror: deb822 sources first, the one-line list otherwise.
# (The security archive holds no suite of its own.)
mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

mkdir -p "$cache"
# Older roots of this suite (another package list) and a half-made one go.
for old in "$cache/$suite"-*; do
  [ -d "$old" ] && [ "$old" != "$root" ] || continue
  grep -q " $old/" /proc/mounts && { log "$old is still mounted: left alone"; continue; }
  rm -rf --one-file-system "$old"
done
work=$root.partial
rm -rf --one-file-system "$work"
start=$SECONDS
log "bootstrapping $suite from $mirror"
# Debian 12's debootstrap knows no suite newer than trixie by name: a newer
# one (the testing suite) is made as sid is.
script=/usr/share/debootstrap/scripts/$suite
[ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
debootstrap --variant=minbase "$suite" "$work" "$mirror" "$script" >"$cache/$suite-debootstrap.log" 2>&1 ||
  { tail -n 20 "$cache/$suite-debootstrap.log" >&2; exit 1; }
log "bootstrapped in $((SECONDS - start)) s"
mount -t proc proc "$work/proc"
trap 'umount "$work/proc" 2>/dev/null || true' EXIT
cp /etc/resolv.conf "$work/etc/resolv.conf"
# Services must not start inside the root while packages are installed.
printf '#!/bin/sh\nexit 101\n' >"$work/usr/sbin/policy-rc.d"
chmod 755 "$work/usr/sbin/policy-rc.d"
start=$SECONDS
# The testing suite is served here as a snapshot whose Release file is past
# its "Valid-Until": its date is not held against it (its signature still
# is checked).
apt_opts=()
[ "$suite" = trixie ] || apt_opts=(-o Acquire::Check-Valid-Until=false)
chroot "$work" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_opts[@]}" update -qq >&2
chroot "$work" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${build_pkgs[@]}" "${desktop_pkgs[@]}" >"$cache/$suite-packages.log" 2>&1 ||
  { tail -n 20 "$cache/$suite-packages.log" >&2; exit 1; }
chroot "$work" apt-get clean
log "packages in $((SECONDS - start)) s"
umount "$work/proc"
trap - EXIT
touch "$work/.vistrel-ready"
mv "$work" "$root"
echo "$root"
