/*
 * Splits a Modbus frame into named fields for display, with a verdict on the whole frame.
 * annotateModbusFrame first lets the page's own decoder look for an answer, unless the frame is
 * known to be a request; an accepted one goes to placeAnswer. Otherwise a known or answer-shaped
 * frame is laid out as a rejected answer, and the rest goes to annotateRequest. The helpers add to
 * one shared FieldList, which also supplies the bytes, and each full layout ends by checking the
 * CRC at the place the layout gives it.
 */
#include "protocols/modbus/ModbusAnnotation.h"

#include "protocols/common/Codecs.h"
#include "protocols/modbus/ModbusFields.h"

namespace velmora {

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::size_t kSlaveZeroLead = 8;

std::string hexOf(const std::uint8_t* b, std::size_t n) { return addressText(b, n, ByteOrder::TextOrder); }

std::string functionText(std::uint8_t fn) {
  const std::string code = hexOf(&fn, 1) + "H";
  // An exception answer repeats the function code with the top bit set, so 83H is the refusal of a
  // read with 03H. The code is shown as received.
  if (fn & 0x80) return code + " 异常应答";
  switch (fn) {
    case kReadHolding: return code + " 读保持寄存器";
    case kReadInput: return code + " 读输入寄存器";
    case kWriteSingle: return code + " 写单个寄存器";
    case kWriteMultiple: return code + " 写多个寄存器";
    default: return code;
  }
}

// The CRC over [from, at) standing at at: low byte first in answers
// (whatever the requests use), in the page's order in requests.
bool placeCrc(FieldList& fl, std::size_t from, std::size_t at, CrcOrder order) {
  const Bytes& b = fl.frame();
  if (!fl.has(at, 2)) {
    // A single byte at the CRC's place is still marked, as an incomplete CRC; with no byte there
    // nothing is added.
    if (fl.has(at)) fl.check("CRC", at, 1, false, "不完整");
    return false;
  }
  // The position must not lie before the start, as the difference is unsigned and would wrap. The
  // callers keep to this order.
  const std::uint16_t crc = ModbusCrc16(b.data() + from, at - from);
  const std::uint8_t lo = static_cast<std::uint8_t>(crc & 0xFF), hi = static_cast<std::uint8_t>(crc >> 8);
  const std::uint8_t want[2] = {order == CrcOrder::LowFirst ? lo : hi, order == CrcOrder::LowFirst ? hi : lo};
  const bool ok = b[at] == want[0] && b[at + 1] == want[1];
  fl.check("CRC", at, 2, ok, hexOf(&b[at], 2) + (ok ? "" : "，应为" + hexOf(want, 2)));
  return ok;
}

void placeData(FieldList& fl, std::size_t from, std::size_t to) {
  const Bytes& b = fl.frame();
  // The second test stops at the end of the frame even when a byte count promises more data.
  for (std::size_t i = from; i < to && i < b.size(); ++i) fl.add("数据", i, 1, hexOf(&b[i], 1));
}

std::string registerText(const Bytes& b, std::size_t at) { return hexOf(&b[at], 2) + "H"; }
// Registers are sent high byte first: 01 2C is 300. Both bytes must exist, so callers check the
// length before.
std::string wordValue(const Bytes& b, std::size_t at) { return std::to_string(b[at] << 8 | b[at + 1]); }

FrameAnnotation annotateRequest(FieldList& fl, const ModbusReading& r) {
  const Bytes& b = fl.frame();
  // Address, function code and CRC take four bytes, so nothing shorter can be a whole request. The
  // caller has already made sure of two.
  if (b.size() < 4) {
    fl.add("从站地址", 0, 1, std::to_string(b[0]));
    return fl.done(false, "帧不完整");
  }
  fl.add("从站地址", 0, 1, std::to_string(b[0]));
  const std::uint8_t fn = b[1];
  fl.add("功能码", 1, 1, functionText(fn));
  std::size_t crcAt = b.size() - 2;
  if ((fn == kReadHolding || fn == kReadInput || fn == kWriteSingle) && b.size() >= 8) {
    // These requests have a fixed length with the CRC at byte 6. Later bytes are reported as lying
    // outside the frame instead of moving the CRC.
    crcAt = 6;
    fl.add(fn == kWriteSingle ? "寄存器" : "起始寄存器", 2, 2, registerText(b, 2));
    fl.add(fn == kWriteSingle ? "写入值" : "寄存器数", 4, 2, fn == kWriteSingle ? registerText(b, 4) : wordValue(b, 4));
  } else if (fn == kWriteMultiple && b.size() >= 9) {
    fl.add("起始寄存器", 2, 2, registerText(b, 2));
    fl.add("寄存器数", 4, 2, wordValue(b, 4));
    fl.add("字节数", 6, 1, std::to_string(b[6]));
    // The byte count sets the end of the data, but the CRC is kept within the frame: a count of 2
    // puts it at 9 in an 11-byte frame, while a count of 200 there is cut to the same 9.
    crcAt = std::min<std::size_t>(7 + b[6], b.size() - 2);
    // The settings register takes the new address (high byte) and the baud code.
    if (b[2] == 0x00 && b[3] == 0x15 && b[6] == 2 && crcAt >= 9) {
      fl.add("新地址", 7, 1, std::to_string(b[7]));
      fl.add("波特率代码", 8, 1, hexOf(&b[8], 1));
    }
    placeData(fl, 7, crcAt);
  } else {
    // With an unknown function or too few bytes for its layout, everything up to the last two
    // bytes counts as data.
    placeData(fl, 2, crcAt);
  }
  const bool ok = placeCrc(fl, 0, crcAt, r.requestOrder);
  if (b.size() > crcAt + 2) fl.add("帧后字节", crcAt + 2, b.size() - crcAt - 2, "帧外");
  // A frame with trailing bytes fails even when its CRC is right, and the reason then names those
  // bytes. A wrong CRC is reported first.
  return fl.done(ok && b.size() == crcAt + 2, ok ? "帧后有多余字节" : "CRC错误");
}

// An answer the decoder took, from its start s within the bytes.
void placeAnswer(FieldList& fl, std::size_t s, ModbusAnswer answer, const ModbusReading& r) {
  const Bytes& b = fl.frame();
  // The decoder's value functions expect the answer to begin at index 0, while the fields are
  // placed by position in the whole frame, hence w beside s.
  const std::uint8_t* w = b.data() + s;
  fl.add("从站地址", s, 1, std::to_string(w[0]));
  fl.add("功能码", s + 1, 1, functionText(w[1]));
  std::size_t crcAt = s + 2;
  switch (answer) {
    case ModbusAnswer::Exception:
      fl.add("异常码", s + 2, 1, modbusExceptionText(w[2]));
      crcAt = s + 3;
      break;
    case ModbusAnswer::NewAddress:
      fl.add("起始寄存器", s + 2, 2, registerText(b, s + 2));
      fl.add("寄存器数", s + 4, 2, wordValue(b, s + 4));
      // The acknowledgement of a write repeats only register and count, with no data, so the CRC
      // follows at byte 6.
      crcAt = s + 6;
      break;
    default: {
      fl.add("字节数", s + 2, 1, std::to_string(w[2]));
      crcAt = s + 3 + w[2];
      std::string value;
      const char* name = "数值V";
      const char* control = "edMODBUSData.text";
      switch (answer) {
        case ModbusAnswer::RegisterValue: value = modbusRegisterValueText(modbusValueOf(w), r.hexDigits); break;
        case ModbusAnswer::ScaledValue: value = modbusScaledValueText(modbusValueOf(w)); break;
        case ModbusAnswer::FloatValue: value = modbusFloatText(modbusFloatOf(w)); name = "浮点数"; break;
        // The address is read from the first data byte, but the field covers the whole two-byte
        // register.
        case ModbusAnswer::SlaveZeroAddress: value = std::to_string(w[3]); name = "表地址"; control = "edMODBUSAddr.text"; break;
        // An empty control name marks an answer without a value of its own; its bytes then appear
        // only as data.
        default: control = ""; break;
      }
      if (*control) fl.add(name, s + 3, answer == ModbusAnswer::SlaveZeroAddress ? 2 : 4, value, control);
      placeData(fl, s + 3, crcAt);
      break;
    }
  }
  placeCrc(fl, s, crcAt, CrcOrder::LowFirst);
  if (b.size() > crcAt + 2) fl.add("帧后字节", crcAt + 2, b.size() - crcAt - 2, "帧外");
}

}  // namespace

