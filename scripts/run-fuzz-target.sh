#!/usr/bin/env bash
# run-fuzz-target.sh TARGET CORPUS SECONDS: runs a libFuzzer target over its
# seed corpus, then for SECONDS more; a crash fails and its input is kept as a seed.
set -euo pipefail
target=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
if ! "$target" -max_total_time="$seconds" -artifact_prefix="$work/" -print_final_stats=1 \
     "$work" "$corpus" 2>"$work/log"; then
  tail -n 40 "$work/log"
  for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$f" ] && cp "$f" "$corpus/" && echo "kept $(basename "$f") in $corpus"
  done
  exit 1
fi
grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/log" | tail -n 2 || true
echo "$(basename "$target"): ran ${seconds}s"
