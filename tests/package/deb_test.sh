#!/usr/bin/env bash
# Builds the Debian package of a build folder, checks what it installs and
# what it depends on and that lintian finds nothing to say, unpacks it into
# a temporary root (dpkg -x) and runs the unpacked velmora-cli on the
# simulated line: one meter read.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
}
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb="${debs[0]}"
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins libstdc++6; do
  grep -qxF "$lib" <<<"$names" || fail "no dependency on $lib"
done

# The build's version, and the licence in the machine-readable copyright file.
version="$(dpkg-deb -f "$deb" Version)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] || fail "package version $version"
[[ "$(basename "$deb")" == *"_${version}_"* ]] || fail "the file name $(basename "$deb") lacks the version $version"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for path in ./usr/bin/velmora ./usr/bin/velmora-cli ./usr/bin/velmora-sim \
            ./usr/share/applications/velmora.desktop ./usr/share/icons/hicolor/scalable/apps/velmora.svg \
            ./usr/share/doc/velmora/README.md ./usr/share/doc/velmora/sim/README.md \
            ./usr/share/doc/velmora/copyright ./usr/share/doc/velmora/NOTICE ./usr/share/doc/velmora/changelog.gz \
            ./usr/share/man/man1/velmora.1.gz ./usr/share/man/man1/velmora-cli.1.gz \
            ./usr/share/man/man1/velmora-sim.1.gz; do
  grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
done

# Errors and warnings alike (root is told not to run lintian: not our finding).
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || {
    grep -v '^running with root privileges' "$work/lintian.log" >&2
    fail "lintian reports the package"
  }
else
  echo "lintian is not installed: the package is not linted"
fi

dpkg -x "$deb" "$work/root"
copyright="$work/root/usr/share/doc/velmora/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable form"
sed -n '/^Files: \*$/,/^$/p' "$copyright" | grep -qx 'License: Apache-2.0' || fail "the copyright file names no Apache-2.0 licence"
[ "$("$work/root/usr/bin/velmora-cli" --version)" = "velmora-cli $version" ] ||
  fail "velmora-cli --version does not say the package's version $version"
desktop="$work/root/usr/share/applications/velmora.desktop"
grep -qx 'Exec=velmora' "$desktop" || fail "the desktop entry does not start velmora"
grep -qx 'Icon=velmora' "$desktop" || fail "the desktop entry names another icon"
grep -qx 'Exec=velmora --sim --port sim' "$desktop" || fail "the desktop entry has no action on the simulated line"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
doc="$work/root/usr/share/doc/velmora"
for guide in docs/operator-guide.md docs/developer-guide.md; do
  [ -f "$doc/$guide" ] || fail "the package lacks $guide, which the README links"
done
for img in $(grep -o 'docs/[^)]*\.png' "$doc/README.md" | sort -u) \
           $(grep -oh '([a-z_A-Z0-9]*\.png)' "$doc"/docs/*.md | tr -d '()' | sed 's|^|docs/|' | sort -u); do
  [ -f "$doc/$img" ] || fail "the README or a guide shows $img, which the package lacks"
done

# The unpacked runner, not the build's: a read of the simulated meter.
out="$("$work/root/usr/bin/velmora-cli" --port sim --home "$work/home" \
  click:btnReadMeter wait:500 show:lblStatus show:lblValue 2>"$work/cli.err")" || {
  cat "$work/cli.err" >&2
  fail "velmora-cli exited with $?"
}
echo "$out"
grep -qx 'lblStatus=读表成功' <<<"$out" || fail "the read did not succeed"
grep -Eq '^lblValue=.+' <<<"$out" || fail "no reading shown"
[ -f "$work/home/velmora.ini" ] || fail "no settings file in the --home folder"
"$work/root/usr/bin/velmora-sim" --help >/dev/null || fail "velmora-sim does not start"
# The manual pages come from the programs' help.
for program in velmora velmora-cli velmora-sim; do
  zcat "$work/root/usr/share/man/man1/$program.1.gz" | grep -q 'usage:' ||
    fail "the manual page of $program does not hold its help"
done
for program in velmora velmora-cli; do
  page="$(zcat "$work/root/usr/share/man/man1/$program.1.gz")"
  # roff writes each hyphen of an option as \-.
  grep -qF -- '\-\-record' <<<"$page" || fail "the manual page of $program does not describe --record"
  grep -q 'velmora-record.sqlite' <<<"$page" || fail "the manual page of $program does not name the record file"
done

# Installed, the programs' folder cannot be written by the user: the
# settings go to the per-user folder. (Root writes anywhere, so root runs
# the program as nobody.)
chmod 0755 "$work"
chmod 0555 "$work/root/usr/bin"
mkdir -m 0777 "$work/user"
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
out="$("${as_user[@]}" env HOME="$work/user" XDG_CONFIG_HOME="$work/user/config" \
  "$work/root/usr/bin/velmora-cli" --port sim click:btnReadMeter wait:500 show:lblStatus 2>"$work/cli.err")" || {
  cat "$work/cli.err" >&2
  fail "velmora-cli without --home exited with an error"
}
grep -qx 'lblStatus=读表成功' <<<"$out" || fail "the read without --home did not succeed: $out"
[ -f "$work/user/config/velmora/velmora.ini" ] || fail "no settings file in the per-user folder"
[ ! -e "$work/root/usr/bin/velmora.ini" ] || fail "a settings file beside the installed program"
echo "settings: $(cat "$work/cli.err")"
echo "ok"
