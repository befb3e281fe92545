#!/usr/bin/python3
"""Wired M-Bus meters (EN 13757-2 link layer, EN 13757-3 application layer)
on one pty, for the M-Bus page's end-to-end tests: written from the standard,
independently of the station's simulator. The path of the pty the station
opens is printed first ("port: PATH"); then one line per frame the meters
hear ("heard HEX") and per answer on the line ("sent HEX", "collision HEX"
when answers overlapped). Stops on SIGTERM.

  /usr/bin/python3 fake_mbus_meter.py --meter 1,12345678,ELS,07,volume=1234.560,telegrams=3 --baud 2400

Each --meter is PRIMARY,IDENT,MANUFACTURER,MEDIUM[,KEY=VALUE..]: the primary
address 0-250, the eight-digit identification number, the three letters of
the manufacturer, the medium in hex; volume=M3 (three decimals, default
1.000), telegrams=N (default 1), version=HH (default 01).

A meter answers, at its primary address, at FDH while selected and at FEH
(the test address, where every meter answers):
  SND_NKE 10 40 A           E5H; the next REQ_UD2 gets the first telegram
  REQ_UD2 10 5B/7B A        RSP_UD 68 L L 68 08 A 72 (long header, records);
                            the same FCB as the last REQ_UD2 repeats the last
                            telegram, a toggled FCB gets the next; all but
                            the last telegram end in DIF 1FH
  SND_UD CI 51H 01 7A NN    E5H, and NN is the meter's primary address
  SND_UD CI 52H to FDH      the selection (identification with F digits as
                            wildcards, manufacturer FFFFH, version and medium
                            FFH as wildcards): E5H and selected when it
                            matches, silent and deselected otherwise
  SND_UD CI B8H-BFH         E5H, then it keeps the new baud rate
At FFH every meter obeys and none answers. A frame with a wrong checksum or
stop byte is not heard.

Answers of several meters at once collide as on the bus, where a space wins:
each answer is a stream of 8E1 characters, each meter starting a few bit
times after the one before it, and the line carries the AND of the streams,
which a UART reads back into characters again (so two E5H arrive as one
other byte).
"""
import argparse
import os
import select
import signal
import sys
import time
import tty

RATES = [300, 600, 1200, 2400, 4800, 9600, 19200, 38400]
ACK = 0xE5


def bcd_bytes(number, digits):
    """A decimal number as BCD, least significant pair first."""
    text = str(number).rjust(digits, "0")
    pairs = [text[i:i + 2] for i in range(0, digits, 2)]
    return bytes(int(p[0]) << 4 | int(p[1]) for p in reversed(pairs))


def manufacturer_code(letters):
    """Three letters packed five bits each: ((A-64)*32 + (B-64))*32 + (C-64)."""
    a, b, c = (ord(ch.upper()) - 64 for ch in letters)
    return (a * 32 + b) * 32 + c


def checksum(data):
    return sum(data) & 0xFF


def long_frame(c, a, ci, data):
    body = bytes([c, a, ci]) + data
    return bytes([0x68, len(body), len(body), 0x68]) + body + bytes([checksum(body), 0x16])


class Meter:
    def __init__(self, description):
        parts = description.split(",")
        self.primary = int(parts[0])
        self.ident = parts[1]
        assert len(self.ident) == 8 and self.ident.isdigit(), "IDENT wants eight digits"
        self.manufacturer = manufacturer_code(parts[2])
        self.medium = int(parts[3], 16)
        self.version = 0x01
        self.volume_litres = 1000
        self.telegrams = 1
        for extra in parts[4:]:
            key, value = extra.split("=")
            if key == "volume":
                self.volume_litres = round(float(value) * 1000)
            elif key == "telegrams":
                self.telegrams = int(value)
            elif key == "version":
                self.version = int(value, 16)
            else:
                raise SystemExit("unknown meter key " + key)
        self.selected = False
        self.last_fcb = None
        self.telegram = 0
        self.access = 0
        self.baud = 2400

    def header(self):
        return (bcd_bytes(int(self.ident), 8) + bytes([self.manufacturer & 0xFF, self.manufacturer >> 8,
                self.version, self.medium, self.access, 0x00, 0x00, 0x00]))

    def records(self, telegram):
        """The first telegram: the volume now (DIF 0CH, 8 BCD digits; VIF 13H,
        litres). Each later one: the volume of storage number `telegram`, a
        thousand litres less each, the storage number's lowest bit in the DIF
        and the next four in a DIFE."""
        if telegram == 0:
            data = bytes([0x0C, 0x13]) + bcd_bytes(self.volume_litres, 8)
        else:
            dif = 0x0C | (telegram & 1) << 6
            high = telegram >> 1
            head = bytes([dif | 0x80, high]) if high else bytes([dif])
            data = head + bytes([0x13]) + bcd_bytes(max(0, self.volume_litres - 1000 * telegram), 8)
        if telegram + 1 < self.telegrams:
            data += bytes([0x1F])
        return data

    def rsp_ud(self):
        self.access = (self.access + 1) & 0xFF
        return long_frame(0x08, self.primary, 0x72, self.header() + self.records(self.telegram))

    def addressed(self, a):
        return a == self.primary or a == 0xFE or a == 0xFF or (a == 0xFD and self.selected)

    def matches(self, selection):
        """The selection's identification (BCD, any nibble F), manufacturer,
        version and medium against this meter's."""
        mine = bcd_bytes(int(self.ident), 8)
        for want, have in zip(selection[0:4], mine):
            for shift in (0, 4):
                nibble = want >> shift & 0x0F
                if nibble != 0x0F and nibble != have >> shift & 0x0F:
                    return False
        manufacturer = selection[4] | selection[5] << 8
        if manufacturer != 0xFFFF and manufacturer != self.manufacturer:
            return False
        if selection[6] != 0xFF and selection[6] != self.version:
            return False
        return selection[7] == 0xFF or selection[7] == self.medium

    def hear(self, frame):
        """The meter's answer to a whole frame, or None."""
        if frame[0] == 0x10:
            c, a = frame[1], frame[2]
            payload = b""
            ci = None
        else:
            c, a, ci = frame[4], frame[5], frame[6]
            payload = frame[7:-2]
        function = c & 0x4F  # without FCB and FCV
        if ci == 0x52 and a == 0xFD and function == 0x43:
            self.selected = len(payload) >= 8 and self.matches(payload[:8])
            return bytes([ACK]) if self.selected else None
        if not self.addressed(a):
            return None
        answer = None
        if function == 0x40 and ci is None:  # SND_NKE
            self.last_fcb = None
            self.telegram = 0
            if a == 0xFD:
                self.selected = False
            answer = bytes([ACK])
        elif function == 0x4B and ci is None:  # REQ_UD2
            fcb = bool(c & 0x20)
            if self.last_fcb is not None and fcb != self.last_fcb:
                self.telegram = (self.telegram + 1) % self.telegrams
            self.last_fcb = fcb
            answer = self.rsp_ud()
        elif function == 0x43 and ci == 0x51:  # SND_UD, data send
            if len(payload) >= 3 and payload[0] == 0x01 and payload[1] == 0x7A:
                self.primary = payload[2]
            answer = bytes([ACK])
        elif function == 0x43 and ci is not None and 0xB8 <= ci <= 0xBF:
            self.baud = RATES[ci - 0xB8]
            answer = bytes([ACK])
        return None if a == 0xFF else answer


