#!/usr/bin/env bash
# Print Screen to the whole PNG pasted by another client on a plain and on a
# photo-like desktop, at 1920x1080 and 3840x2160, each on an X server of its
# own, beside `scrot` piped into `xclip` (installed for the comparison when
# missing). The photo-like desktop is a fixture drawn here, the same every
# run: a diagonal gradient under fine Gaussian noise (ImageMagick, fixed
# seed), set as the root window's background.
# Usage: bench/paste_photo.sh BUILD_DIR [ROUNDS] [OTHER_VISTREL]
# OTHER_VISTREL, another vistrel binary (an earlier build), is measured
# beside this build's in the same run, for before and after figures.
set -euo pipefail
build=$1; rounds=${2:-9}; other=${3:-}
work=$(mktemp -d)
source "$(dirname "$0")/x_server.sh"
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT

# scrot writing the screen, then xclip offering it, to the whole PNG pasted.
scrot_xclip() {
  local times=()
  for _ in $(seq "$rounds"); do
    local t0 t1
    t0=$(date +%s%N)
    scrot -o "$work/shot.png"
    xclip -selection clipboard -t image/png -i "$work/shot.png" 2>/dev/null
    xclip -selection clipboard -t image/png -o >"$work/pasted.png"
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v size="$(stat -c %s "$work/pasted.png")" \
    '{a[NR]=$1} END {printf "scrot | xclip: to the PNG pasted (%d bytes), median %.1f ms\n", size, a[int((NR+1)/2)]/1000}'
}

for size in 1920x1080 3840x2160; do
  convert -seed 1 -size "$size" 'gradient:#1d3b5a-#e8c27a' -attenuate 0.05 +noise Gaussian -depth 8 \
    "$work/photo-$size.png"
  for desktop in plain photo; do
    start_x "${size}x24"
    if [ "$desktop" = photo ]; then
      display -window root "$work/photo-$size.png" 2>/dev/null || true # sets the root and ends
    else
      xsetroot -solid '#3a6ea5'
    fi
    echo "== $size, $desktop desktop =="
    "$build/bench/paste_latency" "$build/src/vistrel" "$rounds" 2>/dev/null
    if [ -n "$other" ]; then
      printf 'other build: '
      "$build/bench/paste_latency" "$other" "$rounds" 2>/dev/null
    fi
    scrot_xclip
    stop_x
  done
done
