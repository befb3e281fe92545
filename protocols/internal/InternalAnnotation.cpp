#include "protocols/internal/InternalAnnotation.h"

#include <array>

#include "platform/Bytes.h"
#include "protocols/common/Codecs.h"
#include "protocols/internal/InternalCrc16.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/InternalFields.h"

namespace velmora {

namespace {

constexpr std::array<std::uint8_t, 5> kRequestHeader{'B', 'B', 'B', 'B', 'S'};
constexpr std::array<std::uint8_t, 5> kAnswerHeader{'S', 'S', 'S', 'S', 'B'};
constexpr std::size_t kAckLength = 13;

std::string hexOf(const std::uint8_t* b, std::size_t n) { return addressText(b, n, ByteOrder::TextOrder); }

std::size_t find(const Bytes& b, const std::array<std::uint8_t, 5>& header) {
  const std::uint8_t* at = findSequence(b.data(), b.data() + b.size(), header.data(), header.size());
  return at ? static_cast<std::size_t>(at - b.data()) : npos;
}

std::string commandText(std::uint8_t c) {
  const std::string code = hexOf(&c, 1) + "H";
  if (c >= 0x20 && c < 0x7F) return code + " '" + std::string(1, static_cast<char>(c)) + "'";
  return code;
}

// The CRC (high byte first) over [from, checkAt) and the end byte "E".
bool placeTail(FieldList& fl, std::size_t from, std::size_t checkAt) {
  const Bytes& b = fl.frame();
  if (!fl.has(checkAt, 2)) return false;
  const std::uint16_t crc = InternalCrc16(b.data() + from, checkAt - from);
  const std::uint16_t sent = static_cast<std::uint16_t>(b[checkAt] << 8 | b[checkAt + 1]);
  const std::uint8_t want[2] = {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
  fl.check("CRC", checkAt, 2, crc == sent, hexOf(&b[checkAt], 2) + (crc == sent ? "" : "，应为" + hexOf(want, 2)));
  const bool end = fl.has(checkAt + 2) && b[checkAt + 2] == 'E';
  if (fl.has(checkAt + 2)) fl.check("结束符", checkAt + 2, 1, end, commandText(b[checkAt + 2]));
  return crc == sent && end;
}

bool crcHolds(const Bytes& b, std::size_t s, std::size_t n) {
  if (n < kAckLength || s + n > b.size()) return false;
  const std::uint16_t crc = InternalCrc16(b.data() + s + 5, n - 8);
  return crc == static_cast<std::uint16_t>(b[s + n - 3] << 8 | b[s + n - 2]);
}

// The answer's length: the page's length for its command, or for the
// lengths that depend on the meter (the self-test's wheels, the version
// texts) the longest the CRC holds for; else every byte.
std::size_t answerLength(const Bytes& b, std::size_t s, std::uint8_t command) {
  const std::size_t fixed = command == 'T' || command == 'F' ? 0 : internalAnswerLength(command, 0, 0);
  if (fixed) return fixed;
  for (std::size_t n = b.size() - s; n >= kAckLength; --n) {
    if (b[s + n - 1] == 'E' && crcHolds(b, s, n)) return n;
  }
  return b.size() - s;
}

FrameAnnotation annotateRequest(FieldList& fl, std::size_t s) {
  const Bytes& b = fl.frame();
  if (s > 0) fl.add("前导符", 0, s, std::to_string(s) + " × FEH");
  fl.add("帧头", s, 5, "BBBBS");
  if (!fl.has(s + 5, 4)) {
    fl.add("地址", s + 5, 4, "不完整");
    return fl.done(false, "帧不完整");
  }
  fl.add("地址", s + 5, 4, internalAddressText(&b[s + 5]));
  if (b.size() < s + 5 + 4 + 1 + 3) return fl.done(false, "帧不完整");
  fl.add("命令", s + 9, 1, commandText(b[s + 9]));
  const std::size_t checkAt = b.size() - 3;
  for (std::size_t i = s + 10; i < checkAt; ++i) fl.add("数据", i, 1, hexOf(&b[i], 1));
  const bool ok = placeTail(fl, s + 5, checkAt);
  return fl.done(ok, ok ? "" : "CRC或结束符错误");
}

FrameAnnotation annotateAnswer(FieldList& fl, std::size_t s) {
  const Bytes& b = fl.frame();
  if (s > 0) fl.add("跳过", 0, s, "解码器跳过的字节");
  fl.add("帧头", s, 5, "SSSSB");
  if (!fl.has(s + 9)) {
    fl.add("地址", s + 5, 4, "不完整");
    return fl.done(false, "帧不完整");
  }
  const std::uint8_t command = b[s + 9];
  const bool known = command == 'F' || internalAnswerLength(command, 0, 0) != 0 || command == 'T';
  // The node commands write the node-address box.
  const bool meterAddress = known && command != 'O' && command != 'C';
  fl.add("地址", s + 5, 4, internalAddressText(&b[s + 5]), meterAddress ? "edtAddress.text" : "");
  fl.add("命令", s + 9, 1, commandText(command));
  const std::size_t n = answerLength(b, s, command);
  if (b.size() < s + n) {
    for (std::size_t i = s + 10; i < b.size(); ++i) fl.add("数据", i, 1, hexOf(&b[i], 1));
    return fl.done(false, "帧不完整：需要" + std::to_string(n) + "字节");
  }
  const std::size_t checkAt = s + n - 3;
  if (command == 'R' || command == 'T') {
    const bool selfTest = command == 'T';
    fl.add("类型", s + 10, 1, meterKindText(b[s + 10]), "lblMType.caption");
    fl.add("状态", s + 11, 1, meterStatusText(b[s + 11], selfTest), "lblMStatus.caption");
    fl.add("读数", s + 12, 4, scaledReadingText(readingCount(&b[s + 12]), b[s + 10] & 0x0F), "lblValue.caption");
    fl.add("密码区", s + 16, 4, passwordText(&b[s + 16]), "lblPassword.caption");
    if (selfTest && checkAt > s + 20) fl.add("字轮数据", s + 20, checkAt - s - 20, hexOf(&b[s + 20], checkAt - s - 20));
  } else if (checkAt > s + 10) {
    fl.add("文本", s + 10, checkAt - s - 10, gbkText(&b[s + 10], checkAt - s - 10));
  }
  const bool ok = placeTail(fl, s + 5, checkAt);
  if (b.size() > s + n) fl.add("帧后字节", s + n, b.size() - s - n, "帧外");
  if (!known) return fl.done(false, "未知命令");
  return fl.done(ok, ok ? "" : "CRC或结束符错误");
}

}  // namespace

FrameAnnotation annotateInternalFrame(const Bytes& b, FrameDirection direction) {
  FieldList fl(b);
  const std::size_t request = find(b, kRequestHeader);
  const std::size_t answer = find(b, kAnswerHeader);
  if (direction != FrameDirection::Answer && request != npos && (answer == npos || request < answer)) {
    // A request's bytes in front of its header are the FE preamble.
    bool preamble = true;
    for (std::size_t i = 0; i < request; ++i) preamble = preamble && b[i] == 0xFE;
    if (preamble) return annotateRequest(fl, request);
  }
  if (direction != FrameDirection::Request && answer != npos) return annotateAnswer(fl, answer);
  return fl.done(false, direction == FrameDirection::Answer ? "没有帧头SSSSB" : "没有帧头");
}

}  // namespace velmora
