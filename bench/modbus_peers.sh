#!/usr/bin/env bash
# One run, side by side on the same velmora-sim Modbus slave (9600 baud,
# 8N2, on a pty): velmora-cli per read with the settle time and on the
# faster line (a run of N + 1 reads less a run of one, over N), a libmodbus
# master (bench/modbus_libmodbus_read.c) and mbpoll (one read per process).
#   bench/modbus_peers.sh [BUILD_DIR] [N]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
N="${2:-50}"
WORK="$(mktemp -d)"
"$BUILD/bin/velmora-sim" --baud 9600 --meter modbus:1 > "$WORK/sim.out" 2>&1 &
SIM=$!
trap 'kill -TERM "$SIM" 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do grep -q '^port: ' "$WORK/sim.out" && break; sleep 0.1; done
PORT="$(sed -n 's/^port: //p' "$WORK/sim.out")"
run() {
  local n=$1 fast=$2 steps=()
  for _ in $(seq "$n"); do steps+=(click:btnReadMODBUS); done
  local t0; t0=$(date +%s%N)
  "$BUILD/bin/velmora-cli" --port "$PORT" --home "$WORK/h$n$fast" rgpBaud=3 tab:tsMODBUS ckFastLine="$fast" "${steps[@]}" >/dev/null
  echo $(( ($(date +%s%N) - t0) / 1000 ))
}
for fast in 0 1; do
  a=$(run 1 "$fast"); b=$(run $((N + 1)) "$fast")
  awk -v a="$a" -v b="$b" -v n="$N" -v f="$fast" 'BEGIN { printf "velmora-cli, faster line %s: %.1f ms per read\n", f ? "on" : "off", (b - a) / n / 1000 }'
done
gcc -O2 "$ROOT/bench/modbus_libmodbus_read.c" -o "$WORK/lm" $(pkg-config --cflags --libs libmodbus)
"$WORK/lm" "$PORT" "$N"
t0=$(date +%s%N)
for _ in $(seq 20); do mbpoll -m rtu -b 9600 -P none -s 2 -a 1 -r 0 -0 -c 2 -1 -o 0.5 "$PORT" >/dev/null; done
awk -v t="$(( $(date +%s%N) - t0 ))" 'BEGIN { printf "mbpoll, one read per process: %.1f ms\n", t / 20 / 1e6 }'
echo "floor: 17 characters at 11 bits and 9600 baud 19.5 ms + the slave's 10 ms + the station's 3 ms turnaround = 32.5 ms"
