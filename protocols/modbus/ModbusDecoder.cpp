#include "protocols/modbus/ModbusDecoder.h"

#include <cstring>

#include "model/FrmMain.h"
#include "protocols/common/Codecs.h"
#include "protocols/modbus/ModbusControls.h"
#include "protocols/modbus/ModbusFields.h"

namespace velmora {

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWriteMultiple = 0x10;
// The register that holds a meter's address and baud code.
constexpr std::uint8_t kSettingsRegisterHigh = 0x00;
constexpr std::uint8_t kSettingsRegisterLow = 0x15;
// An acknowledgement: address, function, register, count, CRC.
constexpr std::size_t kAckLength = 8;
// What a slave-00H answer carries in front of the real one.
constexpr std::size_t kSlaveZeroLead = 8;
// A set request as long as the page sends it, in front of an acknowledgement.
constexpr std::size_t kSetRequestLength = 11;

std::optional<std::uint8_t> lowByte(std::optional<std::int32_t> v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(*v & 0xFF);
}

// The CRC over the first `size` bytes of a frame stands right after them,
// low byte first, whatever the order of the request was.
bool crcMatches(const std::uint8_t* frame, std::size_t size) {
  const std::uint16_t crc = ModbusCrc16(frame, size);
  return frame[size] == (crc & 0xFF) && frame[size + 1] == (crc >> 8);
}

// A reading answer: address, function, byte count, data, CRC.
bool readingCrcMatches(const std::uint8_t* answer) {
  return crcMatches(answer, 3 + static_cast<std::size_t>(answer[2]));
}

// The acknowledgement of a set (eight bytes there): function 10H for the
// settings register, from a slave that may acknowledge it, with its CRC.
bool isAcknowledgement(const std::uint8_t* ack, const ModbusAddresses& a) {
  return a.mayAcknowledge(ack[0]) && ack[1] == kWriteMultiple && ack[2] == kSettingsRegisterHigh &&
         ack[3] == kSettingsRegisterLow && crcMatches(ack, 6);
}

ModbusLocation accepted(ModbusAnswer answer, std::size_t trimmed, std::size_t start, std::size_t length,
                        bool keep = false) {
  return {AnswerMatch::Kind::Accepted, answer, trimmed, start, length, keep};
}

ModbusLocation needMore(std::size_t trimmed = 0) {
  ModbusLocation at;
  at.trimmed = trimmed;
  return at;
}

ModbusLocation dropped(std::size_t trimmed) {
  ModbusLocation at;
  at.match = AnswerMatch::Kind::Drop;
  at.trimmed = trimmed;
  return at;
}

bool isLongBlock(std::uint8_t count) {
  return count == 0x0E || count == 0x14 || count == 0x28 || count == 0x40 || count == 0x54;
}

// A refusal: address, the function with bit 7 set, the exception code, CRC.
constexpr std::size_t kExceptionLength = 5;
constexpr std::uint8_t kExceptionBit = 0x80;

bool isRefusedFunction(std::uint8_t function, const ModbusAddresses& a) {
  if (!(function & kExceptionBit)) return false;
  const std::uint8_t refused = function & ~kExceptionBit;
  if (a.requestFunction) return refused == *a.requestFunction;
  return refused == kReadHolding || refused == kReadInput || refused == kWriteMultiple;
}

ModbusLocation readingAnswer(const std::uint8_t* w, std::size_t size) {
  const std::uint8_t count = w[2];
  const std::size_t length = static_cast<std::size_t>(count) + 5;
  if (size < length) return needMore();
  ModbusAnswer answer = ModbusAnswer::None;
  if (w[1] == kReadHolding) {
    if (count == 0x04) answer = ModbusAnswer::RegisterValue;
    else if (isLongBlock(count)) answer = ModbusAnswer::RegisterBlock;
  } else if (count == 0x30) {
    answer = ModbusAnswer::ScaledValue;
  } else if (count == 0x08) {
    answer = ModbusAnswer::FloatValue;
  }
  // A corrupted value would be shown as the meter's.
  if (answer == ModbusAnswer::None || !readingCrcMatches(w)) return dropped(length);
  return accepted(answer, 0, 0, size);
}

ModbusLocation slaveZeroReading(const std::uint8_t* w, std::size_t size, bool behindNoise) {
  std::size_t trimmed = 0;
  if (w[2] == 0x00) {
    if (behindNoise) return needMore();
    trimmed = kSlaveZeroLead;
    w += trimmed;
    size -= trimmed;
    if (size < 2 || w[0] != 0x00 || w[1] != kReadHolding) return needMore(trimmed);
  }
  // The byte count itself may not have arrived yet.
  if (size < 3 || size < static_cast<std::size_t>(w[2]) + 5) return needMore(trimmed);
  if (w[2] == 0x02 && readingCrcMatches(w)) return accepted(ModbusAnswer::SlaveZeroAddress, trimmed, 0, size);
  return dropped(trimmed + static_cast<std::size_t>(w[2]) + 5);
}

// The frame after a slave-00H acknowledgement must itself be one.
ModbusLocation slaveZeroAcknowledgement(const std::uint8_t* w, std::size_t size, const ModbusAddresses& a) {
  const std::size_t trimmed = kSlaveZeroLead;
  w += trimmed;
  size -= trimmed;
  if (size < 2 || w[1] != kWriteMultiple) return needMore(trimmed);
  if (size < kAckLength || !isAcknowledgement(w, a)) return needMore(trimmed);
  return accepted(ModbusAnswer::NewAddress, trimmed, 0, size, true);
}

ModbusLocation refusal(const std::uint8_t* w, std::size_t size) {
  if (size < kExceptionLength) return needMore();
  if (!crcMatches(w, kExceptionLength - 2)) return dropped(kExceptionLength);
  return accepted(ModbusAnswer::Exception, 0, 0, size);
}

// The candidate at w, size bytes from it on. Behind noise only whole frames
// that pass their CRC count; the page's looser shapes (the eight bytes in
// front of a slave-00H answer, an acknowledgement behind its request) are
// judged at the start only.
ModbusLocation judge(const std::uint8_t* w, std::size_t size, const ModbusAddresses& a, bool behindNoise) {
  if (size < 2) return needMore();
  const std::uint8_t slave = w[0];
  const std::uint8_t function = w[1];
  if (a.mayRefuse(slave) && isRefusedFunction(function, a)) return refusal(w, size);
  if (size < 8) return needMore();
  if (a.isCurrent(slave) && (function == kReadHolding || function == kReadInput)) return readingAnswer(w, size);
  if (slave == 0x00 && function == kReadHolding) return slaveZeroReading(w, size, behindNoise);
  if (behindNoise) {
    if (a.mayAcknowledge(slave) && isAcknowledgement(w, a)) return accepted(ModbusAnswer::NewAddress, 0, 0, size, true);
    return needMore();
  }
  if (slave == 0x00 && function == kWriteMultiple) return slaveZeroAcknowledgement(w, size, a);

  if (!a.mayAcknowledge(slave) || function != kWriteMultiple) return needMore();
  std::size_t start = 0;
  if (size > kSetRequestLength) {
    start = kSetRequestLength;
    if (size - start < kAckLength) return needMore();
  }
  if (!isAcknowledgement(w + start, a)) return needMore();
  return accepted(ModbusAnswer::NewAddress, 0, start, size - start, true);
}

}  // namespace

