#!/usr/bin/env bash
# Prints the folder of an SQLite amalgamation (sqlite3.c, sqlite3.h) made
# from Debian's source package, for builds without a system SQLite (the
# Windows build): cmake -DVELMORA_SQLITE_AMALGAMATION="$(scripts/sqlite-amalgamation.sh)".
# Kept in the kit cache outside the clone, so a second run only prints it.
# Needs a deb-src entry, dpkg-dev (apt-get source) and tcl (make sqlite3.c).
set -euo pipefail

cache="${VELMORA_KIT_CACHE:-/var/cache/velmora}"
version=$(dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null || apt-cache policy sqlite3 | awk '/Candidate/ {print $2}')
upstream="${version%%-*}"
out="$cache/sqlite-amalgamation-$upstream"
if [ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ]; then
  echo "$out"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-sqlite-XXXXXX")
trap 'rm -rf "$work"' EXIT
(
  cd "$work"
  apt-get source "sqlite3=$version" >&2 || apt-get source sqlite3 >&2
  tree=$(find . -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  mkdir -p "$tree/bld"
  cd "$tree/bld"
  ../configure --disable-tcl >&2
  make sqlite3.c >&2
)
mkdir -p "$out.part"
cp "$work"/sqlite3-*/bld/sqlite3.c "$work"/sqlite3-*/bld/sqlite3.h "$out.part/"
rm -rf "$out"
mv "$out.part" "$out"
echo "$out"
