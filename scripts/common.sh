# Shared by scripts/run and scripts/test: install missing Debian packages,
# configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "Installing packages needs root, and this system has no sudo. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${MISSING_PACKAGES[*]:-}" >&2
    echo "then run this command again (or install sudo and add yourself to the group sudo)." >&2
    return 1
  fi
}

# Installs the named packages that are not installed yet; refreshes the
# package lists only when something is missing, so a second run is quick.
ensure_packages() {
  local missing=()
  MISSING_PACKAGES=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    MISSING_PACKAGES=("${missing[@]}")
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# libsqlite3-dev: the production record; libpq-dev: its outbox to a plant's server;
# libtomlplusplus-dev: the test plans (header-only, also for the Windows build).
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev libgl-dev fonts-wqy-microhei
  libsqlite3-dev libpq-dev libtomlplusplus-dev)
# dpkg-dev, help2man, lintian and desktop-file-utils make and check the
# Debian package and its manual pages; postgresql serves the record's plant test.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev dpkg-dev
  help2man lintian desktop-file-utils imagemagick python3-pymodbus python3-serial python3-serial-asyncio postgresql
  libmodbus-dev mbpoll)
# The Windows build of the core and its tests under wine; GoogleTest is
# built for Windows from Debian's sources; python3 holds the pty behind the
# serial port the registry test adds to wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 wine googletest python3)
# The Qt kit for Windows, built from Debian's source of the host's Qt
# (scripts/windows-kit.sh): apt-get source needs dpkg-dev, Qt's build the
# host's moc, rcc and uic and perl.
KIT_PACKAGES=(dpkg-dev g++-mingw-w64-x86-64-posix cmake ninja-build perl xz-utils qt6-base-dev qt6-base-dev-tools)
# The Windows programs' installer and its trial under wine: wixl builds the
# .msi, zip the .zip; Xvfb, xdotool and ImageMagick start the installed
# window, page through it and take its pictures; gcc builds the library that
# records the line settings wine asks of a pty; strings (binutils) reads the
# Start-menu shortcut; python3 joins two ptys for velmora-sim.exe's COM port.
WINDOWS_APP_PACKAGES=(wixl msitools zip unzip xvfb xauth xdotool imagemagick gcc binutils wine64 wine python3)
# SQLite's amalgamation from Debian's source: its build runs tclsh.
SQLITE_SOURCE_PACKAGES=(dpkg-dev tcl gcc make)

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir"
}
