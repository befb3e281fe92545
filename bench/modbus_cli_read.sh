#!/usr/bin/env bash
# A Modbus read at 9600 baud through velmora-cli against the third-party
# slave (pymodbus, paced at 9600 baud by tests/modbus/pymodbus_slave.py),
# against the floor the line sets. Per read: the time of a run with N + 1
# reads minus that of a run with one, divided by N, so that the runner's
# start-up and shut-down drop out.
#
#   bench/modbus_cli_read.sh [BUILD_DIR] [N]
#
# Floor: request 8 + answer 9 characters at 11 bit times (8N2) at 9600 baud
# = 19.5 ms on the line; the station's send waits its 50 ms settle time
# after every write, within which this answer arrives.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
N="${2:-100}"
WORK="$(mktemp -d)"
trap 'kill -TERM "$SLAVE" 2>/dev/null || true; rm -rf "$WORK"' EXIT

/usr/bin/python3 "$ROOT/tests/modbus/pymodbus_slave.py" --unit 1 --hr 0000=0000,0001=5004 --baud 9600 \
  > "$WORK/slave.out" 2>/dev/null &
SLAVE=$!
for _ in $(seq 100); do grep -q '^port: ' "$WORK/slave.out" && break; sleep 0.1; done
PORT="$(sed -n 's/^port: //p' "$WORK/slave.out")"

# run COUNT: prints the microseconds the runner took and checks every read succeeded.
run() {
  local steps=()
  for _ in $(seq "$1"); do steps+=(click:btnReadMODBUS); done
  local t0 t1
  t0=$(date +%s%N)
  "$BUILD/bin/velmora-cli" --port "$PORT" --home "$WORK/home" --yes rgpBaud=3 tab:tsMODBUS ckLogOKMeterRead=1 \
    "${steps[@]}" show:Memo3 > "$WORK/cli.out"
  t1=$(date +%s%N)
  local ok
  ok=$(grep -o '读表成功' "$WORK/cli.out" | wc -l)
  [ "$ok" -eq "$1" ] || { echo "only $ok of $1 reads answered" >&2; exit 1; }
  echo $(( (t1 - t0) / 1000 ))
}

for round in 1 2 3; do
  one=$(run 1)
  many=$(run $((N + 1)))
  awk -v a="$one" -v b="$many" -v n="$N" -v r="$round" \
    'BEGIN { printf "round %d: %.1f ms per read (line floor 19.5 ms, station floor 50 ms settle)\n", r, (b - a) / n / 1000 }'
done
