#!/usr/bin/env bash
# One command for every test: installs what is missing, builds, runs ctest, makes the Debian
# package and runs the programs unpacked from it (scripts/package.sh, scripts/check-package.sh),
# then replays the fuzzers' seed corpora under libFuzzer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${QV_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
deb="$("$root/scripts/package.sh" | tail -n 1)"
"$root/scripts/check-package.sh" "$deb"
if [ -x "$root/scripts/run-fuzzers.sh" ]; then
  "$root/scripts/run-fuzzers.sh"
fi
