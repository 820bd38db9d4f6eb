# Sourced by scripts/test.sh: starts a private X server, window manager, tray
# host and CUPS daemon with a PDF queue, and stops them again.
# After start_services: DISPLAY, CUPS_SERVER, VISTREL_TEST_PDF_DIR and
# VISTREL_TEST_CUPSD_PID are set.

SVC_DIR=""
SVC_PDF_CONF=""
SVC_PIDS=()

start_services() {
  SVC_DIR=$(mktemp -d /tmp/vistrel-test.XXXXXX)
  chmod 755 "$SVC_DIR"   # CUPS filters run as lp and must reach the socket

  # X server on a free display number.
  exec 5>"$SVC_DIR/display"
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$SVC_DIR/xvfb.log" 2>&1 &
  SVC_PIDS+=($!)
  exec 5>&-
  for _ in $(seq 100); do [ -s "$SVC_DIR/display" ] && break; sleep 0.1; done
  [ -s "$SVC_DIR/display" ] || { echo "Xvfb did not start" >&2; cat "$SVC_DIR/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$SVC_DIR/display")"
  unset WAYLAND_DISPLAY

  # Window manager with EWMH, without its own key and mouse bindings (the
  # stock ones bind Print and steal focus with an error window).
  cat >"$SVC_DIR/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
XML
  openbox --config-file "$SVC_DIR/openbox.xml" >"$SVC_DIR/openbox.log" 2>&1 &
  SVC_PIDS+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

  # XEmbed tray host.
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 >"$SVC_DIR/trayer.log" 2>&1 &
  SVC_PIDS+=($!)

  # Private CUPS with two PDF queues.
  local c="$SVC_DIR/cups"
  mkdir -p "$c"/{etc/ppd,spool/tmp,cache,state/certs,log,tmp}
  chmod -R 755 "$c"; chmod 1777 "$c/tmp" "$c/spool/tmp"
  cat >"$c/cupsd.conf" <<CONF
Listen $c/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$c/cups-files.conf" <<CONF
ServerRoot $c/etc
RequestRoot $c/spool
CacheDir $c/cache
StateDir $c/state
TempDir $c/tmp
AccessLog $c/log/access_log
ErrorLog $c/log/error_log
PageLog $c/log/page_log
Sandboxing Relaxed
CONF
  cupsd -f -c "$c/cupsd.conf" -s "$c/cups-files.conf" >"$SVC_DIR/cupsd.log" 2>&1 &
  SVC_PIDS+=($!)
  # Tests that stop and resume the print server do it by this id.
  export VISTREL_TEST_CUPSD_PID=$!
  export CUPS_SERVER="$c/cups.sock"
  for _ in $(seq 100); do [ -S "$c/cups.sock" ] && lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  # The queues write into a folder of this run's: cups-pdf reads the
  # configuration of the instance its device names (cups-pdf:/NAME reads
  # /etc/cups/cups-pdf-NAME.conf), so two runs on one machine never see
  # each other's pages.
  SVC_PDF_CONF=/etc/cups/cups-pdf-$(basename "$SVC_DIR" | tr -c 'A-Za-z0-9\n' _).conf
  local instance
  instance=$(basename "$SVC_PDF_CONF" .conf); instance=${instance#cups-pdf-}
  mkdir -p "$SVC_DIR/pdf"
  sed "s|^Out .*|Out $SVC_DIR/pdf|" /etc/cups/cups-pdf.conf >"$SVC_PDF_CONF"
  lpadmin -p PDF -E -v "cups-pdf:/$instance" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -o PageSize=A4 \
    || { echo "lpadmin failed" >&2; cat "$c/log/error_log" >&2 2>/dev/null; return 1; }
  lpadmin -p Other -E -v "cups-pdf:/$instance" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -o PageSize=A4
  lpadmin -d PDF
  export VISTREL_TEST_PDF_DIR="$SVC_DIR/pdf"
}

stop_services() {
  local p
  # A newer Debian's desktops (root-services.sh) end first: they use SVC_DIR.
  if declare -F stop_root >/dev/null; then stop_root; fi
  for p in "${SVC_PIDS[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  for p in "${SVC_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  SVC_PIDS=()
  [ -n "${SVC_PDF_CONF:-}" ] && rm -f "$SVC_PDF_CONF"
  SVC_PDF_CONF=""
  [ -n "$SVC_DIR" ] && rm -rf "$SVC_DIR"
  SVC_DIR=""
}

# A headless sway session (two outputs, the second at scale 2, XWayland on)
# with its own D-Bus session bus and the desktop portal, run as an
# unprivileged user (sway refuses root). After start_wayland:
# VISTREL_TEST_WAYLAND_USER, VISTREL_TEST_WAYLAND_RUNTIME (its
# XDG_RUNTIME_DIR), VISTREL_TEST_WAYLAND_DISPLAY, VISTREL_TEST_SWAYSOCK and
# VISTREL_TEST_WAYLAND_BUS and VISTREL_TEST_XWAYLAND are set; tests run programs in the session with
# scripts/in-wayland.sh. A second session takes another NAME (the runtime
# folder under SVC_DIR); with VISTREL_SWAY_ROOT set, sway is that root
# folder's (a newer Debian's, started with start_root), the rest the host's,
# and VISTREL_TEST_SWAY_ROOT names the folder (tests run its grim).
WL_USER=vistrel-test

start_wayland() {
  local layout=${1:-two}   # "one": a single 1920x1080 output at scale 1
  local name=${2:-wayland}
  id -u "$WL_USER" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$WL_USER"
  if [ -z "$SVC_DIR" ]; then SVC_DIR=$(mktemp -d /tmp/vistrel-test.XXXXXX); chmod 755 "$SVC_DIR"; fi
  local run="$SVC_DIR/$name"
  mkdir -p "$run"; chown "$WL_USER:" "$run"; chmod 700 "$run"
  # Backgrounds in which every pixel of an output differs from its
  # neighbours, so that a picture one pixel off shows.
  local i size
  for i in 1 2; do
    size=$([ "$i" = 1 ] && echo "1920 1080" || echo "1280 720")
    /usr/bin/python3 - "$SVC_DIR/bg$i.ppm" $size "$i" <<'PY'
import sys
path, w, h, k = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes((x & 255, y & 255, ((x >> 8) * 37 + (y >> 8) * 91 + k * 50) & 255))
open(path, "wb").write(b"P6 %d %d 255\n" % (w, h) + rows)
PY
    convert "$SVC_DIR/bg$i.ppm" "$SVC_DIR/bg$i.png" && chmod 644 "$SVC_DIR/bg$i.png"
  done
  local conf="$SVC_DIR/sway.conf"
  cat >"$conf" <<CONF
output HEADLESS-1 resolution 1920x1080 position 0 0 scale 1 bg $SVC_DIR/bg1.png fill
$([ "$layout" = one ] || echo "output HEADLESS-2 resolution 1280x720 position 1920 0 scale 2 bg $SVC_DIR/bg2.png fill")
xwayland enable
default_border normal 2
focus_follows_mouse no
CONF
  chmod 644 "$conf"
  local as_user=(runuser -u "$WL_USER" -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="/home/$WL_USER"
                 XDG_RUNTIME_DIR="$run" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus")
  "${as_user[@]}" dbus-daemon --session --nofork --address="unix:path=$run/bus" >"$SVC_DIR/wl-dbus-$name.log" 2>&1 &
  SVC_PIDS+=($!)
  for _ in $(seq 50); do [ -S "$run/bus" ] && break; sleep 0.1; done
  local sway_as_user=("${as_user[@]}")
  if [ -n "${VISTREL_SWAY_ROOT:-}" ]; then
    sway_as_user=(chroot --userspec="$(id -u "$WL_USER"):$(id -g "$WL_USER")" "$VISTREL_SWAY_ROOT" "${as_user[@]:4}")
  fi
  "${sway_as_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS=$([ "$layout" = one ] && echo 1 || echo 2) \
    XDG_CURRENT_DESKTOP=sway sway --config "$conf" >"$SVC_DIR/sway-$name.log" 2>&1 &
  SVC_PIDS+=($!)
  local sock=""
  for _ in $(seq 100); do
    sock=$(ls "$run"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
    [ -n "$sock" ] && [ -S "$run/wayland-1" ] && break; sleep 0.1
  done
  [ -n "$sock" ] || { echo "sway did not start" >&2; cat "$SVC_DIR/sway-$name.log" >&2; return 1; }
  export VISTREL_TEST_WAYLAND_USER="$WL_USER" VISTREL_TEST_WAYLAND_RUNTIME="$run"
  export VISTREL_TEST_WAYLAND_DISPLAY=wayland-1 VISTREL_TEST_SWAYSOCK="$sock"
  export VISTREL_TEST_WAYLAND_BUS="unix:path=$run/bus"
  export VISTREL_TEST_SWAY_ROOT="${VISTREL_SWAY_ROOT:-}"
  local in_session=("${as_user[@]}" WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$sock" XDG_CURRENT_DESKTOP=sway)
  # XWayland's display, as sway hands it to the programs it starts.
  "${in_session[@]}" swaymsg exec "printenv DISPLAY > $run/xdisplay" >/dev/null
  for _ in $(seq 50); do [ -s "$run/xdisplay" ] && break; sleep 0.1; done
  export VISTREL_TEST_XWAYLAND=$(cat "$run/xdisplay" 2>/dev/null)
  # The portal's screenshot backend for wlroots (it ends without PipeWire),
  # and the GTK backend, whose Access interface the portal wants before it
  # offers Screenshot at all. Each waits for what it needs.
  local env_x=("${in_session[@]}" DISPLAY="$VISTREL_TEST_XWAYLAND")
  "${in_session[@]}" pipewire >"$SVC_DIR/pipewire.log" 2>&1 &
  SVC_PIDS+=($!)
  for _ in $(seq 50); do [ -S "$run/pipewire-0" ] && break; sleep 0.1; done
  "${in_session[@]}" /usr/libexec/xdg-desktop-portal-wlr >"$SVC_DIR/portal-wlr.log" 2>&1 &
  SVC_PIDS+=($!)
  "${env_x[@]}" /usr/libexec/xdg-desktop-portal-gtk >"$SVC_DIR/portal-gtk.log" 2>&1 &
  SVC_PIDS+=($!)
  wayland_bus_name org.freedesktop.impl.portal.desktop.wlr && wayland_bus_name org.freedesktop.impl.portal.desktop.gtk \
    || { echo "the portal backends did not start" >&2; tail -n 5 "$SVC_DIR"/portal-*.log >&2; return 1; }
  "${env_x[@]}" /usr/libexec/xdg-desktop-portal >"$SVC_DIR/portal.log" 2>&1 &
  SVC_PIDS+=($!)
  wayland_bus_name org.freedesktop.portal.Desktop || { echo "the portal did not start" >&2; return 1; }
}

# Waits (at most five seconds) until a name is owned on the session's bus.
wayland_bus_name() {
  local _
  for _ in $(seq 50); do
    runuser -u "$WL_USER" -- env -i DBUS_SESSION_BUS_ADDRESS="$VISTREL_TEST_WAYLAND_BUS" dbus-send --session \
      --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null \
      | grep -q 'boolean true' && return 0
    sleep 0.1
  done
  return 1
}

# Plasma's compositor, headless, in the same user's session beside sway,
# with a D-Bus session bus of its own (KWin takes names there). Debian's
# binary carries a file capability that this machine refuses to execute, so
# a copy of it (a copy drops the capability) runs. After start_kwin:
# VISTREL_TEST_KWIN_DISPLAY and VISTREL_TEST_KWIN_BUS are set.
start_kwin() {
  local run="$VISTREL_TEST_WAYLAND_RUNTIME"
  cp /usr/bin/kwin_wayland "$SVC_DIR/kwin_wayland" && chmod 755 "$SVC_DIR/kwin_wayland"
  runuser -u "$WL_USER" -- env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" \
    dbus-daemon --session --nofork --address="unix:path=$run/kwin-bus" >"$SVC_DIR/kwin-dbus.log" 2>&1 &
  SVC_PIDS+=($!)
  for _ in $(seq 50); do [ -S "$run/kwin-bus" ] && break; sleep 0.1; done
  runuser -u "$WL_USER" -- env -i PATH=/usr/bin:/bin HOME="/home/$WL_USER" XDG_RUNTIME_DIR="$run" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$run/kwin-bus" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    "$SVC_DIR/kwin_wayland" --virtual --no-lockscreen --width 1280 --height 720 --socket wayland-k \
    >"$SVC_DIR/kwin.log" 2>&1 &
  SVC_PIDS+=($!)
  export VISTREL_TEST_KWIN_DISPLAY=wayland-k VISTREL_TEST_KWIN_BUS="unix:path=$run/kwin-bus"
  VISTREL_TEST_WAYLAND_BUS=$VISTREL_TEST_KWIN_BUS wayland_bus_name org.kde.KWin \
    || { echo "KWin did not start" >&2; tail -n 20 "$SVC_DIR/kwin.log" >&2; return 1; }
  # What the bus gives the programs it starts: Plasma's desktop portal on
  # this compositor (its backend is a Qt 5 program, hence qtwayland5).
  runuser -u "$WL_USER" -- env -i PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS="$VISTREL_TEST_KWIN_BUS" \
    dbus-update-activation-environment HOME="/home/$WL_USER" XDG_RUNTIME_DIR="$run" XDG_CURRENT_DESKTOP=KDE \
    WAYLAND_DISPLAY=wayland-k QT_QPA_PLATFORM=wayland
}
