#!/usr/bin/env bash
# One command for every test: installs what is missing, builds, runs ctest,
# then replays the fuzzers' seed corpora under libFuzzer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${QV_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
if [ -x "$root/scripts/run-fuzzers.sh" ]; then
  "$root/scripts/run-fuzzers.sh"
fi
