#!/usr/bin/env bash
# Memory of a running vistrel on a headless sway desktop (one 1920x1080
# output), RSS and PSS: after start, after N `vistrel --capture screen`
# (one every 0.45 s, as a bound key runs them), 1 s after the last and at
# rest (REST seconds later; the program waits two minutes), and the CPU
# time per capture. Run as root: the session runs as the test desktop's
# unprivileged user (scripts/test-services.sh).
# Usage: bench/memory_sway.sh BINARY [N [REST]]
set -euo pipefail
bin=$(realpath "$1"); n=${2:-100}; rest=${3:-122}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/test-services.sh"
trap stop_services EXIT
start_wayland one
in=("$here/scripts/in-wayland.sh")
home=$(mktemp -d /tmp/vistrel-bench-home.XXXXXX)
mkdir -p "$home/.config/Vistrel"
printf '[Settings]\nShowKeysMessage=False\n' >"$home/.config/Vistrel/Vistrel.conf"
chown -R "$VISTREL_TEST_WAYLAND_USER:" "$home"
export VISTREL_TEST_HOME=$home
"${in[@]}" "$bin" >"$home/vistrel.log" 2>&1 &
pid=""
for _ in $(seq 100); do
  pid=$(pgrep -u "$VISTREL_TEST_WAYLAND_USER" -x -f "$bin" | head -n1 || true)
  [ -n "$pid" ] && "${in[@]}" swaymsg -t get_tree | grep -q '"app_id": "org.vistrel.Vistrel"' && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "vistrel did not start" >&2; exit 1; }
sleep 2
mem() { awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END {printf "RSS %.1f MB, PSS %.1f MB", r/1024, p/1024}' /proc/$pid/smaps_rollup; }
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
echo "sway, after start: $(mem)"
t0=$(ticks)
for _ in $(seq "$n"); do "${in[@]}" "$bin" --capture screen; sleep 0.45; done
t1=$(ticks)
sleep 1
after=$(mem)
sleep "$rest"
echo "sway, after $n captures: $after; at rest $(mem); CPU per capture $(awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$n" 'BEGIN{printf "%.1f", 1000*d/hz/n}') ms"
"${in[@]}" "$bin" --quit || true
rm -rf "$home"
