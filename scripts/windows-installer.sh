#!/usr/bin/env bash
# Builds the station for Windows here: the Qt kit (once; cached outside the
# clone), the three programs with it, and from them the .msi and the .zip in
# build/windows-app. Prints the two files' paths.
source "$(dirname "$0")/common.sh"
ensure_packages "${KIT_PACKAGES[@]}" "${WINDOWS_APP_PACKAGES[@]}"
kit="$("$ROOT/scripts/windows-kit.sh" qt | tail -n 1)"
launchers=()
if command -v ccache >/dev/null; then
  launchers=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
"$kit/bin/qt-cmake" -S "$ROOT" -B "$ROOT/build/windows-app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_UI=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_SANITIZE=OFF "${launchers[@]}" >/dev/null
cmake --build "$ROOT/build/windows-app" --target velmora_windows_packages | tail -n 2
