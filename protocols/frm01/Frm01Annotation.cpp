#include "protocols/frm01/Frm01Annotation.h"

#include <algorithm>

#include "protocols/common/Codecs.h"
#include "protocols/frm01/Frm01Decoder.h"
#include "protocols/frm01/Frm01Frame.h"

namespace velmora {

namespace {

std::string hexOf(const std::uint8_t* b, std::size_t n) { return addressText(b, n, ByteOrder::TextOrder); }

const char* codeMeaning(std::uint8_t code) {
  switch (code) {
    case frm01_code::ReadAddress: return "读表地址";
    case frm01_code::ReadData: return "读表数据";
    case frm01_code::SetAddress: return "设表地址";
    case frm01_code::ChangeAddress: return "改表地址";
    case frm01_code::ValveOpen: return "阀门打开";
    case frm01_code::ValveClose: return "阀门关闭";
    case frm01_code::SetAlarm: return "设置报警";
    default: return "未知代码";
  }
}

bool knownCode(std::uint8_t code) { return std::string(codeMeaning(code)) != "未知代码"; }

// One block at [at, at + size): the code, the address, and what follows.
void placeBlock(FieldList& fl, std::size_t at, std::size_t size, bool answer) {
  const Bytes& b = fl.frame();
  const std::uint8_t code = b[at];
  fl.add(answer ? "应答码" : "命令码", at, 1, hexOf(&b[at], 1) + "H " + codeMeaning(code));
  const bool shown = answer && knownCode(code);
  if (fl.has(at + 1, 2)) fl.add("地址", at + 1, 2, hexOf(&b[at + 1], 2), shown ? "edtKLMbdz.text" : "");
  if (code == frm01_code::ChangeAddress && !answer && fl.has(at + 3, 2)) fl.add("新地址", at + 3, 2, hexOf(&b[at + 3], 2));
  // X4 X5: the meter's status, which the page does not show.
  if (answer && code == frm01_code::ReadData && fl.has(at + 3, 4)) {
    fl.add("表状态", at + 3, 2, hexOf(&b[at + 3], 2));
    fl.add("读数", at + 5, 2, hexOf(&b[at + 5], 2), "lblKLMds.caption");
  }
  for (std::size_t i = at + 3; i < at + size && i < b.size(); ++i) fl.add("数据", i, 1, hexOf(&b[i], 1));
}

// The copy of the block at [at, at + size) right behind it.
bool placeCopy(FieldList& fl, std::size_t at, std::size_t size) {
  const Bytes& b = fl.frame();
  const std::size_t copy = at + size;
  if (!fl.has(copy)) return false;
  const std::size_t n = std::min(size, b.size() - copy);
  const bool same = n == size && std::equal(b.begin() + static_cast<std::ptrdiff_t>(at),
                                            b.begin() + static_cast<std::ptrdiff_t>(at + size),
                                            b.begin() + static_cast<std::ptrdiff_t>(copy));
  fl.check("副本", copy, n, same, same ? "与前一块相同" : n < size ? "不完整" : "与前一块不同");
  return same;
}

}  // namespace

FrameAnnotation annotateFrm01Frame(const Bytes& b, FrameDirection direction) {
  FieldList fl(b);
  if (b.empty()) return fl.done(false, "空帧");
  const bool answer = direction == FrameDirection::Answer ||
                      (direction == FrameDirection::Either && std::find(b.begin(), b.end(), kFrm01Start) != b.end());
  if (!answer) {
    // The valve and alarm commands carry eight bytes, the rest seven.
    const std::uint8_t code = b[0];
    const std::size_t size = code == frm01_code::ValveOpen || code == frm01_code::ValveClose ||
                                     code == frm01_code::SetAlarm
                                 ? kFrm01Block + 1
                                 : kFrm01Block;
    placeBlock(fl, 0, size, false);
    const bool same = placeCopy(fl, 0, size);
    if (b.size() > 2 * size) fl.add("帧后字节", 2 * size, b.size() - 2 * size, "帧外");
    if (!knownCode(code)) return fl.done(false, "未知命令码");
    if (!same) return fl.done(false, "两块不同");
    return fl.done(b.size() == 2 * size, "帧后有多余字节");
  }
  const Frm01Location at = locateFrm01Answer(b.data(), b.size());
  const std::size_t start =
      at.accepted ? at.start : static_cast<std::size_t>(std::find(b.begin(), b.end(), kFrm01Start) - b.begin());
  if (start >= b.size()) return fl.done(false, "没有起始符BBH");
  // The decoder looks from the first BBH on and lets bytes before it be.
  if (start > 0) fl.add("跳过", 0, start, "解码器跳过的字节");
  fl.add("起始符", start, 1, "BBH");
  if (!fl.has(start + 1)) return fl.done(false, "帧不完整");
  placeBlock(fl, start + 1, kFrm01Block, true);
  placeCopy(fl, start + 1, kFrm01Block);
  const std::size_t end = start + kFrm01AnswerLength;
  if (b.size() > end) fl.add("帧后字节", end, b.size() - end, "解码器不看的字节");
  if (!at.accepted) return fl.done(false, b.size() < end ? "帧不完整" : "两块不同");
  return fl.done(true);
}

}  // namespace velmora
