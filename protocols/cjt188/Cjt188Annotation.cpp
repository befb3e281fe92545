#include "protocols/cjt188/Cjt188Annotation.h"

#include "engine/DecoderContract.h"
#include "protocols/cjt188/Cjt188Decoder.h"
#include "protocols/cjt188/Cjt188Frame.h"
#include "protocols/common/Codecs.h"
#include "protocols/common/SumFrameFields.h"

namespace velmora {

namespace at = cjt188_at;

namespace {

constexpr SumFrameLayout kLayout{at::Length, kCjt188MinimumAnswer, true, 0};

std::string hexOf(const std::uint8_t* b, std::size_t n) { return addressText(b, n, ByteOrder::TextOrder); }

const char* typeText(std::uint8_t type) {
  switch (type) {
    case 0x10: return "水表";
    case 0x30: return "气表";
    case 0x40: return "电表";
    case kCjt188WildcardType: return "通配";
    default: return nullptr;
  }
}

const char* controlMeaning(std::uint8_t c) {
  if ((c & 0xC0) == 0xC0) return "异常应答";
  switch (c) {
    case cjt188::ReadData: return "读数据";
    case 0x81: return "读数据应答";
    case 0x02: return "读版权";
    case 0x82: return "读版权应答";
    case cjt188::ReadAddress: return "读地址";
    case 0x83: return "读地址应答";
    case cjt188::ValveNewMode: return "写数据(新方式阀门/校时)";
    case 0x84: return "写数据应答";
    case cjt188::WriteAddress: return "写地址";
    case 0x95: return "写地址应答";
    case cjt188::WriteReading: return "写读数";
    case 0x96: return "写读数应答";
    case cjt188::ValveDefault: return "阀门控制";
    case 0xA5: return "阀门控制应答";
    default: return c & 0x80 ? "应答" : "命令";
  }
}

// The values a shown answer carries, at the offsets the page reads them.
void placeAnswerValues(FieldList& fl, std::size_t s, std::uint8_t control, std::uint8_t l) {
  const Bytes& b = fl.frame();
  const std::uint8_t* frame = b.data() + s;
  const std::size_t size = b.size() - s;
  const auto reaches = [&](std::size_t offset) { return offset + 3 <= size; };
  const auto one = [&](const char* name, std::size_t offset, const char* control) {
    if (offset < size) fl.add(name, s + offset, 1, hexOf(frame + offset, 1), control);
  };
  if (control == 0x81 && reaches(at::Data + 3)) {
    fl.add("当前累积流量", s + at::Data, 4, cjt188FlowText(frame + at::Data), "lblDs188.caption");
    if (l == 0x09 || l == 0x0A) {
      const std::size_t st = l == 0x09 ? 18 : 19;
      one("状态ST0", st, "lblS0.caption");
      one("状态ST1", st + 1, "lblS1.caption");
    } else if (l == 0x16 && size >= 35) {
      fl.add("结算日累积流量", s + 19, 4, cjt188FlowText(frame + 19), "lblDs188Dong.caption");
      std::string clock;
      for (std::size_t i = 30; i >= 24; --i) clock += hexOf(frame + i, 1);
      fl.add("实时时间", s + 24, 7, clock, "lblDateTime188.caption");
      one("状态ST0", 31, "lblS0.caption");
      one("状态ST1", 32, "lblS1.caption");
    }
  }
  if ((control == 0x96 || control == 0xA5 || control == 0x84)) {
    if (reaches(at::Data)) one("状态ST0", at::Data, "lblS0.caption");
    if (reaches(at::Data + 1)) one("状态ST1", at::Data + 1, "lblS1.caption");
  }
  if (control == 0x82 && l > 3) {
    const std::size_t n = std::min<std::size_t>(l - 3, size > at::Data ? size - at::Data : 0);
    if (n) fl.add("版权信息", s + at::Data, n, hexOf(frame + at::Data, n));
  }
}

}  // namespace

FrameAnnotation annotate188Frame(const Bytes& b, FrameDirection direction) {
  FieldList fl(b);
  const SumFrameSpan span = placeSumFrameLead(fl, kLayout);
  if (!span.found) return fl.done(false, "没有起始符68H");
  const std::size_t s = span.start;
  if (!fl.has(s + at::Length)) {
    fl.add("表类型", s + at::Type, 1, "");
    fl.add("地址", s + at::Address, kCjt188AddressSize, "不完整");
    return fl.done(false, "帧不完整");
  }
  const std::uint8_t control = b[s + at::Control];
  const std::uint8_t l = b[s + at::Length];
  const bool answer = direction == FrameDirection::Answer || (direction == FrameDirection::Either && (control & 0x80));
  // What the page shows of an answer: nothing of a refusal or of a code it
  // does not know; the type only where the answer's row shows it.
  const bool shown = answer && (control & 0xC0) != 0xC0 &&
                     (control == 0x81 || control == 0x82 || control == 0x83 || control == 0x95 || control == 0x96 ||
                      control == 0xA5 || control == 0x84);
  const std::uint8_t type = b[s + at::Type];
  const char* typeName = typeText(type);
  fl.add("表类型", s + at::Type, 1, typeName ? std::string(typeName) : hexOf(&b[s + at::Type], 1) + "H",
         shown && control != 0x82 && typeName && type != kCjt188WildcardType ? "lblMType188.caption" : "");
  fl.add("地址", s + at::Address, kCjt188AddressSize, cjt188AnswerAddress(b.data() + s), shown ? "edtDz188.text" : "");
  fl.add("控制码", s + at::Control, 1, byteText(control) + " " + controlMeaning(control));
  if (l >= 2 && fl.has(s + at::Identifier, 2)) {
    fl.add("数据标识", s + at::Identifier, 2, hexOf(&b[s + at::Identifier], 2), shown ? "lblDi01.caption" : "");
  }
  if (l >= 3 && fl.has(s + at::Ser)) fl.add("序号SER", s + at::Ser, 1, hexOf(&b[s + at::Ser], 1), shown ? "lblSer.caption" : "");
  if (shown && span.complete) placeAnswerValues(fl, s, control, l);
  const std::size_t dataEnd = s + at::Identifier + l;
  for (std::size_t i = s + at::Identifier; i < dataEnd && i < b.size(); ++i) fl.add("数据", i, 1, hexOf(&b[i], 1));
  placeSumFrameTail(fl, span, kLayout);
  if (b.size() < dataEnd + 2) return fl.done(false, "帧不完整");
  if (!answer) {
    const bool sum = sum8(b.data() + s, dataEnd - s) == b[dataEnd];
    return fl.done(sum && b[dataEnd + 1] == 0x16 && b.size() == dataEnd + 2, "校验和或结束符错误");
  }
  if (!span.complete) return fl.done(false, b.size() > dataEnd + 2 ? "帧后有多余字节" : "校验和错误");
  return fl.done(true);
}

}  // namespace velmora
