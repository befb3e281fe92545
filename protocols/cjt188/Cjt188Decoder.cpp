#include "protocols/cjt188/Cjt188Decoder.h"

#include <algorithm>

#include "model/FrmMain.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/cjt188/Cjt188Frame.h"
#include "protocols/common/Codecs.h"
#include "protocols/common/SumCheckedFrame.h"

namespace velmora {

namespace at = cjt188_at;

namespace {

const Bytes kPreambleMarker{0xFE, 0xFE, 0xFE, 0x68};

std::string hexOf(std::uint8_t b) { return addressText(&b, 1, ByteOrder::TextOrder); }

// Offsets 14 .. L + 10 hold the data; an offset beyond them is not in the frame.
bool reaches(const AnswerFrame& frame, std::size_t offset) { return offset + 3 <= frame.size; }

void showTypeText(Cjt188Controls& c, std::uint8_t type) {
  switch (type) {
    case 0x10: c.lblMType188.setCaption("水表"); break;
    case 0x30: c.lblMType188.setCaption("气表"); break;
    case 0x40: c.lblMType188.setCaption("电表"); break;
    default: break;
  }
}

void showIdentifier(Cjt188Controls& c, const AnswerFrame& frame) {
  c.lblDi01.setCaption(hexOf(frame[at::Identifier]) + hexOf(frame[at::Identifier + 1]));
  c.lblSer.setCaption(hexOf(frame[at::Ser]));
}

void showAddress(TFrmMain& f, const AnswerFrame& frame) { cjt188Controls(f).edtDz188.setText(cjt188AnswerAddress(frame.data)); }

// Valve, battery and magnet from the status byte ST0.
void showStatusBits(Cjt188Controls& c, std::uint8_t st0) {
  switch (st0 & 0x03) {
    case 0x00: c.lblMotorState188.setCaption("开"); break;
    case 0x01: c.lblMotorState188.setCaption("关"); break;
    case 0x03: c.lblMotorState188.setCaption("异常"); break;
    default: break;  // 10: not a valve state the meter reports
  }
  c.lblBatteryState188.setCaption((st0 & 0x04) ? "欠压" : "正常");
  c.lblMagneticState188.setCaption((st0 & 0x20) ? "有" : "无");
}

void showExtendedReadData(Cjt188Controls& c, const AnswerFrame& frame) {
  const std::uint8_t length = frame[at::Length];
  if (length == 0x09 || length == 0x0A) {
    const std::size_t s = length == 0x09 ? 18 : 19;
    c.lblS0.setCaption(hexOf(frame[s]));
    c.lblS1.setCaption(hexOf(frame[s + 1]));
    c.lblDs188Cur.setCaption(c.lblDs188.caption());
    c.lblDateTime188.setCaption("");
    c.lblDs188Dong.setCaption("");
    showStatusBits(c, frame[s]);
  } else if (length == 0x16) {
    c.pnl188ExtendData.setVisible(true);
    c.lblDs188Cur.setCaption(c.lblDs188.caption());
    c.lblDs188Dong.setCaption(cjt188FlowText(frame.data + 19));
    std::string clock;
    for (std::size_t i = 30; i >= 24; --i) clock += hexOf(frame[i]);
    c.lblDateTime188.setCaption(clock);
    c.lblS0.setCaption(hexOf(frame[31]));
    c.lblS1.setCaption(hexOf(frame[32]));
    showStatusBits(c, frame[31]);
  }
}

void countAnswer(TFrmMain& f) {
  Cjt188Controls& c = cjt188Controls(f);
  c.Cjt188Counts.countAnswered();
  c.lblCount188.setCaption(c.Cjt188Counts.text());
}

void showReadData(TFrmMain& f, Cjt188Controls& c, const AnswerFrame& frame) {
  showSuccess(cjt188Controls(f).lblTxzt188, "读表数据成功");
  showTypeText(c, frame[at::Type]);
  showAddress(f, frame);
  f.state.LastMeterAddress = cjt188Controls(f).edtDz188.text();
  showIdentifier(c, frame);
  // A short answer does not reach the flow: the reading boxes keep what they held.
  if (reaches(frame, at::Data + 3)) {
    c.lblDs188.setCaption(cjt188FlowText(frame.data + at::Data));
    c.edtDs188.setText(c.lblDs188.caption());
  }
  c.pnl188ExtendData.setVisible(c.ckShowExtend188Data.checked());
  showExtendedReadData(c, frame);
  countAnswer(f);
}

// The answers to the writes and the valve: address, identifier and the two
// status bytes where the answer carries them.
void showAcknowledgement(TFrmMain& f, Cjt188Controls& c, const AnswerFrame& frame, const char* success) {
  showSuccess(cjt188Controls(f).lblTxzt188, success);
  showTypeText(c, frame[at::Type]);
  showAddress(f, frame);
  showIdentifier(c, frame);
  if (reaches(frame, at::Data)) c.lblS0.setCaption(hexOf(frame[at::Data]));
  if (reaches(frame, at::Data + 1)) c.lblS1.setCaption(hexOf(frame[at::Data + 1]));
}

void showReadAddress(TFrmMain& f, Cjt188Controls& c, const AnswerFrame& frame) {
  showSuccess(cjt188Controls(f).lblTxzt188, "读表地址成功");
  const std::uint8_t type = frame[at::Type];
  showTypeText(c, type);
  for (int item = 0; item < static_cast<int>(kCjt188MeterTypes.size()); ++item) {
    if (kCjt188MeterTypes[static_cast<std::size_t>(item)] != type || c.rgpMType.itemIndex() == item) continue;
    c.rgpMType.setItemIndex(item);
    // A radio group runs its click handler when code changes its selection.
    if (c.rgpMType.onClick) c.rgpMType.onClick(&c.rgpMType);
  }
  showAddress(f, frame);
  showIdentifier(c, frame);
}

void showCopyright(TFrmMain& f, Cjt188Controls& c, const AnswerFrame& frame) {
  showSuccess(cjt188Controls(f).lblTxzt188, "读版权信息成功");
  showAddress(f, frame);
  showIdentifier(c, frame);
  countAnswer(f);
  if (Control* memo = f.textMemo()) memo->setLines({hexText(frame.bytes())});
}

// The meter's abnormal answer: from the meter (bit 7) and abnormal (bit 6),
// the rest of the code that of the normal answer (C1H for 81H).
bool isRefusal(std::uint8_t control) { return (control & 0xC0) == 0xC0; }

// The failure text of a refusal, by the normal answer it stands for;
// nullptr for a code the page does not send a request for.
const char* refusalText(std::uint8_t normal) {
  switch (normal) {
    case 0x81: return "读表数据失败";
    case 0x82: return "读版权信息失败";
    case 0x83: return "读表地址失败";
    case 0x95: return "设置地址失败";
    case 0x96: return "设置读数失败";
    case 0xA5: return "阀门操作失败";
    case 0x84: return "命令操作失败";
    default: return nullptr;
  }
}

bool sentReadData(const Bytes& sent) {
  return sent.size() > at::Control && sent[0] == 0x68 && sent[at::Control] == cjt188::ReadData;
}

// A refusal ends the exchange as a failure. A refused read (the read-data
// request, or a refusal of the answers the page counts) is a request made
// and not answered: Total only.
void showRefusal(TFrmMain& f, std::uint8_t control) {
  Cjt188Controls& c = cjt188Controls(f);
  noteRefusal(f);
  const auto normal = static_cast<std::uint8_t>(control & ~0x40);
  const bool readRefused = normal == 0x81 || normal == 0x82 || sentReadData(f.state.SentFrame);
  const char* text = refusalText(normal);
  if (!text) text = readRefused ? "读表数据失败" : "操作失败";
  c.lblTxzt188.setColors(colors::Black, colors::Red);
  c.lblTxzt188.setCaption(text);
  if (readRefused) {
    c.Cjt188Counts.countTimeout();
    c.lblCount188.setCaption(c.Cjt188Counts.text());
  }
}

void showAnswer(TFrmMain& f, const AnswerFrame& frame) {
  Cjt188Controls& c = f.pageControls<Cjt188Controls>();
  if (isRefusal(frame[at::Control])) {
    showRefusal(f, frame[at::Control]);
    return;
  }
  switch (frame[at::Control]) {
    case 0x81: showReadData(f, c, frame); break;
    case 0x82: showCopyright(f, c, frame); break;
    case 0x83: showReadAddress(f, c, frame); break;
    case 0x95:
      showSuccess(c.lblTxzt188, "设置地址成功");
      showTypeText(c, frame[at::Type]);
      showAddress(f, frame);
      showIdentifier(c, frame);
      break;
    case 0x96: showAcknowledgement(f, c, frame, "设置读数成功"); break;
    case 0xA5: showAcknowledgement(f, c, frame, "阀门操作成功"); break;
    case 0x84: showAcknowledgement(f, c, frame, "命令操作完毕"); break;
    default: break;  // accepted as an answer, shown in edtR only
  }
}

}  // namespace

AnswerMatch locate188Answer(const std::uint8_t* work, std::size_t size) {
  static constexpr SumFrameLayout kLayout{at::Length, kCjt188MinimumAnswer, true, 0};
  const SumFrameLocation found = locateSumFrame(work, size, kLayout);
  if (found.complete) return AnswerMatch::accepted(found.start, found.frameLength);
  AnswerMatch waiting = AnswerMatch::needMore();
  if (found.rejected) waiting.rejecting();
  return waiting;
}

std::string cjt188FlowText(const std::uint8_t* b) {
  return hexOf(b[3]) + hexOf(b[2]) + hexOf(b[1]) + "." + hexOf(b[0]);
}

std::string cjt188AnswerAddress(const std::uint8_t* frame) {
  return addressText(frame + at::Address, kCjt188AddressSize, ByteOrder::LastPairFirst);
}

namespace {

// Removing the echo brings no 68H that RecvBuf lacks: without one, neither
// an answer nor the preamble marker can stand in the work copy.
bool holdsStartByte(const RunState& s) {
  return std::find(s.RecvBuf.begin(), s.RecvBuf.end(), 0x68) != s.RecvBuf.end();
}

}  // namespace

void Decode188Answer(TFrmMain& f) {
  static const DecoderRules rules{at::Control, kPreambleMarker, true, nullptr, holdsStartByte};
  runDecoder(
      f, rules, [](const Bytes& work) { return locate188Answer(work); },
      [&f](const AnswerFrame& frame) { showAnswer(f, frame); });
}

}  // namespace velmora