def take_frame(buffer):
    """(frame, rest) for the first whole frame of the buffer, skipping bytes
    that start none; (None, buffer) while one is still arriving."""
    while buffer:
        if buffer[0] == 0x10:
            if len(buffer) < 5:
                return None, buffer
            frame = buffer[:5]
            if frame[4] == 0x16 and frame[3] == checksum(frame[1:3]):
                return frame, buffer[5:]
        elif buffer[0] == 0x68:
            if len(buffer) < 4:
                return None, buffer
            length = buffer[1]
            total = length + 6
            if buffer[2] == length and buffer[3] == 0x68 and length >= 3:
                if len(buffer) < total:
                    return None, buffer
                frame = buffer[:total]
                if frame[-1] == 0x16 and frame[-2] == checksum(frame[4:-2]):
                    return frame, buffer[total:]
        buffer = buffer[1:]
    return None, buffer


def character_bits(byte):
    """Start bit, eight data bits least significant first, even parity, stop bit."""
    data = [byte >> i & 1 for i in range(8)]
    return [0] + data + [sum(data) & 1] + [1]


def collide(answers, lag_bits=4):
    """What a UART reads from answers sent at once, each `lag_bits` after the
    one before: the AND of their bit streams, read back into characters."""
    streams = []
    for k, answer in enumerate(answers):
        bits = [1] * (k * lag_bits)
        for byte in answer:
            bits += character_bits(byte)
        streams.append(bits)
    length = max(len(s) for s in streams) + 11
    line = [min(s[i] if i < len(s) else 1 for s in streams) for i in range(length)]
    out = bytearray()
    i = 0
    while i + 10 < len(line):
        if line[i] == 0:
            out.append(sum(line[i + 1 + b] << b for b in range(8)))
            i += 11
        else:
            i += 1
    return bytes(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--meter", action="append", required=True)
    parser.add_argument("--baud", type=int, default=2400, help="paces the answers, 11 bit times a byte; 0: at once")
    args = parser.parse_args()
    meters = [Meter(d) for d in args.meter]

    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    print("port: " + os.ttyname(slave), flush=True)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    char_seconds = 11.0 / args.baud if args.baud else 0.0

    buffer = b""
    while not stopping:
        try:
            ready, _, _ = select.select([master], [], [], 0.1)
        except InterruptedError:
            continue
        if not ready:
            continue
        try:
            buffer += os.read(master, 4096)
        except OSError:
            time.sleep(0.01)  # the station has not opened its side yet
            continue
        while True:
            frame, buffer = take_frame(buffer)
            if frame is None:
                break
            print("heard " + frame.hex(" ").upper(), flush=True)
            answers = [a for a in (m.hear(frame) for m in meters) if a]
            if not answers:
                continue
            line = answers[0] if len(answers) == 1 else collide(answers)
            print(("sent " if len(answers) == 1 else "collision ") + line.hex(" ").upper(), flush=True)
            # A pty hands the request over at once; on the line it ends its
            # wire time and a silence of 3.5 characters later, and the meters
            # answer after their turnaround (48 bit times at 2400 baud).
            time.sleep((len(frame) + 3.5) * char_seconds + 0.02)
            due = time.monotonic()
            for byte in line:
                due += char_seconds
                os.write(master, bytes([byte]))
                while time.monotonic() < due:
                    time.sleep(0.0005)
    return 0


if __name__ == "__main__":
    sys.exit(main())
