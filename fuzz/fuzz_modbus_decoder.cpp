// Random bytes arriving on the Modbus page, in several received-data events,
// through the engine's receive event into DecodeModbusAnswer, with address
// texts that read as decimal, hexadecimal, both or neither.
//
// Input: [flags] [texts] [echo] bytes...
//   flags: low three bits + 1 = events; bit 3 the value format; bit 4
//   repairs the CRC of the answer (a reading answer by its byte count, any
//   other as an acknowledgement) at offset 0, 8 or 11 so that the
//   acceptance paths are reached; bit 5 PreambleSeen.
//   texts: low nibble picks edMODBUSAddr, high nibble edMODBUSNewAddr.
//   echo: 0 no request sent, 1 the read, 2 the set, 3 the first bytes of
//   the data stand for the request.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "protocols/common/Codecs.h"
#include "protocols/modbus/ModbusControls.h"
#include "protocols/modbus/ModbusFrame.h"
#include "tests/support/StationFixture.h"

using namespace velmora;

namespace {

const char* const kTexts[16] = {"0001", "000A", "0010", "0000", "0005", "xyz", "9999", "-1",
                                "FFFFFFFF", "", "0255", "+12", "00FF", "2147483647", "0300", "12345678901"};

void repairAnswer(Bytes& data, std::size_t at) {
  if (data.size() < at + 3) return;
  const std::uint8_t function = data[at + 1];
  const std::size_t body = function == 0x03 || function == 0x04 ? 3 + static_cast<std::size_t>(data[at + 2]) : 6;
  if (data.size() < at + body + 2) return;
  const std::uint16_t crc = ModbusCrc16(data.data() + at, body);
  data[at + body] = static_cast<std::uint8_t>(crc & 0xFF);
  data[at + body + 1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = input[0];
  const std::uint8_t texts = input[1];
  const std::uint8_t echo = input[2];
  Bytes data(input + 3, input + size);

  velmora::test::Station st;
  TFrmMain& f = st.f();
  ModbusControls& c = f.pageControls<ModbusControls>();
  f.state.ActiveProtocol = f.pageEntry<ModbusControls>().protocol;
  st.port.setConnected(true);
  modbusControls(f).edMODBUSAddr.setText(kTexts[texts & 0x0F]);
  c.edMODBUSNewAddr.setText(kTexts[texts >> 4]);
  c.cbMODBUSDataType.setItemIndex((flags & 0x08) ? 1 : 0);
  f.state.PreambleSeen = (flags & 0x20) != 0;

  switch (echo % 4) {
    case 1: f.state.SentFrame = modbusFrame({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}, CrcOrder::LowFirst); break;
    case 2:
      f.state.SentFrame = modbusFrame({0x01, 0x10, 0x00, 0x15, 0x00, 0x01, 0x02, 0x05, 0x04}, CrcOrder::LowFirst);
      break;
    case 3:
      f.state.SentFrame.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), echo % 13)));
      break;
    default: break;
  }
  if (flags & 0x10) repairAnswer(data, static_cast<std::size_t>((echo >> 2) % 3 == 0 ? 0 : (echo >> 2) % 3 == 1 ? 8 : 11));

  const int events = (flags & 0x07) + 1;
  st.port.arriveAt(1, data, events);
  st.loop.runFor(1 + 2 * events);
  return 0;
}
