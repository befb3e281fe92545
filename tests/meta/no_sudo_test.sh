#!/usr/bin/env bash
# The set-up scripts on a Debian without sudo, run by a user who is not
# root: a missing package ends with what to run as root, not with
# "sudo: command not found". Skipped (77) unless root can become nobody.
set -uo pipefail
root="$1"
[ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null || { echo "SKIPPED: needs root and runuser"; exit 77; }
bin="$(mktemp -d)"
chmod 755 "$bin"
trap 'rm -rf "$bin"' EXIT
# A PATH with what the scripts call, but no sudo.
for tool in bash dpkg-query grep id dirname cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
out="$(runuser -u nobody -- env -i PATH="$bin" bash -c "source '$root/scripts/common.sh'; ensure_packages velmora-no-such-package" 2>&1)"
status=$?
if [ "$status" -eq 0 ]; then echo "FAIL: ensure_packages succeeded without root: $out"; exit 1; fi
grep -q "apt-get install -y --no-install-recommends velmora-no-such-package" <<<"$out" ||
  { echo "FAIL: no hint what to run as root: $out"; exit 1; }
if grep -q "command not found" <<<"$out"; then echo "FAIL: $out"; exit 1; fi
echo "ok   without sudo: $(head -n 1 <<<"$out")"
