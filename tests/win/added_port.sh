#!/usr/bin/env bash
# Adds a serial port to the wine prefix, with a pty behind it, and runs the
# port-list test with the port present; removes it and runs the test again
# with the port absent. Restarts the wine server twice (so ctest runs this
# test alone) and leaves the prefix as it found it.
#   added_port.sh TEST_EXE PORT_NAME
set -euo pipefail
exe="$1"
port="$2"
source "$(dirname "$0")/wine_port.sh"

# The pty: its far end stays open for the test and keeps what arrives.
/usr/bin/python3 - "$work" <<'PY' &
import os, pty, select, sys, time, tty
work = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)
with open(work + "/pty.tmp", "w") as f:
    f.write(os.ttyname(slave))
os.rename(work + "/pty.tmp", work + "/pty")
deadline = time.time() + 100
with open(work + "/received", "wb") as out:
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            out.write(os.read(master, 4096))
            out.flush()
PY
holder=$!
for _ in $(seq 100); do [ -f "$work/pty" ] && break; sleep 0.05; done
pty_path="$(cat "$work/pty")"
echo "$port -> $pty_path"

wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$pty_path" /f >/dev/null
restart_wineserver
wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
VELMORA_ADDED_PORT="$port" VELMORA_PORT_STATE=present wine "$exe"

sleep 0.3
if ! grep -q "VELMORA" "$work/received"; then
  echo "the bytes written to $port did not reach the pty" >&2
  exit 1
fi
echo "the pty received: $(od -An -tx1 "$work/received" | tr -s ' ')"

wine reg delete 'HKLM\Software\Wine\Ports' /v "$port" /f >/dev/null
restart_wineserver
wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
VELMORA_ADDED_PORT="$port" VELMORA_PORT_STATE=absent wine "$exe" --gtest_filter=AddedPort.TheRefreshFollowsTheRegistry
