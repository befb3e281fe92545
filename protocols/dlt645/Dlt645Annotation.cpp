#include "protocols/dlt645/Dlt645Annotation.h"

#include "protocols/common/Codecs.h"
#include "protocols/common/SumFrameFields.h"
#include "protocols/dlt645/Dlt645Decoder.h"
#include "protocols/dlt645/Dlt645Frame.h"

namespace velmora {

using namespace dlt645;

namespace {

const char* controlMeaning(std::uint8_t c) {
  if ((c & 0xC0) == 0xC0) return "异常应答";
  switch (c & 0x1F) {
    case 0x01: return c & 0x80 ? "读数据应答" : "读数据";
    case 0x11: return c & 0x80 ? "读数据应答(2007)" : "读数据(2007)";
    case 0x03: case 0x13: return c & 0x80 ? "读地址应答" : "读地址";
    case 0x04: case 0x14: return c & 0x80 ? "写数据应答" : "写数据";
    case 0x0A: case 0x15: return c & 0x80 ? "写地址应答" : "写地址";
    case 0x0C: case 0x17: return c & 0x80 ? "更改速率应答" : "更改速率";
    case 0x0F: return c & 0x80 ? "改密码应答" : "改密码";
    case 0x09: return c & 0x80 ? "清零应答" : "清零";
    case 0x08: return "广播校时";
    default: return c & 0x80 ? "应答" : "命令";
  }
}

// The data bytes minus 33H, as hex pairs.
std::string dataText(const Bytes& b, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count && i < b.size(); ++i) {
    if (!out.empty()) out += ' ';
    const std::uint8_t v = minus33(b[i]);
    out += addressText(&v, 1, ByteOrder::TextOrder);
  }
  return out;
}

// An identifier as written, DI1 before DI0 (9010), from its bytes on the
// line (DI0 first, plus 33H).
std::string identifierText(const Bytes& b, std::size_t at, std::size_t size) {
  std::string out;
  for (std::size_t i = size; i-- > 0;) {
    const std::uint8_t v = minus33(b[at + i]);
    out += addressText(&v, 1, ByteOrder::TextOrder);
  }
  return out;
}

// The value fields of an answer the decoder shows, at the offsets its rows
// read (offsets from the frame's 68H).
void placeAnswerValues(FieldList& fl, std::size_t s, const Dlt645Display& d, std::uint8_t control, std::uint8_t l,
                       const Bytes& b) {
  const auto id = [&](std::initializer_list<std::uint8_t> wire) {
    std::size_t i = 0;
    for (std::uint8_t w : wire) {
      if (i >= l || b[s + kDataAt + i] != w) return false;
      ++i;
    }
    return true;
  };
  const auto value = [&](const char* name, std::size_t from, std::size_t to, const std::optional<std::string>& v,
                         const char* control) {
    if (v && to < kDataAt + l) fl.add(name, s + from, to - from + 1, *v, control);
  };
  if ((control == 0x81 && (id({0x43}) || id({0x52}))) || (control == 0x91 && l > 4)) {
    const std::size_t first = control == 0x91 ? 14 : 12;
    if (control == 0x91 && id({0x36, 0x38, 0x33, 0x37})) value("阀状态字", 14, 14, d.valveStatus, "lblFzt.caption");
    value("读数", first, first + 3, d.reading, "edtDs.text");
    if (d.y0 && !d.y0->empty()) value("Y0", 17, 17, d.y0, "lblY0.caption");
  }
  if (control == 0x81 && id({0x67, 0xF3})) value("设备编号", 12, 17, d.deviceNumber, "edtSbh.text");
  if (control == 0x81 && id({0x53, 0xF3})) value("运行状态字", 12, 12, d.runStatus, "lblYxzt.caption");
  if (control == 0x81 && id({0x6F, 0xF3})) value("阀状态字", 12, 12, d.valveStatus, "lblFzt.caption");
  if (control == 0x81 && id({0x70, 0xF3})) value("硬件状态字", 12, 12, d.hardwareStatus, "lblYjzt.caption");
  if (control == 0x81 && id({0x71, 0xF3})) value("磁干扰次数", 12, 13, d.interference, "lblCgrcs.caption");
  if (control == 0x8F) value("密码", 10, 13, d.password, "edtOm.text");
  if (control == 0x8C && l >= 1) fl.add("速率特征字", s + kDataAt, 1, d.status.value_or(dataText(b, s + kDataAt, 1)));
  if (control == 0xC4 && l >= 1) fl.add("错误信息字", s + kDataAt, 1, d.status.value_or(dataText(b, s + kDataAt, 1)));
  if ((control & 0xC0) == 0xC0 && control != 0xC4 && l >= 1) fl.add("错误信息字", s + kDataAt, 1, dataText(b, s + kDataAt, 1));
}

}  // namespace

FrameAnnotation annotate645Frame(const Bytes& b, FrameDirection direction) {
  FieldList fl(b);
  const SumFrameSpan span = placeSumFrameLead(fl, kDlt645Layout);
  if (!span.found) return fl.done(false, "没有起始符68H");
  const std::size_t s = span.start;
  if (fl.has(s + kAddressAt, 6)) {
    fl.add("地址", s + kAddressAt, 6, addressText(b.data() + s + kAddressAt, 6, ByteOrder::LastPairFirst),
           direction == FrameDirection::Request ? "" : "edtDz.text");
  } else {
    fl.add("地址", s + kAddressAt, 6, "不完整");
  }
  if (!fl.has(s + kLengthAt)) return fl.done(false, "帧不完整");
  const std::uint8_t control = b[s + kControlAt];
  const std::uint8_t l = b[s + kLengthAt];
  fl.add("控制码", s + kControlAt, 1, byteText(control) + " " + controlMeaning(control));
  const bool answer = direction == FrameDirection::Answer || (direction == FrameDirection::Either && (control & 0x80));
  const std::size_t dataEnd = s + kDataAt + l;
  if (answer && span.complete) {
    placeAnswerValues(fl, s, decode645Frame(b.data() + s, b.size() - s, false, std::nullopt), control, l, b);
  }
  // The identifier: two bytes in the 1997 edition, four in the 2007 one.
  const bool edition2007 = (control & 0x1F) == 0x11;
  const std::size_t idSize = (control & 0x1F) == 0x01 ? 2 : edition2007 ? 4 : 0;
  if (idSize && l >= idSize && fl.has(s + kDataAt, idSize)) {
    fl.add("数据标识", s + kDataAt, idSize, identifierText(b, s + kDataAt, idSize));
  }
  if (l > 0 && fl.has(s + kDataAt)) {
    const std::size_t count = std::min<std::size_t>(l, b.size() - s - kDataAt);
    // Data no row of the page reads: each byte minus 33H.
    for (std::size_t i = 0; i < count; ++i) fl.add("数据", s + kDataAt + i, 1, dataText(b, s + kDataAt + i, 1));
  }
  placeSumFrameTail(fl, span, kDlt645Layout);
  if (b.size() < dataEnd + 2) return fl.done(false, "帧不完整：长度" + std::to_string(l) + "需要" +
                                                        std::to_string(dataEnd + 2 - s) + "字节");
  if (answer && !span.complete) return fl.done(false, "校验和错误");
  return fl.done(true);
}

}  // namespace velmora
