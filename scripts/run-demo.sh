#!/usr/bin/env bash
# One command for the demo: installs what is missing, builds what the demo runs (the program, the
# printer libraries, the simulator and the templates, not the tests), and runs the program in a
# demo program directory under demo/qv/ (its datos/ is made from the build's templates, with a
# company, an operator, today's rate, products with stock and quick buttons, and a Z report on
# record). The fiscal printer is the simulator fpsim on a pseudo-terminal: the demo's printer
# settings point at it, every frame it receives is logged to demo/fpsim.log, and it is stopped
# when the program ends. At the end the script shows the last sale the demo stored.
#
# QV_DEMO_CLAVE is the demo operator's key (1234 unless set; used only when the data directory
# has no users yet). QV_DEMO_NO_RUN=1 prepares everything without starting the program or the
# simulator. The program needs a desktop session; without one, run the script under a virtual
# display: xvfb-run -a scripts/run-demo.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
no_run="${QV_DEMO_NO_RUN:-0}"
if [[ "$no_run" != 1 && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run-demo.sh: the demo opens windows and needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it from a terminal of your desktop, or under a virtual display: xvfb-run -a scripts/run-demo.sh" >&2
  exit 1
fi
"$root/scripts/install-deps.sh"
build="${QV_BUILD_DIR:-$root/build}"
echo "Configuring the build in $build ..."
cmake -S "$root" -B "$build" -G Ninja >/dev/null
# Only what the demo runs; the tests and benchmarks are built by scripts/run-tests.sh.
targets=(qv qv_demo_impresora origen fpsim fpbridge_ser fpbridge_usb PNPDLL)
echo "Building ${targets[*]} with $(nproc) jobs (the first build takes a few minutes) ..."
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
build="$(cd "$build" && pwd)"  # absolute: the program runs in the demo folder
demo="$root/demo"
mkdir -p "$demo/qv"
if [[ "$no_run" == 1 ]]; then
  echo "Built; QV_DEMO_NO_RUN=1, so the program is not started."
  exit 0
fi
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
"$build/qv_demo_impresora" "$demo/qv" "${pty#/dev/}" Z1F0000001 "${QV_DEMO_CLAVE:-1234}"
echo "Simulated fiscal printer on $pty, frames logged to $log"
echo "Demo operator: CAJERO, key ${QV_DEMO_CLAVE:-1234} (see README.md for how to sell and print)"
# The program's own exit status is the script's, once the simulator is stopped and its log named.
estado=0
(cd "$demo/qv" && LD_LIBRARY_PATH="$build/fpbridge${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$build/qv" --dir "$demo/qv") || estado=$?
kill "$fpsim_pid" 2>/dev/null || true
wait "$fpsim_pid" 2>/dev/null || true
echo "Frames the simulated printer received: $log"
tail -n 20 "$log" 2>/dev/null || true
# What the demo stored, read back from its own tables.
"$build/qv_demo_impresora" venta "$demo/qv" || true
if [[ "$estado" != 0 ]]; then
  echo "The program ended with status $estado" >&2
  exit "$estado"
fi
