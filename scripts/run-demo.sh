#!/usr/bin/env bash
# One command for the demo: installs what is missing, builds, and runs the program in a demo
# program directory under demo/qv/ (its datos/ is made from the build's templates). The fiscal
# printer is the simulator fpsim on a pseudo-terminal: the demo's printer settings point at it,
# every frame it receives is logged to demo/fpsim.log (named again at the end), and it is
# stopped when the program ends. QV_DEMO_NO_RUN=1 prepares everything without starting the
# program or the simulator.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="$(cd "${QV_BUILD_DIR:-$root/build}" && pwd)"  # absolute: the program runs in the demo folder
demo="$root/demo"
mkdir -p "$demo/qv"
if [[ "${QV_DEMO_NO_RUN:-0}" != 1 ]]; then
  log="$demo/fpsim.log"
  salida_fpsim="$(mktemp)"
  # Its stdin is not a pipe or a terminal, so fpsim runs until it is stopped below.
  "$build/tools/fpsim/fpsim" --log "$log" </dev/null >"$salida_fpsim" 2>&1 &
  fpsim_pid=$!
  trap 'kill "$fpsim_pid" 2>/dev/null || true; wait "$fpsim_pid" 2>/dev/null || true; rm -f "$salida_fpsim"' EXIT
  pty=""
  for _ in $(seq 100); do
    pty="$(head -n 1 "$salida_fpsim")"
    [[ -n "$pty" ]] && break
    kill -0 "$fpsim_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ "$pty" != /dev/* ]]; then
    echo "fpsim did not start: $(cat "$salida_fpsim")" >&2
    exit 1
  fi
  # A port name that is not a path nor COMn is looked up under /dev/ (the field holds 10 characters).
  "$build/qv_demo_impresora" "$demo/qv" "${pty#/dev/}" Z1F0000001
  echo "Simulated fiscal printer on $pty, frames logged to $log"
  # The program's own exit status is the script's, once the simulator is stopped and its log named.
  estado=0
  (cd "$demo/qv" && LD_LIBRARY_PATH="$build/fpbridge${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$build/qv" --dir "$demo/qv") || estado=$?
  kill "$fpsim_pid" 2>/dev/null || true
  wait "$fpsim_pid" 2>/dev/null || true
  echo "Frames the simulated printer received: $log"
  tail -n 20 "$log" 2>/dev/null || true
  if [[ "$estado" != 0 ]]; then
    echo "The program ended with status $estado" >&2
    exit "$estado"
  fi
fi
# The table tool on a demo table of its own.
"$build/dbf/qvdbf" demo "$demo/productos.dbf"
"$build/dbf/qvdbf" info "$demo/productos.dbf"
"$build/dbf/qvdbf" check "$demo/productos.dbf"
