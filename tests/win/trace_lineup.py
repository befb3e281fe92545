#!/usr/bin/env python3
# Lays the station's line trace and velmora-sim's trace of the same line side
# by side: frame for frame, what one side wrote the other heard, with the
# same page and bytes, and the simulator's outcome is its view of the
# station's (answered where the station counted it answered, silent where it
# timed out). Comment lines (the program and version heading a trace) and
# the simulator's other lines are skipped. Exits 1 and says where they part.
#   trace_lineup.py STATION_TRACE SIM_TRACE [AT_LEAST_FRAMES]
import re
import sys

LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (TX|RX) (\S+) ((?:[0-9A-F]{2} )*[0-9A-F]{2}) (\S+)$")
SIM_SAW = {"answered": "answered", "timeout": "silent"}


def frames(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("#"):
                continue
            m = LINE.match(line)
            if m:
                out.append(m.groups())
    return out


station, sim = frames(sys.argv[1]), frames(sys.argv[2])
at_least = int(sys.argv[3]) if len(sys.argv) > 3 else 1
if len(station) < at_least or len(station) != len(sim):
    print(f"     {len(station)} station frames, {len(sim)} simulator frames (at least {at_least})")
    sys.exit(1)
for i, (st, sm) in enumerate(zip(station, sim), 1):
    flipped = "RX" if sm[0] == "TX" else "TX"
    if (st[0], st[1], st[2]) != (flipped, sm[1], sm[2]) or SIM_SAW.get(st[3]) != sm[3]:
        print(f"     frame {i}: station {' '.join(st)} / simulator {' '.join(sm)}")
        sys.exit(1)
