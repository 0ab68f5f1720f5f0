#!/usr/bin/env bash
# Makes the Debian package quelvo_<version>_<arch>.deb from the build (cpack -G DEB) into
# <build>/paquete/, then checks it: the desktop entry with desktop-file-validate and the whole
# package with lintian (any error fails; warnings are shown), when those tools are installed.
# Prints the package's path as its last line.
# Usage: scripts/package.sh [extra cmake -D options]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(mkdir -p "${QV_BUILD_DIR:-$root/build}" && cd "${QV_BUILD_DIR:-$root/build}" && pwd)"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
# Only what the package holds; a build that made everything already is left as it is.
cmake --build "$build" -j "$(nproc)" --target qv qvdbf_cli fpsim fpbridge_ser fpbridge_usb origen documentos >&2
rm -rf "$build/paquete"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb="$(ls "$build"/paquete/quelvo_*.deb)"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/packaging/quelvo.desktop"
fi
if command -v lintian >/dev/null; then
  # --fail-on error: warnings and notes are reported, only errors stop here.
  lintian --fail-on error --tag-display-limit 0 "$deb" >&2
fi
echo "$deb"
