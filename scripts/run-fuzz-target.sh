#!/usr/bin/env bash
# run-fuzz-target.sh TARGET CORPUS SECONDS: runs a libFuzzer target over its
# seed corpus, then for SECONDS more; a crash fails and its input is kept as a seed.
# One line of figures (executions, seconds, seeds) goes to the standard output
# and, when QD_FUZZ_REPORT names a file, is added to it.
set -euo pipefail
target=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
name=$(basename "$target")
start=$(date +%s.%N)
status=0
"$target" -max_total_time="$seconds" -artifact_prefix="$work/" -print_final_stats=1 \
  "$work" "$corpus" 2>"$work/log" || status=$?
took=$(echo "$start $(date +%s.%N)" | awk '{printf "%.1f", $2 - $1}')
execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$work/log" | grep -oE '[0-9]+$' | tail -n 1 || true)
seeds=$(find "$corpus" -type f | wc -l)
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/log"
  for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$f" ] && cp "$f" "$corpus/" && echo "kept $(basename "$f") in $corpus"
  done
  line="$name: FAILED after ${execs:-?} executions in ${took}s"
else
  line="$name: ${execs:-?} executions in ${took}s over $seeds seeds"
fi
echo "$line"
if [ -n "${QD_FUZZ_REPORT:-}" ]; then echo "$line" >> "$QD_FUZZ_REPORT"; fi
exit "$status"
