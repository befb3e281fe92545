# Sourced by the scripts that put a wine COM port on a pty: what they share.
# Expects $port (the COM port's name) and $WINEPREFIX; sets $work (a
# temporary folder) and $holder (the pty's holder process, set by the
# caller once started). The port is removed again at exit.
: "${WINEPREFIX:?the wine prefix of the test stage}"

work="$(mktemp -d)"
holder=""
# The services that wine starts (the port map among them) keep the standard
# handles of the process that started them: wineboot starts them with none,
# so that nothing holds ctest's output pipe open.
restart_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  if wine reg query 'HKLM\Software\Wine\Ports' /v "$port" >/dev/null 2>&1; then
    wine reg delete 'HKLM\Software\Wine\Ports' /v "$port" /f >/dev/null 2>&1 || true
    restart_wineserver
  fi
  rm -rf "$work"
}
trap cleanup EXIT
