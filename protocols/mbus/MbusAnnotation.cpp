#include "protocols/mbus/MbusAnnotation.h"

#include <cstdio>

#include "protocols/mbus/MbusLink.h"
#include "protocols/mbus/MbusRecords.h"

namespace velmora {

using namespace mbus;

namespace {

std::string hex2(std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02XH", b);
  return buf;
}

std::string controlMeaning(std::uint8_t c) {
  const std::string fcb = (c & kFcb) ? " FCB=1" : " FCB=0";
  if (c == kSndNke) return "SND_NKE";
  if ((c & 0xDF) == kReqUd2) return "REQ_UD2" + fcb;
  if ((c & 0xDF) == 0x5A) return "REQ_UD1" + fcb;
  if ((c & 0xDF) == kSndUd) return "SND_UD" + fcb;
  if ((c & 0xCF) == kRspUd) return "RSP_UD";
  return "控制域" + hex2(c);
}

std::string ciMeaning(std::uint8_t ci) {
  if (ci == kCiDataSend) return "数据发送";
  if (ci == kCiSelect) return "次地址选择";
  if (ci >= kCiBaudFirst && ci <= kCiBaudFirst + 7) return "波特率" + std::to_string(kBaudRates[ci - kCiBaudFirst]);
  if (ci == kCiApplicationError) return "应用错误";
  if (ci == kCiLongHeader) return "长数据头";
  if (ci == kCiShortHeader) return "短数据头";
  if (ci == kCiNoHeader) return "无数据头";
  return hex2(ci);
}

// The first record of a quantity that the page's headline box shows.
bool isHeadline(const MbusRecord& r, const char* name) {
  return r.name == name && r.function == MbusFunction::Instantaneous && r.storage == 0 && r.tariff == 0 &&
         r.subunit == 0 && !r.value.empty();
}

void placeUserData(FieldList& fl, const Bytes& b, std::size_t at, std::size_t size, std::uint8_t ci, bool answer) {
  const MbusTelegram t = decodeMbusUserData(ci, b.data() + at, size);
  if (ci == kCiSelect && size >= 8) {
    MbusSecondary s;
    for (int i = 0; i < 4; ++i) s.id[i] = b[at + static_cast<std::size_t>(i)];
    fl.add("表号", at, 4, mbusSecondaryDigits(s));
    fl.add("制造商", at + 4, 2, mbusManufacturerLetters(static_cast<std::uint16_t>(b[at + 4] | b[at + 5] << 8)));
    fl.add("版本", at + 6, 1, hex2(b[at + 6]));
    fl.add("介质", at + 7, 1, hex2(b[at + 7]));
    return;
  }
  if (ci == kCiApplicationError) {
    if (size > 0) fl.add("错误码", at, 1, std::to_string(b[at]));
    return;
  }
  const MbusHeader& h = t.header;
  if (h.present && h.longHeader) {
    fl.add("表号", at, 4, h.ident, answer ? "edMBUSIdent.text" : "");
    fl.add("制造商", at + 4, 2, h.manufacturerLetters, answer ? "lblMBUSManufacturer.caption" : "");
    fl.add("版本", at + 6, 1, hex2(h.version));
    fl.add("介质", at + 7, 1, mbusMediumName(h.medium), answer ? "lblMBUSMedium.caption" : "");
    fl.add("访问序号", at + 8, 1, std::to_string(h.access));
    fl.add("状态", at + 9, 1, mbusStatusText(h.status), answer ? "lblMBUSStatus.caption" : "");
    fl.add("签名", at + 10, 2, "");
  } else if (h.present) {
    fl.add("访问序号", at, 1, std::to_string(h.access));
    fl.add("状态", at + 1, 1, mbusStatusText(h.status));
    fl.add("签名", at + 2, 2, "");
  }
  bool volumeShown = false;
  bool energyShown = false;
  for (const MbusRecord& r : t.records) {
    const std::size_t head = at + r.offset;
    const std::size_t data = at + r.dataOffset;
    if (data > head) fl.add("DIF/VIF", head, data - head, r.name);
    std::string control;
    if (answer && !volumeShown && isHeadline(r, "体积")) {
      control = "edMBUSVolume.text";
      volumeShown = true;
    } else if (answer && !energyShown && isHeadline(r, "能量")) {
      control = "edMBUSEnergy.text";
      energyShown = true;
    }
    if (!r.data.empty()) fl.add(r.name, data, r.data.size(), r.valueWithUnit(), control);
  }
  if (t.manufacturerDataPresent) {
    const std::size_t dif = at + size - t.manufacturerData.size() - 1;
    fl.add(t.moreFollows ? "更多记录(1FH)" : "厂家数据(0FH)", dif, 1, "");
    if (!t.manufacturerData.empty()) fl.add("厂家数据", dif + 1, t.manufacturerData.size(), "");
  }
  if (!t.error.empty()) fl.add("数据记录错误", at, size, t.error);
}

}  // namespace

FrameAnnotation annotateMbusFrame(const Bytes& b, FrameDirection direction) {
  FieldList fl(b);
  if (b.empty()) return fl.done(false, "没有数据");
  if (b[0] == kAck) {
    fl.add("确认", 0, 1, "E5H");
    if (b.size() > 1) return fl.done(false, "E5H之后还有数据");
    return fl.done(true);
  }
  if (b[0] == kShortStart) {
    fl.add("起始符", 0, 1, "10H");
    if (b.size() < 5) return fl.done(false, "帧不完整");
    fl.add("控制域", 1, 1, controlMeaning(b[1]));
    fl.add("地址", 2, 1, std::to_string(b[2]));
    const bool sum = b[3] == mbusChecksum(b.data() + 1, 2);
    fl.check("校验和", 3, 1, sum, hex2(b[3]));
    fl.check("结束符", 4, 1, b[4] == kStop, hex2(b[4]));
    if (!sum || b[4] != kStop) return fl.done(false, sum ? "结束符错误" : "校验和错误");
    if (b.size() > 5) return fl.done(false, "帧后还有数据");
    return fl.done(true);
  }
  if (b[0] != kLongStart) return fl.done(false, "没有起始符68H、10H或E5H");
  fl.add("起始符", 0, 1, "68H");
  if (b.size() < 4) return fl.done(false, "帧不完整");
  const std::uint8_t l = b[1];
  fl.check("长度", 1, 2, b[1] == b[2] && l >= 3, std::to_string(l));
  fl.check("起始符", 3, 1, b[3] == kLongStart, hex2(b[3]));
  if (b[1] != b[2] || b[3] != kLongStart || l < 3) return fl.done(false, "帧头错误");
  const std::size_t total = static_cast<std::size_t>(l) + 6;
  const bool answer = direction == FrameDirection::Answer ||
                      (direction == FrameDirection::Either && b.size() > 4 && (b[4] & 0xCF) == kRspUd);
  if (b.size() > 4) fl.add("控制域", 4, 1, controlMeaning(b[4]));
  if (b.size() > 5) fl.add("地址", 5, 1, std::to_string(b[5]));
  if (b.size() > 6) fl.add("CI", 6, 1, ciMeaning(b[6]));
  if (b.size() < total) return fl.done(false, "帧不完整：长度" + std::to_string(l) + "需要" + std::to_string(total) + "字节");
  placeUserData(fl, b, 7, static_cast<std::size_t>(l) - 3, b[6], answer);
  const bool sum = b[total - 2] == mbusChecksum(b.data() + 4, l);
  fl.check("校验和", total - 2, 1, sum, hex2(b[total - 2]));
  fl.check("结束符", total - 1, 1, b[total - 1] == kStop, hex2(b[total - 1]));
  if (!sum) return fl.done(false, "校验和错误");
  if (b[total - 1] != kStop) return fl.done(false, "结束符错误");
  if (b.size() > total) return fl.done(false, "帧后还有数据");
  return fl.done(true);
}

}  // namespace velmora
