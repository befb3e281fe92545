#!/usr/bin/env bash
# The test command's summary counts a skipped test as skipped, never as
# passed, and a log without ctest's summary line as one failure.
set -euo pipefail
root="$1"
source "$root/scripts/ctest-counts.sh"
fixtures="$root/tests/meta/fixtures"
status=0
expect() {
  local got
  got="$(ctest_log_counts "$1")"
  if [ "$got" != "$2" ]; then
    echo "FAIL $(basename "$1"): counted \"$got\", expected \"$2\" (passed failed skipped)"
    status=1
  else
    echo "ok   $(basename "$1"): $got"
  fi
}
expect "$fixtures/ctest-skipped-and-repeated.log" "2 1 2"
empty="$(mktemp)"
trap 'rm -f "$empty"' EXIT
echo "No tests were found!!!" >"$empty"
expect "$empty" "0 1 0"
exit "$status"
