#!/usr/bin/env bash
# A 645 read (9010) at 2400 baud through velmora-cli against velmora-sim's
# 645 meter on a pty, against the floor the line sets. Per read: the time of
# a run with N + 1 reads minus that of a run with one, divided by N, so that
# the runner's start-up and shut-down drop out.
#
#   bench/dlt645_cli_read.sh [BUILD_DIR] [N]
#
# Floor: the request FE FE FE + 14 bytes, the meter's 10 ms turnaround and
# its 18-byte answer at 11 bit times (8N2) at 2400 baud = 77.9 + 10 + 82.5
# = 170.4 ms. The station's 50 ms settle time runs while the request is
# still on the line.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
N="${2:-40}"
WORK="$(mktemp -d)"
trap 'kill -TERM "$SIM" 2>/dev/null || true; rm -rf "$WORK"' EXIT

"$BUILD/bin/velmora-sim" --baud 2400 --quiet --meter 645:000000000001,reading=204851.36 > "$WORK/sim.out" 2>&1 &
SIM=$!
for _ in $(seq 100); do grep -q '^port: ' "$WORK/sim.out" && break; sleep 0.1; done
PORT="$(sed -n 's/^port: //p' "$WORK/sim.out")"

# run COUNT: prints the microseconds the runner took and checks every read succeeded.
run() {
  local steps=()
  for _ in $(seq "$1"); do steps+=(click:btnDb); done
  local t0 t1
  t0=$(date +%s%N)
  QT_QPA_PLATFORM=offscreen "$BUILD/bin/velmora-cli" --port "$PORT" --home "$WORK/home" --yes tab:ts645 \
    edtDz=000000000001 "${steps[@]}" show:@Dlt645Counts > "$WORK/cli.out"
  t1=$(date +%s%N)
  grep -q "^@Dlt645Counts=$1/$1\$" "$WORK/cli.out" || { echo "not every read answered: $(cat "$WORK/cli.out")" >&2; exit 1; }
  echo $(( (t1 - t0) / 1000 ))
}

for round in 1 2 3; do
  one=$(run 1)
  many=$(run $((N + 1)))
  awk -v a="$one" -v b="$many" -v n="$N" -v r="$round" \
    'BEGIN { printf "round %d: %.1f ms per read (line floor 170.4 ms)\n", r, (b - a) / n / 1000 }'
done
