#!/usr/bin/env python3
# Two ptys joined back to back, as a null-modem cable joins two serial ports:
# what one end's opener writes, the other end's opener reads. Writes the two
# end names, blank-separated, into FILE once ready and runs until killed (or
# for at most five minutes).
#   pty_pair.py FILE
import os
import pty
import select
import sys
import time
import tty

ready_file = sys.argv[1]
masters, ends = [], []
for _ in range(2):
    master, slave = pty.openpty()
    tty.setraw(slave)
    masters.append(master)
    # Kept open, so that a master never reads as hung up while its end has
    # no opener (between the programs' runs): bytes wait there instead.
    ends.append(slave)
with open(ready_file + ".tmp", "w") as f:
    f.write(" ".join(os.ttyname(s) for s in ends) + "\n")
os.rename(ready_file + ".tmp", ready_file)

deadline = time.time() + 300
while time.time() < deadline:
    readable, _, _ = select.select(masters, [], [], 0.2)
    for master in readable:
        data = os.read(master, 4096)
        other = masters[1] if master == masters[0] else masters[0]
        while data:
            data = data[os.write(other, data):]
