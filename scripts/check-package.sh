#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root (dpkg -x, nothing installed on the machine) and
# runs the installed programs from there, without a display: qv --version, qvdbf info on an
# installed template, fpsim --help. Also checks the layout the program relies on: the printer
# libraries under their sonames in the multiarch folder, the templates, the desktop entry, the
# manual pages, and no PNP library stand-in.
# Usage: scripts/check-package.sh quelvo_<version>_<arch>.deb
set -euo pipefail
deb="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
usr="$scratch/usr"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
fail() { echo "check-package: $*" >&2; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

version="$(dpkg-deb -f "$deb" Version)"
out="$(run "$usr/bin/qv" --version)"
[[ "$out" == "qv (Quelvo) $version" ]] || fail "qv --version printed '$out', the package is $version"
run "$usr/bin/qvdbf" info "$usr/share/quelvo/origen/datos.dbf" >"$scratch/info.txt" ||
  fail "qvdbf info on the installed catalogue failed"
grep -qi "archivo" "$scratch/info.txt" || fail "qvdbf info does not show the catalogue's field: $(cat "$scratch/info.txt")"
run "$usr/bin/fpsim" --help >"$scratch/fpsim.txt" || fail "fpsim --help failed"
grep -q '^usage: fpsim' "$scratch/fpsim.txt" || fail "fpsim --help printed no usage"

for lib in libfpbridge_ser libfpbridge_usb; do
  so="$usr/lib/$multiarch/$lib.so.1"
  [[ -e "$so" ]] || fail "$so is missing"
  soname="$(objdump -p "$so" | awk '$1 == "SONAME" {print $2}')"
  [[ "$soname" == "$lib.so.1" ]] || fail "$so has soname '$soname'"
done
[[ -z "$(find "$scratch" -iname 'libPNPDLL*')" ]] || fail "the PNP library stand-in is in the package"
for f in share/applications/quelvo.desktop share/icons/hicolor/scalable/apps/quelvo.svg \
         share/man/man1/qv.1.gz share/man/man1/qvdbf.1.gz share/man/man1/fpsim.1.gz \
         share/doc/quelvo/copyright; do
  [[ -s "$usr/$f" ]] || fail "/usr/$f is missing"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/quelvo.desktop"
fi
echo "check-package: $(basename "$deb"): the installed qv, qvdbf and fpsim run from an unpacked root"
