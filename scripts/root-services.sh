# Sourced after scripts/test-services.sh (start_services made SVC_DIR): the
# desktops of a newer Debian, run headless from its root folder
# (scripts/debian-root.sh) as the test desktop's unprivileged user.
#   start_root ROOT   mounts what programs in the root need, shares SVC_DIR
#                     at the same path inside, starts a system bus there
#   start_gnome       GNOME Shell headless (Mutter) with its portal; sets
#                     VISTREL_TEST_GNOME_RUNTIME (its XDG_RUNTIME_DIR, with
#                     the session bus "bus" and the Wayland socket
#                     "wayland-g") and VISTREL_TEST_GNOME_X with
#                     VISTREL_TEST_GNOME_XAUTH (its XWayland, as a session
#                     hands them to programs in DISPLAY and XAUTHORITY)
#   start_plasma KEYS KWin headless with Plasma's portal, and the key
#                     injector KEYS allowed its fake input
#   start_labwc       labwc headless (one 1280x720 output, software
#                     rendering) as that user, with a session bus; sets
#                     VISTREL_TEST_LABWC_RUNTIME (its XDG_RUNTIME_DIR, with
#                     the bus "bus" and the Wayland socket "wayland-0")
#   in_root CMD...    runs CMD in the root as that user, in GNOME's session,
#                     with the home folder SVC_DIR/gnome-home
#   in_plasma CMD...  the same in Plasma's session (SVC_DIR/plasma-home)
#   stop_root         ends what runs in the root and unmounts (stop_services
#                     calls it)
ROOT_DIR=""
ROOT_MOUNTS=()

root_mount() {  # TARGET ARGS...: mounted, and remembered for the unmount
  local target=$1; shift
  mkdir -p "$target"
  mountpoint -q "$target" || mount "$@" "$target"
  ROOT_MOUNTS+=("$target")
}

start_root() {
  ROOT_DIR=$1
  [ -f "$ROOT_DIR/.vistrel-ready" ] || { echo "no root folder at $ROOT_DIR" >&2; return 1; }
  root_mount "$ROOT_DIR/proc" -t proc proc
  root_mount "$ROOT_DIR/sys" --rbind /sys
  mount --make-rslave "$ROOT_DIR/sys"
  root_mount "$ROOT_DIR/dev" --bind /dev
  root_mount "$ROOT_DIR/dev/pts" --bind /dev/pts
  root_mount "$ROOT_DIR/dev/shm" --bind /dev/shm
  root_mount "$ROOT_DIR$SVC_DIR" --bind "$SVC_DIR"
  cp /etc/resolv.conf "$ROOT_DIR/etc/resolv.conf"
  # Its own X sockets' folder, for GNOME's XWayland.
  chmod 1777 "$ROOT_DIR/tmp"
  mkdir -p "$ROOT_DIR/tmp/.X11-unix"; chmod 1777 "$ROOT_DIR/tmp/.X11-unix"
  # The test user, with the host's numbers: files in the shared folder
  # belong to the same user on both sides.
  local uid gid
  uid=$(id -u "$WL_USER"); gid=$(id -g "$WL_USER")
  chroot "$ROOT_DIR" getent passwd "$WL_USER" >/dev/null ||
    { chroot "$ROOT_DIR" groupadd -g "$gid" "$WL_USER" && chroot "$ROOT_DIR" useradd -m -u "$uid" -g "$gid" -s /bin/sh "$WL_USER"; }
  # GNOME Shell wants a system bus (any will do) and, seeing systemd's seat
  # folder, would ask logind, which does not run here.
  if [ -d "$ROOT_DIR/run/systemd/seats" ]; then mv "$ROOT_DIR/run/systemd/seats" "$ROOT_DIR/run/systemd/seats.off"; fi
  mkdir -p "$ROOT_DIR/run/dbus"
  rm -f "$ROOT_DIR/run/dbus/pid" "$ROOT_DIR/run/dbus/system_bus_socket"
  chroot "$ROOT_DIR" dbus-daemon --system --fork
}

