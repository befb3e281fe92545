# ctest_log_counts LOG: prints "passed failed skipped" for one ctest run's
# output. ctest counts a skipped test among the passed ones in its summary
# line and lists it again under "The following tests did not run:" with
# "(Skipped)"; a test started again (--repeat) is listed once. A log without
# the summary line (no tests found, ctest killed) is one failed test.
ctest_log_counts() {
  local log="$1" summary
  summary="$({ grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" || true; } | tail -n 1)"
  if [ -z "$summary" ]; then
    echo "0 1 0"
    return
  fi
  local failed total skipped
  failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")"
  total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")"
  # grep finds no line when nothing was skipped: that is not a failure.
  skipped="$({ sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -E '\(Skipped\)$' || true; } |
    sort -u | wc -l)"
  echo "$((total - failed - skipped)) $failed $skipped"
}

# stage_end_counts STATUS COUNTS: a stage that failed (STATUS not 0) but
# whose checks counted no failure (a script that stopped before its checks
# ran, after other checks had passed) adds one failed test to its COUNTS
# file, so that the run fails with it.
stage_end_counts() {
  local status="$1" counts="$2" failed
  [ "$status" -ne 0 ] || return 0
  failed="$(awk '{f += $2} END {print f + 0}' "$counts" 2>/dev/null || echo 0)"
  [ "$failed" -gt 0 ] || echo "0 1" >>"$counts"
}
