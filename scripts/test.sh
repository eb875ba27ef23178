#!/usr/bin/env bash
# Builds the project and runs every test: the floors of the build, the
# normal build, workstations on a GlusterFS volume (scripts/test-netfs.sh,
# skipped with a line where FUSE or namespaces are missing), a look at the
# installed programs for test hooks, the Debian
# package (lintian, installed into a scratch root), the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz target over
# its seed corpus for a bounded time. The last line is the verdict: every
# suite with its count, or the step that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

passed=()    # one entry per suite passed, with its count
step=""      # what runs now
step_log=""  # its ctest output, for the names of the tests that failed
shipped=$(mktemp -d)
joined() { local IFS=';'; echo "$*" | sed 's/;/, /g'; }
verdict() {
  local code=$?
  rm -rf "$shipped"
  if [ $code -eq 0 ]; then
    echo "== verdict: passed: $(joined "${passed[@]}")"
    return
  fi
  local failed=""
  [ -n "$step_log" ] && [ -f "$step_log" ] &&
    failed=$(sed -n '/^The following tests FAILED:/,$p' "$step_log" |
      sed -nE 's/^[[:space:]]+[0-9]+ - ([^ ]+).*/\1/p' | tr '\n' ' ' | sed 's/ $//')
  echo "== verdict: FAILED at $step${failed:+ ($failed)}, exit code $code; passed before it:" \
       "$(joined "${passed[@]:-nothing}")"
}
trap verdict EXIT
# ctest_suite LABEL LOG: the suite passed, with the count of tests ctest ran.
ctest_suite() { passed+=("$(grep -oE 'tests passed, 0 tests failed out of [0-9]+' "$2" | grep -oE '[0-9]+$') $1"); }

step="dependencies"
scripts/install-deps.sh

echo "== floors"
step="floors"
scripts/check-floors.sh
passed+=("floors")

echo "== build and test"
step="build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
step="tests"
step_log=build/ctest.log
: > build/soak-report.txt
QD_SOAK_REPORT=$PWD/build/soak-report.txt ctest --test-dir build --output-on-failure -j"$jobs" | tee build/ctest.log
ctest_suite "tests" build/ctest.log
step_log=""
echo "== soak figures"
cat build/soak-report.txt

step="network file system"
step_log=""
scripts/test-netfs.sh build | tee build/netfs.log
# Its last line: "netfs: N passed, N failed, N skipped"; skipped as a whole
# (no FUSE or namespaces here) it says why.
why_skipped=$(sed -n 's/^== network file system: skipped: //p' build/netfs.log)
if [ -n "$why_skipped" ]; then
  passed+=("network file system skipped ($why_skipped)")
else
  read -r netfs_passed netfs_skipped < <(sed -nE \
    's/^netfs: ([0-9]+) passed, [0-9]+ failed, ([0-9]+) skipped$/\1 \2/p' build/netfs.log | tail -1) || true
  passed+=("$netfs_passed network-file-system tests$([ "${netfs_skipped:-0}" -eq 0 ] || echo " ($netfs_skipped skipped)")")
fi

echo "== the programs people get carry no test hooks"
step="installed programs"
cmake --install build --prefix "$shipped/prefix" >/dev/null
scripts/check-no-hooks.sh "$shipped"/prefix/bin/*
echo "installed programs: none has a fault, crash or kill hook"
passed+=("installed programs without hooks")

echo "== the Debian package"
step="package"
deb=$(scripts/package.sh "$shipped/package")
scripts/check-package.sh "$deb"
passed+=("package (lintian: no error)")

echo "== sanitizer build and test"
step="sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQD_SANITIZE=ON -DQD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
step="sanitizer tests"
step_log=build-asan/ctest.log
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" | tee build-asan/ctest.log
ctest_suite "tests under the sanitizers" build-asan/ctest.log
step_log=""

echo "== fuzz targets"
step="fuzz build"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_FUZZ=ON \
  -DQD_TESTS=OFF -DQD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
: > build-fuzz/fuzz-report.txt
fuzz_status=0
step="fuzz targets"
step_log=build-fuzz/ctest.log
QD_FUZZ_REPORT=$PWD/build-fuzz/fuzz-report.txt ctest --test-dir build-fuzz --output-on-failure -j"$jobs" \
  | tee build-fuzz/ctest.log || fuzz_status=$?
echo "== fuzz figures"
sort build-fuzz/fuzz-report.txt
[ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
ctest_suite "fuzz targets" build-fuzz/ctest.log
