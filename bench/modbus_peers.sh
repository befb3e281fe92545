#!/usr/bin/env bash
# One run, side by side on the same velmora-sim Modbus slave (9600 baud,
# 8N2, on a pty): velmora-cli per read (a run of N + 1 reads less a run of
# one, over N) with the settle time and on the faster line, each with the
# port reopened for every exchange ("每次通讯开关一次串口", checked in a new
# station) and on the faster line with the port held open, as the peers hold
# theirs; a libmodbus master (bench/modbus_libmodbus_read.c), which sends its
# next request as soon as it has the answer, a pymodbus master
# (bench/modbus_pymodbus_read.py), which keeps Modbus RTU's 3.5 characters of
# silence before it as the station does, and mbpoll (one read per process).
# Each figure is given against libmodbus's and pymodbus's.
#   bench/modbus_peers.sh [BUILD_DIR] [N]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
N="${2:-100}"
WORK="$(mktemp -d)"
"$BUILD/bin/velmora-sim" --baud 9600 --meter modbus:1 > "$WORK/sim.out" 2>&1 &
SIM=$!
trap 'kill -TERM "$SIM" 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do grep -q '^port: ' "$WORK/sim.out" && break; sleep 0.1; done
PORT="$(sed -n 's/^port: //p' "$WORK/sim.out")"
gcc -O2 "$ROOT/bench/modbus_libmodbus_read.c" -o "$WORK/lm" $(pkg-config --cflags --libs libmodbus)
LM="$("$WORK/lm" "$PORT" "$N" | awk '{ print $4 }')"
PM="$(/usr/bin/python3 "$ROOT/bench/modbus_pymodbus_read.py" "$PORT" "$N" | awk '{ print $4 }')"
# run COUNT FAST REOPEN: the microseconds the runner took; every read answered.
run() {
  local n=$1 fast=$2 reopen=$3 steps=()
  for _ in $(seq "$n"); do steps+=(click:btnReadMODBUS); done
  local home="$WORK/h$n$fast$reopen" t0 t1
  t0=$(date +%s%N)
  "$BUILD/bin/velmora-cli" --port "$PORT" --home "$home" --yes rgpBaud=3 tab:tsMODBUS ckFastLine="$fast" setTurnaround=3 \
    ckOpenCloseCommportWhenRead="$reopen" ckLogOKMeterRead=1 "${steps[@]}" show:Memo3 > "$WORK/cli.out"
  t1=$(date +%s%N)
  local ok
  ok=$(grep -o '读表成功' "$WORK/cli.out" | wc -l)
  [ "$ok" -eq "$n" ] || { echo "only $ok of $n reads answered" >&2; exit 1; }
  echo $(( (t1 - t0) / 1000 ))
}
line() { awk -v t="$2" -v lm="$LM" -v pm="$PM" -v w="$1" 'BEGIN { printf "%-52s %5.1f ms per read  %.2f of libmodbus  %.2f of pymodbus\n", w, t, t / lm, t / pm }'; }
for way in "0 1 settle time, port reopened" "1 1 faster line, port reopened" "1 0 faster line, port held open"; do
  read -r fast reopen what <<< "$way"
  a=$(run 1 "$fast" "$reopen"); b=$(run $((N + 1)) "$fast" "$reopen")
  line "velmora-cli, $what" "$(awk -v a="$a" -v b="$b" -v n="$N" 'BEGIN { print (b - a) / n / 1000 }')"
done
line "libmodbus" "$LM"
line "pymodbus" "$PM"
t0=$(date +%s%N)
for _ in $(seq 20); do mbpoll -m rtu -b 9600 -P none -s 2 -a 1 -r 0 -0 -c 2 -1 -o 0.5 "$PORT" >/dev/null; done
line "mbpoll, one read per process" "$(awk -v t="$(( $(date +%s%N) - t0 ))" 'BEGIN { print t / 20 / 1e6 }')"
echo "floor: 17 characters at 11 bits and 9600 baud 19.5 ms + the slave's 10 ms = 29.5 ms; + the station's turnaround, its 3 ms raised to the 3.5 characters (4.0 ms) that end a Modbus frame, 5 ms in whole ms = 34.5 ms"
