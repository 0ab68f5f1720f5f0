#!/usr/bin/env bash
# Saves pictures of the program's screens (the splash, the login, the main menu, the sale screen and
# every screen app/capturas.cpp lists, one step per picture; 1024x768 unless given) into
# build/screenshots/, drawn on a virtual X display (Xvfb), or offscreen when there is none.
# Usage: scripts/screenshots.sh [width height]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_BUILD_DIR:-$root/build}"
out="${QV_SCREENSHOTS_DIR:-$build/screenshots}"
width="${1:-1024}"
height="${2:-768}"
# The pictures program works in a program directory of its own: the paths it gets are absolute.
build="$(cd "$build" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[[ -x "$build/qv_capturas" ]] || cmake --build "$build" --target qv_capturas
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmd=("$build/qv_capturas" "$work/qv" "$out" "$width" "$height")
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 ${width}x${height}x24" "${cmd[@]}"
else
  QT_QPA_PLATFORM=offscreen "${cmd[@]}"
fi
ls -1 "$out"/*.png
