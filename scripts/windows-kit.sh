#!/usr/bin/env bash
# Builds the Qt kit for Windows (Core, Gui, Widgets and the windows platform
# plugin, shared, release) from Debian's own source of the Qt this system
# ships, cross-compiled with mingw-w64, and installs it into a cache outside
# the clone keyed by the Qt version and the configure options; a second run
# finds it there and only prints its path. With "sqlite" it also builds
# SQLite's single-file amalgamation from Debian's source into the cache.
#
#   scripts/windows-kit.sh [qt|sqlite|all] [--print]
#
# Prints the kit's folder (or the amalgamation's) on its last line.
# VELMORA_CACHE moves the cache (default /var/cache/velmora);
# VELMORA_KIT_JOBS sets the build jobs (default: at most 6).
source "$(dirname "$0")/common.sh"

CACHE="${VELMORA_CACHE:-/var/cache/velmora}"
KIT_JOBS="${VELMORA_KIT_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
WHAT="${1:-qt}"
PRINT_ONLY=0
[ "${2:-}" = "--print" ] && PRINT_ONLY=1

QT_CONFIGURE_OPTIONS=(-xplatform win32-g++ -qt-host-path /usr -release -shared
  -nomake tests -nomake examples -no-opengl
  -no-feature-sql -no-feature-network -no-feature-dbus -no-feature-tabletevent -no-feature-accessibility
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre)

# The version of the host Qt: the kit is built from the same source, since
# its build uses the host's moc, rcc and uic.
host_qt_version() {
  dpkg-query -W -f='${Version}' qt6-base-dev | sed -e 's/^[0-9]*://' -e 's/[+-].*//'
}

# A deb-src entry for the suites of the system's deb entry, in a file of its
# own; the package lists are refreshed once when it is new.
ensure_source_entry() {
  local file=/etc/apt/sources.list.d/velmora-deb-src.sources
  [ -f "$file" ] && return 0
  local codename
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  as_root tee "$file" >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  as_root apt-get update -qq
}

# fetch_source PACKAGE DIR: unpacks Debian's source of PACKAGE under DIR
# (once) and prints the unpacked folder.
fetch_source() {
  local package="$1" dir="$2"
  mkdir -p "$dir"
  local found
  found="$(find "$dir" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)"
  if [ -z "$found" ]; then
    ensure_source_entry
    (cd "$dir" && apt-get source -qq "$package" >&2)
    found="$(find "$dir" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)"
  fi
  [ -n "$found" ] || { echo "no source of $package" >&2; return 1; }
  echo "$found"
}

kit_dir() {
  local key
  key="$(printf '%s\n' "${QT_CONFIGURE_OPTIONS[@]}" | cat - "$ROOT/cmake/mingw-w64-qt-kit.cmake" | sha256sum | cut -c1-12)"
  echo "$CACHE/qt-win-$(host_qt_version)-$key"
}

build_qt_kit() {
  local kit
  kit="$(kit_dir)"
  if [ -f "$kit/.complete" ]; then echo "$kit"; return 0; fi
  [ "$PRINT_ONLY" -eq 1 ] && { echo "$kit"; return 1; }
  ensure_packages "${KIT_PACKAGES[@]}"
  local source build started=$SECONDS
  source="$(fetch_source qt6-base "$CACHE/src")"
  build="$CACHE/build/$(basename "$kit")"
  rm -rf "$build" "$kit"
  mkdir -p "$build" "$kit/lib/cmake"
  # The kit keeps its own copy of the toolchain file: its qt-cmake loads it
  # again for every program built with the kit.
  cp "$ROOT/cmake/mingw-w64-qt-kit.cmake" "$kit/lib/cmake/velmora-mingw-w64.cmake"
  echo "Building Qt $(host_qt_version) for Windows into $kit ($KIT_JOBS jobs)" >&2
  (cd "$build" && "$source/configure" -prefix "$kit" "${QT_CONFIGURE_OPTIONS[@]}" -- \
    -G Ninja -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_TOOLCHAIN_FILE="$kit/lib/cmake/velmora-mingw-w64.cmake") >"$build/configure.log" 2>&1 \
    || { tail -n 40 "$build/configure.log" >&2; return 1; }
  cmake --build "$build" --parallel "$KIT_JOBS" >"$build/build.log" 2>&1 \
    || { grep -m 20 -B 2 -A 8 'error' "$build/build.log" >&2; return 1; }
  cmake --install "$build" >"$build/install.log" 2>&1 || { tail -n 20 "$build/install.log" >&2; return 1; }
  rm -rf "$build"
  touch "$kit/.complete"
  echo "Qt kit built in $((SECONDS - started)) s: $(du -sh "$kit" | cut -f1)" >&2
  echo "$kit"
}

# SQLite's amalgamation (sqlite3.c and sqlite3.h), made from Debian's source.
build_sqlite_amalgamation() {
  local version dir
  # apt-cache fails when no deb-src entry exists yet: the entry is made
  # here then, so that fault must not end the script under set -e.
  version="$(apt-cache showsrc sqlite3 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)" || version=""
  if [ -z "$version" ]; then
    ensure_source_entry
    version="$(apt-cache showsrc sqlite3 | sed -n 's/^Version: //p' | head -n 1)" || version=""
  fi
  [ -n "$version" ] || { echo "no source package of sqlite3 is known to apt" >&2; return 1; }
  dir="$CACHE/sqlite-amalgamation-${version%%-*}"
  if [ -f "$dir/sqlite3.c" ] && [ -f "$dir/sqlite3.h" ]; then echo "$dir"; return 0; fi
  [ "$PRINT_ONLY" -eq 1 ] && { echo "$dir"; return 1; }
  ensure_packages "${SQLITE_SOURCE_PACKAGES[@]}"
  local source build
  source="$(fetch_source sqlite3 "$CACHE/src")"
  build="$CACHE/build/sqlite-${version%%-*}"
  rm -rf "$build"
  mkdir -p "$build" "$dir"
  (cd "$build" && "$source/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) \
    || { tail -n 20 "$build"/*.log >&2; return 1; }
  cp "$build/sqlite3.c" "$build/sqlite3.h" "$dir/"
  rm -rf "$build"
  echo "$dir"
}

case "$WHAT" in
  qt) build_qt_kit ;;
  sqlite) build_sqlite_amalgamation ;;
  all) build_sqlite_amalgamation && build_qt_kit ;;
  *) echo "usage: $0 [qt|sqlite|all] [--print]" >&2; exit 2 ;;
esac
