# Sourced by the benchmarks that need an X server of their own.
# start_x SCREEN starts Xvfb with that screen (e.g. 3840x2160x24) and exports
# DISPLAY; stop_x ends it (by its process id). The monitors set by xrandr stay
# only while the server does not reset (-noreset).
xvfb_pid=""

start_x() {
  local file; file=$(mktemp)
  Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp -noreset 5>"$file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$file")"
  rm -f "$file"
}
stop_x() { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; }
