#!/usr/bin/env bash
# The three programs' --version and the window's --help, started as an
# operator or a package script would: no display, no Qt platform chosen.
set -uo pipefail
window="$1" cli="$2" sim="$3"
status=0
fail() { echo "FAIL $*"; status=1; }

version_of() {
  local program="$1" out
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)" ||
    { fail "$(basename "$program") --version exited $?: $out"; return; }
  local name
  name="$(basename "$program")"
  [[ "$out" =~ ^$name\ ([0-9]+\.[0-9]+\.[0-9]+(\+g[0-9a-f]+)?(\.dirty)?)$ ]] ||
    { fail "$name --version printed \"$out\""; return; }
  echo "${BASH_REMATCH[1]}"
}
versions="$(for p in "$window" "$cli" "$sim"; do version_of "$p"; done)"
grep -q '^FAIL' <<<"$versions" && { echo "$versions"; status=1; }
[ "$(sort -u <<<"$versions" | wc -l)" -eq 1 ] || fail "the programs disagree on their version: $versions"

help="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --help 2>&1)" ||
  fail "velmora --help without a display exited $?: $help"
for option in --port --home --record --sim --version; do
  grep -qE "^  $option( |$)" <<<"$help" || fail "velmora --help does not describe $option: $help"
done
[ "$status" -eq 0 ] && echo "ok   $(head -n 1 <<<"$versions"): --version of all three, the window's --help without a display"
exit "$status"