std::string modbusExceptionText(std::uint8_t code) {
  switch (code) {
    case 0x01: return "非法功能";
    case 0x02: return "非法数据地址";
    case 0x03: return "非法数据值";
    case 0x04: return "从站设备故障";
    case 0x05: return "已确认，处理中";
    case 0x06: return "从站设备忙";
    case 0x08: return "存储奇偶性差错";
    case 0x0A: return "网关路径不可用";
    case 0x0B: return "网关目标设备无响应";
    default: return "异常码" + addressText(&code, 1, ByteOrder::TextOrder);
  }
}

ModbusAddresses modbusAddressesOf(const std::string& address, const std::string& newAddress, const Bytes& sentFrame) {
  ModbusAddresses a;
  a.currentDecimal = lowByte(modbusDecimal(address));
  a.currentHex = lowByte(modbusHex(address));
  a.newDecimal = lowByte(modbusDecimal(newAddress));
  a.newHex = lowByte(modbusHex(newAddress));
  if (sentFrame.size() >= 2) {
    a.requestSlave = sentFrame[0];
    a.requestFunction = sentFrame[1];
    if (sentFrame[1] == kWriteMultiple) a.requested = sentFrame[0];
  }
  return a;
}

ModbusLocation locateModbusAnswer(const std::uint8_t* w, std::size_t size, const ModbusAddresses& a) {
  ModbusLocation first = judge(w, size, a, false);
  if (first.match == AnswerMatch::Kind::Accepted) return first;
  if (first.match == AnswerMatch::Kind::Drop) {
    // The failed candidate goes only up to the first byte that may start an
    // answer inside it: its length came from bytes that failed, and the
    // real answer may begin within them.
    for (std::size_t i = 1; i < first.trimmed; ++i) {
      if (a.mayRefuse(w[i]) || w[i] == 0x00) {
        first.trimmed = i;
        break;
      }
    }
  }
  for (std::size_t i = 1; i + kExceptionLength <= size; ++i) {
    ModbusLocation later = judge(w + i, size - i, a, true);
    if (later.match != AnswerMatch::Kind::Accepted) continue;
    later.start += i;
    later.rejected = first.match == AnswerMatch::Kind::Drop;
    return later;
  }
  return first;
}

