#!/usr/bin/env bash
# fuzz-long.sh [SECONDS [TARGET...]]: builds the fuzz targets and runs each
# (or the ones named) for SECONDS (default 600) after its seed corpus, as
# many at once as the machine has cores. A crash fails the run and its input
# is kept as a seed. Prints each target's figures at the end.
# QD_FUZZ_BUILD: the build directory (default build-fuzz); QD_FUZZ_JOBS: how
# many targets run at once (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
jobs=${QD_FUZZ_JOBS:-$(nproc)}
build=${QD_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_FUZZ=ON \
  -DQD_TESTS=OFF -DQD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/tests/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
failed=0
for t in "${targets[@]}"; do
  QD_FUZZ_REPORT=$report scripts/run-fuzz-target.sh "$build/tests/fuzz/$t" "tests/fuzz/corpus/$t" "$seconds" &
  # at most as many targets at once as the machine has cores
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
echo "== fuzz figures (${seconds}s each)"
sort "$report"
exit "$failed"
