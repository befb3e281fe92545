#!/usr/bin/env bash
# Installs the Debian package of a build folder on this machine (dpkg -i),
# runs the installed velmora-cli as root on the simulated line, and removes
# the package again (apt-get remove): the settings file and the history tree
# go to the per-user folder, nothing is written into /usr/bin, and the
# removal leaves nothing of the package behind.
#   install_test.sh BUILD_DIR
# Exits 77 (skipped) where it cannot install: not root, no dpkg, or a
# velmora package installed already (which it would replace).
set -euo pipefail
build="$1"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing needs root"
command -v dpkg >/dev/null || skip "no dpkg"

# One install at a time on this machine, whichever build folder runs it.
exec 9>/run/lock/velmora-install-test.lock
flock -w 600 9 || fail "another install test holds the lock"
if dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q 'ok installed'; then
  skip "a velmora package is installed already"
fi

work="$(mktemp -d)"
installed=0
# What a faulty program would leave in /usr/bin is removed again, unless it
# was there before the test.
strays=()
for stray in /usr/bin/velmora.ini /usr/bin/HistoryDaily; do [ -e "$stray" ] || strays+=("$stray"); done
cleanup() {
  if [ "$installed" -eq 1 ]; then dpkg -r velmora >/dev/null 2>&1 || true; fi
  rm -rf "${strays[@]}" "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
}
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"

# What of the station's could be in /usr/bin (other packages may come and
# go meanwhile, so only these names are compared).
ours() { ls -A /usr/bin | grep -E 'velmora|HistoryDaily|\.ini$' | sort || true; }
before="$(ours)"
dpkg -i "${debs[0]}" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2
  installed=1
  fail "dpkg could not install the package"
}
installed=1
[ -x /usr/bin/velmora-cli ] || fail "no /usr/bin/velmora-cli after the install"

# Root, from another folder, with a home of the test's own.
mkdir -p "$work/root-home" "$work/cwd"
out="$(cd "$work/cwd" && env -u XDG_CONFIG_HOME HOME="$work/root-home" \
  /usr/bin/velmora-cli --port sim click:btnReadMeter wait:500 show:lblStatus 2>"$work/cli.err")" || {
  cat "$work/cli.err" >&2
  fail "the installed velmora-cli exited with an error"
}
echo "$out"
grep -qx 'lblStatus=读表成功' <<<"$out" || fail "the read did not succeed: $out"
echo "settings: $(cat "$work/cli.err")"
for stray in /usr/bin/velmora.ini /usr/bin/HistoryDaily; do
  [ ! -e "$stray" ] || fail "the installed program wrote $stray"
done
grep -q 'system folder /usr/bin' "$work/cli.err" || fail "the runner did not say where the settings went"
[ -f "$work/root-home/.config/velmora/velmora.ini" ] || fail "no settings file in the per-user folder"
[ -d "$work/root-home/.config/velmora/HistoryDaily" ] || fail "no history folder in the per-user folder"
after_run="$(ours | grep -vx -e velmora -e velmora-cli -e velmora-sim || true)"
[ "$after_run" = "$before" ] || fail "the installed program left in /usr/bin: $after_run"
[ -z "$(ls -A /usr/bin | grep '^\.velmora-probe' || true)" ] || fail "a probe file was left in /usr/bin"

apt-get remove -y -q velmora >"$work/remove.log" 2>&1 || {
  cat "$work/remove.log" >&2
  fail "apt-get remove failed"
}
installed=0
[ "$(ours)" = "$before" ] || fail "the removal left in /usr/bin: $(ours)"
[ ! -e /usr/share/doc/velmora ] || fail "the removal left /usr/share/doc/velmora"
echo "ok"
