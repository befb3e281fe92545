# A Modbus RTU master of pymodbus (Debian's python3-pymodbus), which keeps the
# 3.5 characters of silence before each request that Modbus RTU puts between
# frames, reading two holding registers of slave 1 N times at 9600 baud 8N2,
# for bench/modbus_peers.sh:
#   /usr/bin/python3 modbus_pymodbus_read.py PORT N    prints the time per read
import sys
import time

from pymodbus.client import ModbusSerialClient

client = ModbusSerialClient(port=sys.argv[1], baudrate=9600, bytesize=8, parity="N", stopbits=2, timeout=1)
if not client.connect():
    sys.exit("cannot open " + sys.argv[1])
n = int(sys.argv[2])
# The first read opens the line; the figure is the reads after it.
client.read_holding_registers(0, 2, slave=1)
start = time.monotonic()
for _ in range(n):
    if client.read_holding_registers(0, 2, slave=1).isError():
        sys.exit("fail")
print("pymodbus per read %.1f ms" % ((time.monotonic() - start) * 1e3 / n))
