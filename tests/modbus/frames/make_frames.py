#!/usr/bin/python3
"""Writes the Modbus golden frames of this folder and of ../refused.

Every frame's bytes, CRC included, come from pymodbus (Debian's
python3-pymodbus, its RTU framer), not from the station: requests are the
ones pymodbus builds for the same slave, function and registers, answers the
ones a pymodbus slave sends. The expected fields beside them are the page's
documented results. Run from this folder: /usr/bin/python3 make_frames.py
"""
from pymodbus.factory import ClientDecoder
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.register_read_message import (ReadHoldingRegistersRequest, ReadHoldingRegistersResponse,
                                            ReadInputRegistersResponse)
from pymodbus.register_write_message import WriteMultipleRegistersRequest, WriteMultipleRegistersResponse

framer = ModbusRtuFramer(ClientDecoder())


def rtu(message):
    return framer.buildPacket(message)


def crc_high_first(frame):
    return frame[:-2] + frame[-1:] + frame[-2:-1]


def bad_crc(frame):
    return frame[:-1] + bytes([frame[-1] ^ 0xFF])


def changed_byte(frame, at, value):
    """The frame with one byte changed and its CRC kept: a corrupted answer."""
    return frame[:at] + bytes([value]) + frame[at + 1:]


def write(name, frame, expected, comment):
    # A frame the decoder must not accept goes to the refused folder.
    if ("@AnswerOk", "0") in expected:
        name = "../refused/" + name
    with open(name + ".frame", "w", encoding="utf-8") as f:
        f.write("# " + comment + "\n" + frame.hex(" ").upper() + "\n")
    with open(name + ".expected", "w", encoding="utf-8") as f:
        f.write("# made by make_frames.py from pymodbus " + "\n")
        for key, value in expected:
            f.write(f"{key}={value}\n")


def read_request(name, comment, unit, register, settings, crc=lambda b: b):
    write(name, crc(rtu(ReadHoldingRegistersRequest(address=register, count=2, unit=unit))),
          [("frame.kind", "request"), ("frame.command", "btnReadMODBUS")] + settings, comment)


def set_request(name, comment, unit, new_address, baud_code, settings):
    frame = rtu(WriteMultipleRegistersRequest(address=0x15, values=[new_address << 8 | baud_code], unit=unit))
    write(name, frame, [("frame.kind", "request"), ("frame.command", "btnSetupMODBUS")] + settings, comment)


def answer(name, comment, frame, settings, fields, command="btnReadMODBUS"):
    write(name, frame, [("frame.kind", "answer"), ("frame.command", command)] + settings + fields, comment)


read_request("read_hex_address_0010", "read of slave 10H at register 0024H, CRC low byte first", 0x10, 0x24,
             [("frame.set.edMODBUSAddr", "0010"), ("frame.set.rgMODBUS_Type", "0"),
              ("frame.set.edMODBUSDataPosition", "0024"), ("frame.set.rgMODBUScrcmode", "1")])
read_request("read_decimal_address_0010", "the address text 0010 read as decimal is slave 0AH", 0x0A, 0x24,
             [("frame.set.edMODBUSAddr", "0010"), ("frame.set.rgMODBUS_Type", "1"),
              ("frame.set.edMODBUSDataPosition", "0024"), ("frame.set.rgMODBUScrcmode", "1")])
read_request("read_crc_high_first", "the same CRC with its bytes swapped", 0x10, 0x24,
             [("frame.set.edMODBUSAddr", "0010"), ("frame.set.rgMODBUS_Type", "0"),
              ("frame.set.edMODBUSDataPosition", "0024"), ("frame.set.rgMODBUScrcmode", "0")], crc_high_first)
read_request("read_position_24", "position text 24 reads register 2400H", 0x01, 0x2400,
             [("frame.set.edMODBUSAddr", "0001"), ("frame.set.edMODBUSDataPosition", "24")])
set_request("set_0001_to_0005_9600", "new address 05H and water-meter baud code 04H (9600)", 0x01, 0x05, 0x04,
            [("frame.set.edMODBUSAddr", "0001"), ("frame.set.edMODBUSNewAddr", "0005"),
             ("frame.set.rgpNewBaudMODBUS", "3"), ("frame.set.ckEMeterBaudrate", "0")])
set_request("set_electricity_meter_9600", "the electricity meters' code for 9600 is 01H", 0x01, 0x05, 0x01,
            [("frame.set.edMODBUSAddr", "0001"), ("frame.set.edMODBUSNewAddr", "0005"),
             ("frame.set.rgpNewBaudMODBUS", "3"), ("frame.set.ckEMeterBaudrate", "1")])
set_request("set_decimal_addresses_2400", "both addresses are decimal whatever the address format says", 0x0A,
            0x0C, 0x02,
            [("frame.set.edMODBUSAddr", "0010"), ("frame.set.rgMODBUS_Type", "0"),
             ("frame.set.edMODBUSNewAddr", "0012"), ("frame.set.rgpNewBaudMODBUS", "1")])

value = rtu(ReadHoldingRegistersResponse(values=[0x0000, 0x5004], unit=0x01))
answer("value_decimal_digits", "V = 20484 shown by its decimal digits", value,
       [("frame.set.cbMODBUSDataType", "0")],
       [("edMODBUSData.text", "204.84"), ("@AnswerOk", "1"), ("lblTxztMODBUS.caption", "通讯成功!"),
        ("edtR.text", value.hex(" ").upper() + " ")])
answer("value_hex_digits", "the same V shown by its hexadecimal digits", value,
       [("frame.set.cbMODBUSDataType", "1")], [("edMODBUSData.text", "0050.04"), ("@AnswerOk", "1")])
