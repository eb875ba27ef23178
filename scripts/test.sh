#!/usr/bin/env bash
# Builds the project and runs every test: the floors of the build, the
# normal build, a look at the installed and packaged programs for test
# hooks, the same suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# and each fuzz target over its seed corpus for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== floors"
scripts/check-floors.sh

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
: > build/soak-report.txt
QD_SOAK_REPORT=$PWD/build/soak-report.txt ctest --test-dir build --output-on-failure -j"$jobs"
echo "== soak figures"
cat build/soak-report.txt

echo "== the programs people get carry no test hooks"
shipped=$(mktemp -d)
trap 'rm -rf "$shipped"' EXIT
cmake --install build --prefix "$shipped/prefix" >/dev/null
scripts/check-no-hooks.sh "$shipped"/prefix/bin/*
(cd build && cpack -G DEB -B "$shipped/package" >/dev/null)
dpkg-deb -x "$shipped"/package/*.deb "$shipped/unpacked"
scripts/check-no-hooks.sh "$shipped"/unpacked/usr/bin/*
echo "installed and packaged programs: none has a fault, crash or kill hook"

echo "== sanitizer build and test"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQD_SANITIZE=ON -DQD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_FUZZ=ON \
  -DQD_TESTS=OFF -DQD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
: > build-fuzz/fuzz-report.txt
fuzz_status=0
QD_FUZZ_REPORT=$PWD/build-fuzz/fuzz-report.txt ctest --test-dir build-fuzz --output-on-failure -j"$jobs" \
  || fuzz_status=$?
echo "== fuzz figures"
sort build-fuzz/fuzz-report.txt
exit "$fuzz_status"