std::int32_t modbusValueOf(const std::uint8_t* frame) {
  const std::uint32_t v = static_cast<std::uint32_t>(frame[3]) << 24 | static_cast<std::uint32_t>(frame[4]) << 16 |
                          static_cast<std::uint32_t>(frame[5]) << 8 | frame[6];
  return static_cast<std::int32_t>(v);
}

float modbusFloatOf(const std::uint8_t* frame) {
  const std::uint32_t bits = static_cast<std::uint32_t>(frame[5]) << 24 | static_cast<std::uint32_t>(frame[6]) << 16 |
                             static_cast<std::uint32_t>(frame[3]) << 8 | frame[4];
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

// The contract's verdict for a location: the trimmed bytes are consumed,
// the answer stands behind them.
AnswerMatch matchOf(const ModbusLocation& at) {
  AnswerMatch m;
  switch (at.match) {
    case AnswerMatch::Kind::Accepted: m = AnswerMatch::accepted(at.trimmed + at.start, at.length, at.keepReceived); break;
    // The failed candidate's bytes go; what stands behind them may still
    // complete an answer.
    case AnswerMatch::Kind::Drop: m.rejecting(); break;
    case AnswerMatch::Kind::NeedMore: break;
  }
  if (at.rejected) m.rejecting();
  return m.consuming(at.trimmed);
}

void showAnswer(TFrmMain& f, ModbusControls& c, ModbusAnswer answer, const AnswerFrame& frame) {
  switch (answer) {
    case ModbusAnswer::RegisterValue:
      c.edMODBUSData.setText(modbusRegisterValueText(modbusValueOf(frame.data), c.cbMODBUSDataType.itemIndex() == 1));
      break;
    case ModbusAnswer::ScaledValue: c.edMODBUSData.setText(modbusScaledValueText(modbusValueOf(frame.data))); break;
    case ModbusAnswer::FloatValue: c.edMODBUSData.setText(modbusFloatText(modbusFloatOf(frame.data))); break;
    case ModbusAnswer::SlaveZeroAddress: modbusControls(f).edMODBUSAddr.setText(std::to_string(frame[3])); break;
    case ModbusAnswer::NewAddress: modbusControls(f).edMODBUSAddr.setText(c.edMODBUSNewAddr.text()); break;
    case ModbusAnswer::Exception: break;
    case ModbusAnswer::RegisterBlock:
    case ModbusAnswer::None: break;
  }
}

// The slave's refusal ends the exchange as refused, with what it means.
void showRefusal(TFrmMain& f, ModbusControls& c, const AnswerFrame& frame) {
  noteRefusal(f);
  const bool set = (frame[1] & 0x7F) == kWriteMultiple;
  c.lblTxztMODBUS.setColors(colors::Black, colors::Red);
  c.lblTxztMODBUS.setCaption(std::string(set ? "设置失败：" : "读表失败：") + modbusExceptionText(frame[2]));
}

}  // namespace

void DecodeModbusAnswer(TFrmMain& f) {
  ModbusControls& c = f.pageControls<ModbusControls>();
  const RunState& s = f.state;
  // The function code stands after the slave address.
  static const DecoderRules rules{1, {}, true, nullptr, nullptr};
  ModbusAnswer answer = ModbusAnswer::None;
  runDecoder(
      f, rules,
      [&](const Bytes& work) {
        const ModbusLocation at =
            locateModbusAnswer(work, modbusAddressesOf(c.edMODBUSAddr.text(), c.edMODBUSNewAddr.text(), s.SentFrame));
        answer = at.answer;
        return matchOf(at);
      },
      [&f, &c, &answer](const AnswerFrame& frame) {
        if (answer == ModbusAnswer::Exception) {
          showRefusal(f, c, frame);
          return;
        }
        showSuccess(c.lblTxztMODBUS, "通讯成功!");
        showAnswer(f, c, answer, frame);
      });
}

}  // namespace velmora
