#!/usr/bin/env bash
# Maps a wine COM port to a pty whose far end echoes what it receives and
# closes on "HANGUP", and runs the COM port's tests on it. Restarts the wine
# server twice (so ctest runs this test alone) and leaves the prefix as it
# found it.
#   com_port.sh TEST_EXE PORT_NAME
set -euo pipefail
exe="$1"
port="$2"
source "$(dirname "$0")/wine_port.sh"

/usr/bin/python3 - "$work" <<'PY' &
import os, pty, select, sys, time, tty
work = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)
with open(work + "/pty.tmp", "w") as f:
    f.write(os.ttyname(slave))
os.rename(work + "/pty.tmp", work + "/pty")
os.close(slave)
seen = b""
deadline = time.time() + 100
while time.time() < deadline:
    ready, _, _ = select.select([master], [], [], 0.2)
    if not ready:
        continue
    try:
        data = os.read(master, 4096)
    except OSError:
        continue  # no slave open yet
    seen = (seen + data)[-16:]
    if b"HANGUP" in seen:
        break
    os.write(master, data)
os.close(master)
PY
holder=$!
for _ in $(seq 100); do [ -f "$work/pty" ] && break; sleep 0.05; done
pty_path="$(cat "$work/pty")"
echo "$port -> $pty_path"

wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$pty_path" /f >/dev/null
restart_wineserver
VELMORA_PTY_PORT="$port" wine "$exe"
