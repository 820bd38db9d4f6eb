# Sourced by scripts/test.sh: starts a private X server, window manager, tray
# host and CUPS daemon with a PDF queue, and stops them again.
# After start_services: DISPLAY, CUPS_SERVER, VISTREL_TEST_PDF_DIR and
# VISTREL_TEST_CUPSD_PID are set.

SVC_DIR=""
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

  # Private CUPS with a PDF queue (cups-pdf writes to $HOME/PDF).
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
  lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -o PageSize=A4 \
    || { echo "lpadmin failed" >&2; cat "$c/log/error_log" >&2 2>/dev/null; return 1; }
  lpadmin -p Other -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -o PageSize=A4
  lpadmin -d PDF
  export VISTREL_TEST_PDF_DIR="${HOME:-/root}/PDF"
}

stop_services() {
  local p
  for p in "${SVC_PIDS[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  for p in "${SVC_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  SVC_PIDS=()
  [ -n "$SVC_DIR" ] && rm -rf "$SVC_DIR"
  SVC_DIR=""
}
