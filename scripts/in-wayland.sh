#!/usr/bin/env bash
# Runs a command inside the test desktop's sway session, as its user, with
# the session's environment (see start_wayland in test-services.sh). HOME is
# VISTREL_TEST_HOME when set; XDG_CURRENT_DESKTOP is VISTREL_TEST_DESKTOP
# when set (sway otherwise). Sanitizer options pass through.
set -euo pipefail
: "${VISTREL_TEST_WAYLAND_USER:?start_wayland first}"
home="${VISTREL_TEST_HOME:-/home/$VISTREL_TEST_WAYLAND_USER}"
exec runuser -u "$VISTREL_TEST_WAYLAND_USER" -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" \
  XDG_RUNTIME_DIR="$VISTREL_TEST_WAYLAND_RUNTIME" WAYLAND_DISPLAY="$VISTREL_TEST_WAYLAND_DISPLAY" \
  SWAYSOCK="$VISTREL_TEST_SWAYSOCK" DBUS_SESSION_BUS_ADDRESS="$VISTREL_TEST_WAYLAND_BUS" XDG_CURRENT_DESKTOP="${VISTREL_TEST_DESKTOP:-sway}" \
  ${VISTREL_TEST_XWAYLAND:+DISPLAY="$VISTREL_TEST_XWAYLAND"} \
  ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
  ${VISTREL_SCREEN_BACKEND:+VISTREL_SCREEN_BACKEND="$VISTREL_SCREEN_BACKEND"} ${CUPS_SERVER:+CUPS_SERVER="$CUPS_SERVER"} "$@"
