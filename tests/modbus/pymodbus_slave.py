#!/usr/bin/python3
"""A third-party Modbus RTU slave for the end-to-end tests: pymodbus serves
on one pty of a pair, and its bytes are relayed to and from a second pty,
whose path is printed first ("port: PATH"), for the station to open. A pty
has no baud rate, so the relay paces every byte at the chosen rate (11 bit
times a character, the station's 8N2 framing); --baud 0 relays at once.

  /usr/bin/python3 pymodbus_slave.py --unit 1 --hr 0000=0000,0001=5004 --baud 9600

Holding registers are given as hexadecimal REG=VALUE pairs; register 0015H
holds the address and baud code the set command writes. Stops on SIGTERM.
"""
import argparse
import asyncio
import logging
import os
import select
import signal
import sys
import threading
import time
import tty

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartAsyncSerialServer


def pty_pair():
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave, os.ttyname(slave)


def relay(a, b, char_seconds, stop):
    """Copies bytes both ways, each byte leaving one character time after
    the previous one in its direction."""
    next_free = {a: 0.0, b: 0.0}
    while not stop.is_set():
        ready, _, _ = select.select([a, b], [], [], 0.1)
        for src in ready:
            dst = b if src == a else a
            try:
                data = os.read(src, 4096)
            except OSError:
                time.sleep(0.01)  # the far side is not open yet
                continue
            for byte in data:
                if char_seconds:
                    due = max(next_free[dst], time.monotonic()) + char_seconds
                    while time.monotonic() < due:
                        pass
                    next_free[dst] = due
                try:
                    os.write(dst, bytes([byte]))
                except OSError:
                    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--hr", default="")
    parser.add_argument("--baud", type=int, default=9600)
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)

    registers = [0] * 0x10000
    registers[0x15] = args.unit << 8 | 0x04
    for pair in filter(None, args.hr.split(",")):
        reg, value = pair.split("=")
        registers[int(reg, 16)] = int(value, 16)
    # zero_mode: register n of a request is element n of the block.
    store = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
    context = ModbusServerContext(slaves={args.unit: store}, single=False)

    server_master, server_slave, server_path = pty_pair()
    station_master, station_slave, station_path = pty_pair()
    stop = threading.Event()
    char_seconds = 11.0 / args.baud if args.baud else 0.0
    threading.Thread(target=relay, args=(server_master, station_master, char_seconds, stop), daemon=True).start()

    async def serve():
        loop = asyncio.get_running_loop()
        done = loop.create_future()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, lambda: done.done() or done.set_result(None))
        server = asyncio.ensure_future(StartAsyncSerialServer(
            context=context, framer=ModbusRtuFramer, port=server_path, baudrate=args.baud or 9600))
        await asyncio.sleep(0.3)
        print("port: " + station_path, flush=True)
        await done
        server.cancel()

    asyncio.run(serve())
    stop.set()
    os.close(station_slave)
    os.close(server_slave)
    return 0


if __name__ == "__main__":
    sys.exit(main())
