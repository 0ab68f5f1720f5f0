#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each over
# its seed corpus tests/corpus/<name>/ (plus a short bounded fuzzing run).
# Findings are written to build-fuzz/findings/<name>/; copy a crash into the
# corpus folder once fixed so the ctest replay keeps it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${QV_FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQV_FUZZ=ON \
  -DQV_COMPONENTS="dbf;fpbridge;core" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
if [ -z "$targets" ]; then
  echo "no fuzz targets"; exit 0
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets
status=0
shopt -s nullglob
for bin in $(find "$build" -type f -name 'fuzz_*' -perm -u+x); do
  name="${bin##*/fuzz_}"
  corpus="$root/tests/corpus/$name"
  [ -d "$corpus" ] || continue
  work="$build/findings/$name"
  rm -rf "$work"; mkdir -p "$work/corpus"
  echo "fuzz $name: seed corpus, then ${seconds}s"
  if ! "$bin" -runs=0 -artifact_prefix="$work/" "$corpus" >"$work/seed.log" 2>&1; then
    echo "fuzz $name: the seed corpus crashes it"; tail -n 30 "$work/seed.log"; status=1; continue
  fi
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" "$work/corpus" "$corpus" >"$work/run.log" 2>&1; then
    echo "fuzz $name: crash found"; tail -n 30 "$work/run.log"; status=1
  fi
done
exit $status
