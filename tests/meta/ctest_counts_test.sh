#!/usr/bin/env bash
# The test command's summary counts a skipped test as skipped, never as
# passed, a log without ctest's summary line as one failure, and a failed
# stage that counted no failure of its own as one.
# Run under the test command's own options: a pipeline that finds nothing
# must not end the stage.
set -euo pipefail
root="$1"
source "$root/scripts/ctest-counts.sh"
fixtures="$root/tests/meta/fixtures"
status=0
counts="$(mktemp)"
expect() {
  local got
  # Called as the test command calls it, outside a command substitution,
  # where set -e ends the shell at a failing pipeline.
  ctest_log_counts "$1" >"$counts"
  got="$(cat "$counts")"
  if [ "$got" != "$2" ]; then
    echo "FAIL $(basename "$1"): counted \"$got\", expected \"$2\" (passed failed skipped)"
    status=1
  else
    echo "ok   $(basename "$1"): $got"
  fi
}
expect "$fixtures/ctest-skipped-and-repeated.log" "2 1 2"
expect "$fixtures/ctest-all-passed.log" "3 0 0"
empty="$(mktemp)"
trap 'rm -f "$empty" "$counts"' EXIT
echo "No tests were found!!!" >"$empty"
expect "$empty" "0 1 0"

# A stage's counts after it ended: a failed stage whose checks counted no
# failure (the Windows station's script stopped at its install, after the
# release checks had passed) counts one.
stage() {  # stage STATUS "COUNTS LINES" EXPECTED_FAILED
  printf '%b' "$2" >"$counts"
  stage_end_counts "$1" "$counts"
  local failed
  failed="$(awk '{f += $2} END {print f + 0}' "$counts")"
  if [ "$failed" != "$3" ]; then
    echo "FAIL a stage ending with $1 after \"$2\": $failed failed, expected $3"
    status=1
  else
    echo "ok   a stage ending with $1 after \"$2\": $failed failed"
  fi
}
stage 1 "5 0\n" 1
stage 1 "" 1
stage 1 "3 2 0\n" 2
stage 0 "5 0\n" 0
exit "$status"
