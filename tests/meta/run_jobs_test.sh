#!/usr/bin/env bash
# ./scripts/run builds with the jobs JOBS gives it, and with one per
# processor without JOBS. The script runs from a copy of scripts/ (so that
# its build folder and the program it starts are the copy's), with a cmake
# on PATH that records how many jobs each build was allowed and a velmora
# that only says it was started.
#   run_jobs_test.sh SOURCE_DIR
set -uo pipefail
root="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/stub" "$tree/build/station/bin"
cp "$root/scripts/run" "$root/scripts/common.sh" "$tree/scripts/"
# Every package counts as installed: nothing is installed here.
cat >"$tree/stub/dpkg-query" <<'EOF'
#!/bin/sh
printf 'install ok installed'
EOF
# A build's jobs: its --parallel/-j value, else CMAKE_BUILD_PARALLEL_LEVEL,
# else "default" (the build tool's own choice). A configure run makes the
# build folder as CMake would.
cat >"$tree/stub/cmake" <<'EOF'
#!/usr/bin/env bash
if [ "${1:-}" != --build ]; then
  while [ $# -gt 0 ]; do [ "$1" = -B ] && mkdir -p "$2" && : >"$2/build.ninja"; shift; done
  exit 0
fi
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-default}"
while [ $# -gt 0 ]; do
  case "$1" in
    --parallel | -j) [ -n "${2:-}" ] && [ "${2#-}" = "$2" ] && jobs="$2" ;;
    --parallel=* | -j?*) jobs="${1#--parallel=}"; jobs="${jobs#-j}" ;;
  esac
  shift
done
echo "$jobs" >>"$VELMORA_TEST_JOBS_LOG"
EOF
cat >"$tree/build/station/bin/velmora" <<'EOF'
#!/bin/sh
echo "velmora started"
EOF
chmod +x "$tree/stub/"* "$tree/build/station/bin/velmora"
export PATH="$tree/stub:$PATH" VELMORA_TEST_JOBS_LOG="$tree/jobs.log"
unset CMAKE_BUILD_PARALLEL_LEVEL JOBS

failures=0
# built_with WANT [VAR=VALUE...]: one run of the script, whose build had WANT jobs.
built_with() {
  local want="$1"
  shift
  : >"$VELMORA_TEST_JOBS_LOG"
  local out status=0
  out="$(env "$@" "$tree/scripts/run" 2>&1 </dev/null)" || status=$?
  local got
  got="$(tr '\n' ' ' <"$VELMORA_TEST_JOBS_LOG")"
  if [ "$status" -ne 0 ] || [ "$got" != "$want " ] || ! grep -q "velmora started" <<<"$out"; then
    echo "FAIL ${*:-without JOBS}: the build ran with jobs '${got% }', wanted $want (status $status)"
    head -n 10 <<<"$out" | sed 's/^/     | /'
    failures=$((failures + 1))
  else
    echo "ok   ${*:-without JOBS}: $want jobs"
  fi
}
# Two values that differ from the processor count, so a script that
# ignores JOBS cannot pass by chance.
processors="$(nproc)"
one=$((processors == 1 ? 2 : 1))
built_with "$one" JOBS="$one"
built_with "$((processors + 3))" JOBS="$((processors + 3))"
built_with "$processors"
# A new build folder: configured, then built with JOBS as well.
rm -rf "$tree/build/station/build.ninja"
built_with "$one" JOBS="$one"
[ "$failures" -eq 0 ]
