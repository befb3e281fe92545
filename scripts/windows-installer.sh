#!/usr/bin/env bash
# Builds the station for Windows here: the Qt kit and SQLite's amalgamation
# (once; cached outside the clone), the three programs with them, and from them the .msi and the .zip in
# build/windows-app. Prints the two files' paths.
source "$(dirname "$0")/common.sh"
ensure_packages "${KIT_PACKAGES[@]}" "${WINDOWS_APP_PACKAGES[@]}"
kit="$("$ROOT/scripts/windows-kit.sh" qt | tail -n 1)"
# The production record's SQLite, compiled into the programs from an
# amalgamation of Debian's source package (cached beside the kit).
sqlite="$("$ROOT/scripts/windows-kit.sh" sqlite | tail -n 1)"
launchers=()
if command -v ccache >/dev/null; then
  launchers=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
"$kit/bin/qt-cmake" -S "$ROOT" -B "$ROOT/build/windows-app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_UI=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_SANITIZE=OFF \
  -DVELMORA_SQLITE_AMALGAMATION="$sqlite" "${launchers[@]}" >/dev/null
cmake --build "$ROOT/build/windows-app" --target velmora_windows_packages | tail -n 2