FrameAnnotation annotateModbusFrame(const Bytes& b, FrameDirection direction, const ModbusReading& r) {
  FieldList fl(b);
  // Below, the function code is read without another check, so two bytes are the minimum.
  if (b.size() < 2) {
    if (!b.empty()) fl.add("从站地址", 0, 1, std::to_string(b[0]));
    return fl.done(false, "帧不完整");
  }
  if (direction != FrameDirection::Request) {
    const ModbusLocation at = locateModbusAnswer(b, r.addresses);
    if (at.match == AnswerMatch::Kind::Accepted) {
      // The decoder reports cut-off leading bytes and the start within the remainder separately;
      // the position in the whole frame is their sum.
      const std::size_t s = at.trimmed + at.start;
      if (s > 0) {
        // A slave-00H answer carries eight bytes in front of the real one.
        const bool lead = at.trimmed == kSlaveZeroLead && at.start == 0;
        fl.add(lead ? "从站0前导" : "跳过", 0, s, lead ? hexOf(b.data(), s) : "解码器跳过的字节");
      }
      placeAnswer(fl, s, at.answer, r);
      return fl.done(true);
    }
    // Unknown direction: an answer by its shape (a byte count that fits, an
    // exception), else a request.
    const bool answerShaped = (b.size() > 2 && (b[1] == kReadHolding || b[1] == kReadInput) &&
                               b.size() == static_cast<std::size_t>(b[2]) + 5 && b.size() != 8) ||
                              ((b[1] & 0x80) && b.size() == 5);
    // A read answer has five bytes around its data, so its size is the byte count plus 5. Eight
    // bytes are left out because a read request has that size too: with 03H as the high byte of
    // its register it would pass for an answer with three data bytes.
    if (direction == FrameDirection::Answer || answerShaped) {
      // A slave-00H answer's eight bytes in front of the frame.
      std::size_t s = 0;
      // A read answer with a byte count of 0 would carry no data, so a zero there in a longer
      // frame points to leading bytes. The length test also keeps the byte count of the real
      // answer within reach.
      const bool zeroRead = b[0] == 0x00 && b[1] == kReadHolding && b.size() > kSlaveZeroLead + 2 && b[2] == 0x00;
      const bool zeroAck = b[0] == 0x00 && b[1] == kWriteMultiple && b.size() >= kSlaveZeroLead + 8;
      if (zeroRead || zeroAck) {
        s = kSlaveZeroLead;
        fl.add("从站0前导", 0, s, hexOf(b.data(), s));
      }
      fl.add("从站地址", s, 1, std::to_string(b[s]));
      fl.add("功能码", s + 1, 1, functionText(b[s + 1]));
      std::size_t crcAt = b.size() - 2;
      if ((b[s + 1] == kReadHolding || b[s + 1] == kReadInput) && b.size() > s + 2) {
        fl.add("字节数", s + 2, 1, std::to_string(b[s + 2]));
        // Takes the smaller of the announced end and the last two bytes, so a wrong byte count
        // cannot place the CRC outside the frame.
        crcAt = std::min<std::size_t>(s + 3 + b[s + 2], b.size() - 2);
      } else if (b[s + 1] == kWriteMultiple && b.size() >= s + 8) {
        crcAt = s + 6;
      } else if ((b[s + 1] & 0x80) && b.size() >= s + 5) {
        fl.add("异常码", s + 2, 1, modbusExceptionText(b[s + 2]));
        crcAt = s + 3;
      }
      placeData(fl, s + 2, crcAt);
      const bool crc = placeCrc(fl, s, crcAt, CrcOrder::LowFirst);
      if (b.size() > crcAt + 2) fl.add("帧后字节", crcAt + 2, b.size() - crcAt - 2, "帧外");
      // The decoder has already refused this answer, so the verdict is negative even with a
      // correct CRC; the CRC only decides which reason is given.
      return fl.done(false, crc ? "不是本页等待的应答（从站地址或格式）" : "CRC错误");
    }
  }
  return annotateRequest(fl, r);
}

}  // namespace velmora
