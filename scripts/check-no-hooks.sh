#!/usr/bin/env bash
# check-no-hooks.sh PROGRAM...: fails when `strings` finds, in any of the
# given programs, a setting of the machine's fault, crash or kill hooks or
# an entry of the crash journal or the fault mode (platform/fault.h). The
# programs people get are built without them; only the test variants that
# the tests start (build/tests/) have them.
set -uo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM..." >&2
  exit 2
fi
marks=(QDPC_FAIL_AT_FILE_OP QDPC_FAIL_ERROR QDPC_KILL_AT_FILE_OP QDPC_STOP_AT_FILE_OP QDPC_CRASH_AT_FILE_OP
       simulate_crash fault_counts)
pattern=$(IFS='|'; echo "${marks[*]}")
status=0
for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "$program: no such program" >&2
    status=1
    continue
  fi
  found=$(strings -a "$program" | grep -oE "$pattern" | sort -u | tr '\n' ' ')
  if [ -n "$found" ]; then
    echo "$program: has the test hooks: $found"
    status=1
  fi
done
exit $status
