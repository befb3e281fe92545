#!/usr/bin/env bash
# Every ctest name of a build folder is stable and short: no printed
# parameter value (a struct prints as its bytes, pointers among them, which
# change from build to build), no bare case number where a name generator
# belongs, and short enough to be typed after ctest -R.
#   test_names.sh BUILD_DIR
set -euo pipefail
build="$1"
names="$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
[ -n "$names" ] || { echo "FAIL: ctest lists no tests in $build" >&2; exit 1; }
bad="$(grep -E '#|GetParam|byte object|/[0-9]+$|^.{161,}$' <<<"$names" || true)"
if [ -n "$bad" ]; then
  echo "FAIL: test names without a name generator or with a printed value:" >&2
  cut -c1-200 <<<"$bad" >&2
  exit 1
fi
echo "$(wc -l <<<"$names") test names checked"
