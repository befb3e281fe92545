// The simulator's Modbus slave, fed byte by byte with requests that pymodbus
// builds (the bytes below are its output), answering as the standard says.
#include <gtest/gtest.h>

#include "sim/ProtocolModels.h"
#include "sim/modbus/ModbusSlave.h"
#include "sim/modbus/ModbusSlaveDescription.h"
#include "tests/support/Hex.h"

namespace velmora::sim::test {
namespace {

using velmora::test::hexBytes;

// Drives a Modbus slave with complete RTU frames, one byte at a time, and checks its replies and
// the address and baud code it ends up with. slaveFrom builds the slave from description text, and
// this helper feeds it and returns what the last byte produced. The slave keeps state between
// frames, so the tests call lineIdle after a frame it ignored before they send the next one. The
// last test checks the description parser itself, down to the register words it fills.
std::optional<SimReply> hearAll(ModbusSlave& slave, const Bytes& request) {
  std::optional<SimReply> reply;
  for (std::size_t i = 0; i < request.size(); ++i) {
    reply = slave.hear(request[i]);
    if (reply) {
      // The loop goes on after an early reply, and the next byte's result overwrites it, so the
      // failure has to be recorded here.
      EXPECT_EQ(i + 1, request.size()) << "answered before the request was complete";
    }
  }
  return reply;
}

ModbusSlave slaveFrom(const std::string& description) {
  ModbusSlaveConfig config;
  SimConfig line;
  std::string error;
  // An ASSERT cannot be used in a function that returns a value, so after a bad description the
  // test goes on with whatever config holds.
  EXPECT_TRUE(parseModbusSlaveDescription(description, config, line, error)) << error;
  return ModbusSlave(config);
}

TEST(ModbusSlave, AnswersReadsWithItsRegisters) {
  // The address is decimal and the register hexadecimal: 16 is 10H, and at=0024 is register 24H.
  // The value 20484 is 5004H, so the two registers read 0000 5004, high word first.
  ModbusSlave slave = slaveFrom("16,value=20484,at=0024");
  // pymodbus: ReadHoldingRegistersRequest(address=0x24, count=2, unit=0x10)
  const auto reply = hearAll(slave, hexBytes("10 03 00 24 00 02 87 41"));
  ASSERT_TRUE(reply);
  const Bytes expected = hexBytes("10 03 04 00 00 50 04");
  ASSERT_EQ(reply->bytes.size(), 9u);
  EXPECT_EQ(Bytes(reply->bytes.begin(), reply->bytes.begin() + 7), expected);
  const std::uint16_t crc = modbusSlaveCrc(reply->bytes, 7);
  // Modbus sends the CRC low byte first, the reverse of the internal frame.
  EXPECT_EQ(reply->bytes[7], crc & 0xFF);
  EXPECT_EQ(reply->bytes[8], crc >> 8);
}

TEST(ModbusSlave, KnownCrcs) {
  EXPECT_EQ(modbusSlaveCrc(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 9), 0x4B37);
  // pymodbus: ReadHoldingRegistersResponse(values=[0, 0x5004], unit=1) ends in C7 F0.
  EXPECT_EQ(modbusSlaveCrc(hexBytes("01 03 04 00 00 50 04"), 7), 0xF0C7);
}

TEST(ModbusSlave, IgnoresOtherSlavesBadCrcsAndAnswersNoBroadcast) {
  ModbusSlave slave = slaveFrom("1,value=7");
  EXPECT_FALSE(hearAll(slave, hexBytes("10 03 00 24 00 02 87 41")));  // slave 10H
  slave.lineIdle();
  EXPECT_FALSE(hearAll(slave, hexBytes("01 03 00 00 00 02 0B C4")));  // CRC high byte first
  slave.lineIdle();
  // Broadcast write of address 09H, baud 03H: carried out, not answered.
  const Bytes broadcast = hexBytes("00 10 00 15 00 01 02 09 03");
  Bytes frame = broadcast;
  const std::uint16_t crc = modbusSlaveCrc(broadcast, broadcast.size());
  frame.push_back(crc & 0xFF);
  frame.push_back(crc >> 8);
  EXPECT_FALSE(hearAll(slave, frame));
  // The register's high byte is the address and its low byte the baud code, so 0903H sets both at
  // once.
  EXPECT_EQ(slave.address(), 0x09);
  EXPECT_EQ(slave.baudCode(), 0x03);
}

TEST(ModbusSlave, SetRegisterMovesTheSlaveAndAcknowledgesFromTheNewAddress) {
  ModbusSlave slave = slaveFrom("1");
  // pymodbus: WriteMultipleRegistersRequest(address=0x15, values=[0x0504], unit=1)
  const auto reply = hearAll(slave, hexBytes("01 10 00 15 00 01 02 05 04 A6 06"));
  ASSERT_TRUE(reply);
  // pymodbus: WriteMultipleRegistersResponse(address=0x15, count=1, unit=5)
  EXPECT_EQ(reply->bytes, hexBytes("05 10 00 15 00 01 11 89"));
  EXPECT_EQ(slave.address(), 0x05);
  EXPECT_EQ(slave.baudCode(), 0x04);
  // A valid read to the old address 01H, which the slave must no longer hear.
  EXPECT_FALSE(hearAll(slave, hexBytes("01 03 00 00 00 02 C4 0B")));

  // With ackold the acknowledgement still carries the address the request was sent to.
  ModbusSlave old = slaveFrom("1,ackold");
  const auto fromOld = hearAll(old, hexBytes("01 10 00 15 00 01 02 05 04 A6 06"));
  ASSERT_TRUE(fromOld);
  EXPECT_EQ(fromOld->bytes[0], 0x01);
}

TEST(ModbusSlave, ExceptionsForUnknownRegistersAndFunctions) {
  ModbusSlave slave = slaveFrom("1");
  const auto reply = hearAll(slave, hexBytes("01 03 24 00 00 02 CE FB"));  // registers 2400H, 2401H
  ASSERT_TRUE(reply);
  // An exception repeats the function with its top bit set, 03H to 83H, followed by the code; 02
  // means illegal data address.
  EXPECT_EQ(Bytes(reply->bytes.begin(), reply->bytes.begin() + 3), hexBytes("01 83 02"));
  slave.lineIdle();
  Bytes unknown = hexBytes("01 2B 0E 01 00");
  const std::uint16_t crc = modbusSlaveCrc(unknown, unknown.size());
  unknown.push_back(crc & 0xFF);
  unknown.push_back(crc >> 8);
  // The length of an unknown function's frame cannot be told, so the valid CRC after seven bytes
  // must not bring a reply yet; hearAll checks that too.
  unknown.push_back(0x00);  // eight bytes: the slave gives up on the function
  const auto refused = hearAll(slave, unknown);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->bytes[1], 0xAB);
  EXPECT_EQ(refused->bytes[2], 0x01);
}

TEST(ModbusSlave, DescriptionsAndTheirMistakes) {
  SimConfig config;
  std::string error;
  EXPECT_TRUE(parseDeviceDescription("modbus:3,bcd=987654,float=1232,baud=2", InternalMeterConfig{}, config, error)) << error;
  ASSERT_EQ(config.devices.size(), 1u);
  auto device = makeDevice(config.devices[0]);
  EXPECT_EQ(device->name(), "modbus 03");
  // Addresses run from 1 to 247: 0 is the broadcast address and 248 is past the end.
  for (const char* bad : {"modbus:0", "modbus:248", "modbus:x", "modbus:1,bcd=123456789", "modbus:1,bcd=1A",
                          "modbus:1,reg=10", "modbus:1,wheels=4", "modbus:1,noise=ABC"}) {
    // Cleared so that the message of the previous description cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(parseDeviceDescription(bad, InternalMeterConfig{}, config, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  ModbusSlaveConfig slave;
  ASSERT_TRUE(parseModbusSlaveDescription("1,bcd=987654", slave, config, error));
  // The digits are padded to eight, 00987654, and split with the high word first.
  EXPECT_EQ(slave.holding.at(0x0000), 0x0098);
  EXPECT_EQ(slave.holding.at(0x0001), 0x7654);
  ASSERT_TRUE(parseModbusSlaveDescription("1,float=1232", slave, config, error));
  EXPECT_EQ(slave.input.at(0x0000), 0x0000);
  // 1232 as a 32-bit float is 449A0000H. Its low word comes first, the opposite of the BCD value
  // above, and it is found in the input registers.
  EXPECT_EQ(slave.input.at(0x0001), 0x449A);
}

}  // namespace
}  // namespace velmora::sim::test
