#!/usr/bin/env bash
# One command for the demo: installs what is missing, builds, and runs the program in a demo
# program directory under demo/qv/ (its datos/ is made from the build's templates at the first
# start). QV_DEMO_NO_RUN=1 prepares everything without starting the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${QV_BUILD_DIR:-$root/build}"
demo="$root/demo"
mkdir -p "$demo/qv"
if [[ "${QV_DEMO_NO_RUN:-0}" != 1 ]]; then
  (cd "$demo/qv" && "$build/qv")
fi
# The table tool on a demo table of its own.
"$build/dbf/qvdbf" demo "$demo/productos.dbf"
"$build/dbf/qvdbf" info "$demo/productos.dbf"
"$build/dbf/qvdbf" check "$demo/productos.dbf"