answer("value_bad_crc", "0051.04 carrying the CRC of 0050.04: thrown away", changed_byte(value, 5, 0x51),
       [("frame.set.cbMODBUSDataType", "1")],
       [("edMODBUSData.text", "0"), ("@AnswerOk", "0"), ("lblTxztMODBUS.caption", "失败")])
answer("value_bcd_987654", "a BCD register pair", rtu(ReadHoldingRegistersResponse(values=[0x0098, 0x7654], unit=1)),
       [("frame.set.cbMODBUSDataType", "1")], [("edMODBUSData.text", "009876.54")])
answer("value_negative", "a value with its top bit set is the signed number it is",
       rtu(ReadHoldingRegistersResponse(values=[0xFFFF, 0xFFFB], unit=1)),
       [("frame.set.cbMODBUSDataType", "0")], [("edMODBUSData.text", "-0.05")])
answer("value_from_hex_address", "slave 0AH answers the address text 000A by its hexadecimal reading",
       rtu(ReadHoldingRegistersResponse(values=[0x0000, 0x0005], unit=0x0A)),
       [("frame.set.edMODBUSAddr", "000A"), ("frame.set.cbMODBUSDataType", "0")],
       [("edMODBUSData.text", "0.05"), ("@AnswerOk", "1")])
answer("value_from_other_slave", "slave 02H is not the meter of the address text 0005",
       rtu(ReadHoldingRegistersResponse(values=[0x0000, 0x0005], unit=0x02)),
       [("frame.set.edMODBUSAddr", "0005")],
       [("edMODBUSData.text", "0"), ("@AnswerOk", "0"), ("lblTxztMODBUS.caption", "失败")])
answer("float_1232", "input registers 0000H 449AH, low word first",
       rtu(ReadInputRegistersResponse(values=[0x0000, 0x449A, 0x0000, 0x0000], unit=1)), [],
       [("edMODBUSData.text", "1232"), ("@AnswerOk", "1")])
answer("scaled_2048", "function 04H with 30H data bytes",
       rtu(ReadInputRegistersResponse(values=[0x0000, 0x0800] + [0] * 22, unit=1)), [],
       [("edMODBUSData.text", "20.48"), ("@AnswerOk", "1")])
answer("byte_count_02", "one register is no value: never accepted",
       rtu(ReadHoldingRegistersResponse(values=[0x0005], unit=1)) + b"\x00", [],
       [("edMODBUSData.text", "0"), ("@AnswerOk", "0"), ("lblTxztMODBUS.caption", "失败")])
lead = rtu(ReadHoldingRegistersRequest(address=0, count=0, unit=0))
answer("slave_zero_address", "slave 00H: eight bytes, then the address in the first data byte",
       lead + rtu(ReadHoldingRegistersResponse(values=[0x0700], unit=0)),
       [("frame.set.edMODBUSAddr", "0005")], [("edMODBUSAddr.text", "7"), ("@AnswerOk", "1")])
answer("slave_zero_address_bad_crc", "slave 00H: the address answer after the eight bytes fails its CRC",
       lead + bad_crc(rtu(ReadHoldingRegistersResponse(values=[0x0700], unit=0))),
       [("frame.set.edMODBUSAddr", "0005")], [("edMODBUSAddr.text", "0005"), ("@AnswerOk", "0")])
ack = rtu(WriteMultipleRegistersResponse(address=0x15, count=1, unit=0x05))
set_settings = [("frame.set.edMODBUSAddr", "0001"), ("frame.set.edMODBUSNewAddr", "0005")]
answer("ack_new_address", "the acknowledgement from the new address", ack, set_settings,
       [("edMODBUSAddr.text", "0005"), ("@AnswerOk", "1"), ("lblTxztMODBUS.caption", "通讯成功!")],
       "btnSetupMODBUS")
answer("ack_bad_crc", "an acknowledgement with a wrong CRC", bad_crc(ack), set_settings,
       [("edMODBUSAddr.text", "0001"), ("@AnswerOk", "0")], "btnSetupMODBUS")
answer("ack_crc_high_first", "answers are tested low byte first whatever the request order", crc_high_first(ack),
       set_settings + [("frame.set.rgMODBUScrcmode", "0")], [("edMODBUSAddr.text", "0001"), ("@AnswerOk", "0")],
       "btnSetupMODBUS")
answer("ack_slave_zero", "slave 00H: eight bytes, then the acknowledgement",
       rtu(WriteMultipleRegistersResponse(address=0x15, count=1, unit=0)) + ack, set_settings,
       [("edMODBUSAddr.text", "0005"), ("@AnswerOk", "1")], "btnSetupMODBUS")
answer("ack_from_requested_address", "a standard slave acknowledges from the address the request went to",
       rtu(WriteMultipleRegistersResponse(address=0x15, count=1, unit=0x01)), set_settings,
       [("edMODBUSAddr.text", "0005"), ("@AnswerOk", "1"), ("lblTxztMODBUS.caption", "通讯成功!")],
       "btnSetupMODBUS")
answer("ack_slave_zero_then_other_slave", "slave 00H, then slave 09H: neither the new nor the requested address",
       rtu(WriteMultipleRegistersResponse(address=0x15, count=1, unit=0)) +
       rtu(WriteMultipleRegistersResponse(address=0x15, count=1, unit=0x09)), set_settings,
       [("edMODBUSAddr.text", "0001"), ("@AnswerOk", "0"), ("lblTxztMODBUS.caption", "失败")], "btnSetupMODBUS")
