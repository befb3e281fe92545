#!/usr/bin/env bash
# What scripts/release leaves in its folder: the three files named for one
# version, checksums that hold, DLLs without debug information.
#   release_check.sh DIST_DIR
set -uo pipefail
dist="$1"
failures=0
check() {  # check NAME CONDITION-COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
deb="$(ls "$dist"/velmora_*_amd64.deb 2>/dev/null | head -n 1)"
version="$(basename "${deb:-none}" | sed -n 's/^velmora_\(.*\)_amd64\.deb$/\1/p')"
check "release: a .deb named for its version ($version)" test -n "$version" -a "$(dpkg-deb -f "${deb:-/none}" Version 2>/dev/null)" = "$version"
check "release: the .msi and the .zip of the same version" test -f "$dist/velmora-$version-windows-x64.msi" -a -f "$dist/velmora-$version-windows-x64.zip"
check "release: SHA256SUMS holds for all three" bash -c "cd '$dist' && test \$(wc -l <SHA256SUMS) -eq 3 && sha256sum --quiet -c SHA256SUMS"
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$dist/velmora-$version-windows-x64.zip" -d "$unpacked" 2>/dev/null
with_debug="$(find "$unpacked" -name '*.dll' -exec sh -c 'x86_64-w64-mingw32-objdump -h "$1" | grep -q "\.debug_info" && echo "$1"' _ {} \; | head -n 3)"
check "release: the DLLs carry no debug information${with_debug:+ ($with_debug)}" test -z "$with_debug" -a -f "$unpacked/Velmora/Qt6Core.dll"
check "release: the .zip carries the licences" test -f "$unpacked/Velmora/LICENSE" -a -f "$unpacked/Velmora/licenses/qt6-base.copyright"
echo "release: $(du -k "$dist/velmora-$version-windows-x64.msi" 2>/dev/null | cut -f1) KiB .msi"
exit $((failures > 0))