# Runs a command in the root as the test user with nothing of this shell's
# environment but the VAR=VALUE words given before it.
as_root_user() {
  chroot --userspec="$(id -u "$WL_USER"):$(id -g "$WL_USER")" "$ROOT_DIR" env -i \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# Session folders: the runtime folder (bus and Wayland socket) and a home
# folder of its own each time, so that no setting or permission stays from a
# run before.
session_dirs() {  # NAME
  mkdir -p "$SVC_DIR/$1" "$SVC_DIR/$1-home"
  chown "$WL_USER:" "$SVC_DIR/$1" "$SVC_DIR/$1-home"; chmod 700 "$SVC_DIR/$1"
}

# A session bus at RUNTIME/bus, up once its socket is.
session_bus() {  # RUNTIME ENV... (as_root_user's words)
  local run=$1; shift
  as_root_user "$@" dbus-daemon --session --nofork --address="unix:path=$run/bus" >"$run.dbus.log" 2>&1 &
  for _ in $(seq 50); do [ -S "$run/bus" ] && break; sleep 0.1; done
}

# Waits, a minute at most, until a compositor started as PID has made its
# Wayland SOCKET and owns NAME on its session bus (asked through RUNNER,
# in_root or in_plasma). GNOME Shell takes its name before it makes the
# socket, so both are waited for; one that ended is not waited for longer.
compositor_up() {  # PID SOCKET NAME RUNNER
  local pid=$1 socket=$2 name=$3 runner=$4
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || return 1
    if [ -S "$socket" ] && "$runner" dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:"$name" 2>/dev/null | grep -q "boolean true"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Runs a command in the root as the test user, with GNOME's session.
in_root() {
  local run=${VISTREL_TEST_GNOME_RUNTIME:-$SVC_DIR/gnome}
  as_root_user HOME="$SVC_DIR/gnome-home" XDG_RUNTIME_DIR="$run" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" WAYLAND_DISPLAY=wayland-g XDG_SESSION_TYPE=wayland \
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome ${VISTREL_TEST_GNOME_X:+DISPLAY="$VISTREL_TEST_GNOME_X"} \
    ${VISTREL_TEST_GNOME_XAUTH:+XAUTHORITY="$VISTREL_TEST_GNOME_XAUTH"} "$@"
}

# The same with Plasma's session.
in_plasma() {
  local run=$SVC_DIR/plasma
  as_root_user HOME="$SVC_DIR/plasma-home" XDG_RUNTIME_DIR="$run" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" \
    WAYLAND_DISPLAY=wayland-p XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=6 \
    QT_QPA_PLATFORM=wayland "$@"
}

start_gnome() {
  local run=$SVC_DIR/gnome
  session_dirs gnome
  export VISTREL_TEST_GNOME_RUNTIME=$run
  session_bus "$run" HOME="$SVC_DIR/gnome-home"
  in_root pipewire >"$SVC_DIR/gnome-pipewire.log" 2>&1 &
  in_root wireplumber >"$SVC_DIR/gnome-wireplumber.log" 2>&1 &
  in_root gnome-shell --headless --wayland --virtual-monitor 1280x720 --wayland-display wayland-g \
    >"$SVC_DIR/gnome-shell.log" 2>&1 &
  compositor_up $! "$run/wayland-g" org.gnome.Shell in_root ||
    { echo "GNOME Shell did not start" >&2; tail -n 20 "$SVC_DIR/gnome-shell.log" >&2; return 1; }
  # Its XWayland, started when an X11 program first connects: the display
  # it names in the log and the key file beside the Wayland socket.
  VISTREL_TEST_GNOME_X=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$SVC_DIR/gnome-shell.log" | head -n1)
  VISTREL_TEST_GNOME_XAUTH=$(ls "$run"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
  export VISTREL_TEST_GNOME_X VISTREL_TEST_GNOME_XAUTH
  # The portal's dialogs need the session's environment.
  in_root dbus-update-activation-environment WAYLAND_DISPLAY=wayland-g XDG_CURRENT_DESKTOP=GNOME \
    XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$run" ${VISTREL_TEST_GNOME_X:+DISPLAY="$VISTREL_TEST_GNOME_X"} \
    ${VISTREL_TEST_GNOME_XAUTH:+XAUTHORITY="$VISTREL_TEST_GNOME_XAUTH"}
}

# Plasma's compositor headless, KWin with its shortcuts daemon inside (with
# Spectacle's shortcuts), and Plasma's desktop portal started by the bus. KEYS (tests' kwinkeys) is
# copied to SVC_DIR/kwinkeys, a path the same inside the root and out, and
# given KWin's fake input through a desktop file naming it, as KWin wants.
start_plasma() {  # KEYS
  local run=$SVC_DIR/plasma home=$SVC_DIR/plasma-home
  session_dirs plasma
  install -m 755 "$1" "$SVC_DIR/kwinkeys"
  mkdir -p "$home/.local/share/applications" "$home/.config/menus"
  printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Test keys" "Exec=$SVC_DIR/kwinkeys" "NoDisplay=true" \
    "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input" >"$home/.local/share/applications/org.vistrel.kwinkeys.desktop"
  # KDE's index of programs reads desktop files through a menu file.
  printf '%s\n' '<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"' \
    '"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">' \
    '<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>' \
    >"$home/.config/menus/applications.menu"
  # Spectacle's global shortcuts, as Plasma ships them (Print and
  # Shift+Print among them), where KGlobalAccel reads them at its start.
  mkdir -p "$home/.local/share/kglobalaccel"
  install -m 644 tests/data/org.kde.spectacle.desktop "$home/.local/share/kglobalaccel/org.kde.spectacle.desktop"
  chown -R "$WL_USER:" "$home"
  session_bus "$run" HOME="$home"
  in_plasma dbus-update-activation-environment HOME="$home" XDG_RUNTIME_DIR="$run" XDG_CURRENT_DESKTOP=KDE \
    KDE_SESSION_VERSION=6 WAYLAND_DISPLAY=wayland-p QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
  in_plasma kbuildsycoca6 >"$SVC_DIR/plasma-sycoca.log" 2>&1
  in_plasma kwin_wayland --virtual --no-lockscreen --width 1280 --height 720 --socket wayland-p \
    >"$SVC_DIR/plasma-kwin.log" 2>&1 &
  compositor_up $! "$run/wayland-p" org.kde.KWin in_plasma ||
    { echo "KWin did not start" >&2; tail -n 20 "$SVC_DIR/plasma-kwin.log" >&2; return 1; }
}

start_labwc() {
  local run=$SVC_DIR/labwc
  session_dirs labwc
  export VISTREL_TEST_LABWC_RUNTIME=$run
  session_bus "$run" HOME="$SVC_DIR/labwc-home"
  as_root_user HOME="$SVC_DIR/labwc-home" XDG_RUNTIME_DIR="$run" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 labwc \
    >"$SVC_DIR/labwc.log" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    [ -S "$run/wayland-0" ] && return 0
    sleep 0.1
  done
  echo "labwc did not start" >&2; tail -n 20 "$SVC_DIR/labwc.log" >&2
  return 1
}

stop_root() {
  [ -n "$ROOT_DIR" ] || return 0
  # Everything whose root is the folder was started here: ended by its
  # process id, then the mounts go in reverse order.
  local pid pids=()
  for pid in /proc/[0-9]*; do
    if [ "$(readlink "$pid/root" 2>/dev/null)" = "$ROOT_DIR" ]; then pids+=("${pid#/proc/}"); fi
  done
  if [ ${#pids[@]} -gt 0 ]; then kill "${pids[@]}" 2>/dev/null || true; fi
  for _ in $(seq 50); do
    local left=0
    for pid in "${pids[@]}"; do if [ -e "/proc/$pid" ]; then left=1; fi; done
    [ $left = 0 ] && break; sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  local i
  for ((i = ${#ROOT_MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${ROOT_MOUNTS[i]}" 2>/dev/null || true; done
  if [ -n "$SVC_DIR" ]; then rmdir "$ROOT_DIR$SVC_DIR" 2>/dev/null || true; fi
  ROOT_MOUNTS=()
  ROOT_DIR=""
}
