#include "protocols/dlt645/Dlt645Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/common/Codecs.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/dlt645/Dlt645Frame.h"

namespace velmora {

using namespace dlt645;

namespace {

const char kDigits[] = "0123456789ABCDEF";

std::string hex2(std::uint8_t b) { return {kDigits[b >> 4], kDigits[b & 0x0F]}; }

// The data field of one accepted frame.
class DataField {
 public:
  explicit DataField(const std::uint8_t* frame) : frame_(frame), length_(frame[kLengthAt]) {}

  std::size_t length() const { return length_; }
  // Offsets first..last, all inside the data field.
  bool holds(std::size_t first, std::size_t last) const { return first >= kDataAt && last < kDataAt + length_; }
  bool holds(std::size_t at) const { return holds(at, at); }
  // The on-wire bytes at offset at equal wire (plus 33H form).
  bool is(std::size_t at, std::initializer_list<std::uint8_t> wire) const {
    if (!holds(at, at + wire.size() - 1)) return false;
    return std::equal(wire.begin(), wire.end(), frame_ + at);
  }
  std::uint8_t wire(std::size_t at) const { return frame_[at]; }
  std::uint8_t value(std::size_t at) const { return minus33(frame_[at]); }
  // Decoded bytes at the offsets in this order, as hexadecimal pairs.
  std::string digits(std::initializer_list<std::size_t> offsets) const {
    std::string out;
    for (std::size_t at : offsets) out += hex2(value(at));
    return out;
  }

 private:
  const std::uint8_t* frame_;
  std::size_t length_;
};

std::string answerAddress(const std::uint8_t* frame) {
  return addressText(frame + kAddressAt, 6, ByteOrder::LastPairFirst);
}

// The whole part of a reading as a decimal number. Six decimal digits go
// out without leading zeros; a digit that is no decimal digit (a meter that
// sends no BCD) leaves the six digits as they came.
std::string wholeReading(const std::string& six) {
  for (char c : six) {
    if (c < '0' || c > '9') return six;
  }
  const std::size_t first = six.find_first_not_of('0');
  return first == std::string::npos ? "0" : six.substr(first);
}

// Up to five leading "0" characters removed, so one digit always stays.
std::string withoutLeadingZeros(std::string six) {
  for (int i = 0; i < 5 && !six.empty() && six.front() == '0'; ++i) six.erase(0, 1);
  return six;
}

void success(Dlt645Display& d, const char* text) {
  d.style = Dlt645Display::Style::Success;
  d.status = text;
}

// The Y0 byte follows a reading only in the eight-byte answer.
void showY0(Dlt645Display& d, const DataField& data) {
  d.y0 = data.length() == 8 ? data.digits({17}) : std::string();
}

}  // namespace

std::optional<int> requestedBaudIndex(const Bytes& sent) {
  if (sent.size() < kMinFrame + 1 || sent[0] != kStart || sent[kControlAt] != 0x0C || sent[kLengthAt] != 1) {
    return std::nullopt;
  }
  switch (minus33(sent[kDataAt])) {
    case 0x04: case 0x05: return 0;
    case 0x08: case 0x09: return 1;
    case 0x10: case 0x11: return 2;
    case 0x20: case 0x21: return 3;
    default: return std::nullopt;
  }
}

bool isCountedReadRequest(const Bytes& sent) {
  if (sent.size() < kMinFrame || sent[0] != kStart) return false;
  const std::uint8_t control = sent[kControlAt];
  if (control == 0x11) return true;
  return control == 0x01 && sent[kLengthAt] > 0 && sent.size() > kDataAt &&
         (sent[kDataAt] == 0x43 || sent[kDataAt] == 0x52);
}

Dlt645Display decode645Frame(const std::uint8_t* frame, std::size_t frameLength, bool nodeCommandActive,
                             std::optional<int> sentBaudIndex, bool sentCountedRead) {
  Dlt645Display d;
  if (frameLength < kMinFrame || frameLength < kMinFrame + frame[kLengthAt]) return d;
  const DataField data(frame);
  const std::uint8_t control = frame[kControlAt];
  const std::string address = answerAddress(frame);

  if (control == 0x97 || control == 0x95) success(d, "设置成功");

  if (control == 0x81 && data.is(10, {0x43})) {
    success(d, "读表成功");
    d.meterAddress = address;
    d.lastMeterAddress = address;
    if (data.holds(13, 15)) d.reading = wholeReading(data.digits({15, 14, 13}));
    showY0(d, data);
    d.counted = true;
  }
  if (control == 0x81 && data.is(10, {0x52})) {
    success(d, "读表成功");
    d.meterAddress = address;
    if (data.holds(12, 15)) d.reading = withoutLeadingZeros(data.digits({15, 14, 13})) + "." + data.digits({12});
    showY0(d, data);
    d.counted = true;
  }
  if (control == 0x81 && data.is(10, {0x65, 0xF3})) {
    success(d, "读地址成功");
    d.meterAddress = address;
  }
  if (control == 0x81 && data.is(10, {0x67, 0xF3})) {
    success(d, "读设备编号成功");
    d.meterAddress = address;
    if (data.holds(12, 17)) d.deviceNumber = data.digits({17, 16, 15, 14, 13, 12});
  }
  if (control == 0x81 && data.is(10, {0x53, 0xF3})) {
    success(d, "读运行状态字成功");
    d.meterAddress = address;
    if (data.holds(12)) d.runStatus = data.digits({12});
  }
  if (control == 0x81 && data.is(10, {0x6F, 0xF3})) {
    success(d, "读阀状态字成功");
    d.meterAddress = address;
    if (data.holds(12)) d.valveStatus = data.digits({12});
  }
  if (control == 0x91 && data.is(10, {0x36, 0x38, 0x33, 0x37})) {
    success(d, "读阀状态字成功");
    d.meterAddress = address;
    if (data.holds(14)) d.valveStatus = data.digits({14});
  }
  if (control == 0x81 && data.is(10, {0x70, 0xF3})) {
    success(d, "读硬件状态字成功");
    d.meterAddress = address;
    if (data.holds(12)) d.hardwareStatus = data.digits({12});
  }
  if (control == 0x81 && data.is(10, {0x71, 0xF3})) {
    success(d, "读磁干扰次数成功");
    d.meterAddress = address;
    if (data.holds(12, 13)) d.interference = data.digits({12, 13});
  }
  if (control == 0x91 && data.length() > 4) {
    success(d, "读表成功");
    d.meterAddress = address;
    if (data.holds(14, 17)) d.reading = withoutLeadingZeros(data.digits({17, 16, 15})) + "." + data.digits({14});
    d.counted = true;
  }
  if (control == 0x93) {
    success(d, "读地址成功");
    d.meterAddress = address;
  }
  if (control == 0x9C) success(d, "写操作成功");
  if (control == 0x84) {
    success(d, "写操作成功");
    (nodeCommandActive ? d.nodeAddress : d.meterAddress) = address;
  }
  if (control == 0x8F) {
    success(d, "出厂密码设置成功");
    d.meterAddress = address;
    if (data.holds(10, 13)) d.password = data.digits({10, 11, 12, 13});
  }
  if (control == 0x89) {
    success(d, "总清零成功");
    d.meterAddress = address;
  }
  if (control == 0x8C) {
    d.meterAddress = address;
    // The refusal FFH comes unshifted from some meters and with the 33H
    // offset of every data byte (32H) from others; no rate's feature byte
    // looks like either. Without the byte the answer says neither yes nor no.
    if (data.is(10, {0xFF}) || data.is(10, {0x32})) {
      d.style = Dlt645Display::Style::Denied;
      d.status = "否认速率请求";
    } else if (data.holds(10)) {
      success(d, "速率请求成功");
      d.baudIndex = sentBaudIndex;
    }
  }
  if (control == 0xC4) {
    d.style = Dlt645Display::Style::Refused;
    if (data.is(10, {0x34})) d.status = "非法数据";
    if (data.is(10, {0x35})) d.status = "数据标识错";
    if (data.is(10, {0x37})) d.status = "密码错";
  }
  // The meter's abnormal answer: from the meter (bit 7) and abnormal (bit 6).
  if ((control & 0xC0) == 0xC0) {
    d.refusal = true;
    if (sentCountedRead) {
      d.refusedRead = true;
      d.style = Dlt645Display::Style::Refused;
      if (!d.status) d.status = "读表失败";
    }
  }
  return d;
}

namespace {

void setText(Control& c, const std::optional<std::string>& v) {
  if (v) c.setText(*v);
}
void setCaption(Control& c, const std::optional<std::string>& v) {
  if (v) c.setCaption(*v);
}

void show(TFrmMain& f, Dlt645Controls& p, const Dlt645Display& d) {
  RunState& s = f.state;
  if (d.style) {
    switch (*d.style) {
      case Dlt645Display::Style::Success: p.lblTxzt.setColors(colors::Green, colors::SkyBlue); break;
      case Dlt645Display::Style::Denied: p.lblTxzt.setColors(colors::Red, colors::SkyBlue); break;
      case Dlt645Display::Style::Refused: p.lblTxzt.setColors(colors::Black, colors::Red); break;
    }
  }
  setCaption(p.lblTxzt, d.status);
  setText(p.edtDz, d.meterAddress);
  setText(p.edJAddress645, d.nodeAddress);
  if (d.lastMeterAddress) s.LastMeterAddress = *d.lastMeterAddress;
  setText(p.edtDs, d.reading);
  setCaption(p.lblY0, d.y0);
  setText(p.edtSbh, d.deviceNumber);
  setCaption(p.lblYxzt, d.runStatus);
  setCaption(p.lblFzt, d.valveStatus);
  setCaption(p.lblYjzt, d.hardwareStatus);
  setCaption(p.lblCgrcs, d.interference);
  setText(p.edtOm, d.password);
  if (d.counted) {
    p.Dlt645Counts.countAnswered();
    p.lblCount645.setCaption(p.Dlt645Counts.text());
  }
  if (d.refusal) {
    noteRefusal(f);
    // A refusal the rows give no text of their own ends the exchange all the
    // same: "进行中" must not stand.
    if (p.lblTxzt.caption() == "进行中") {
      p.lblTxzt.setColors(colors::Black, colors::Red);
      p.lblTxzt.setCaption("操作失败");
    }
  }
  // A refused read is a request made and not answered.
  if (d.refusedRead) {
    p.Dlt645Counts.countTimeout();
    p.lblCount645.setCaption(p.Dlt645Counts.text());
  }
  // rgpBaud's own click switches the port, as an operator's choice would.
  if (d.baudIndex && f.rgpBaud.itemIndex() != *d.baudIndex) {
    f.rgpBaud.setItemIndex(*d.baudIndex);
    if (f.rgpBaud.onClick) f.rgpBaud.onClick(&f.rgpBaud);
  }
}

const std::array<std::uint8_t, 4> kPreambleStart{kPreambleByte, kPreambleByte, kPreambleByte, kStart};

// No frame can start in a buffer without a 68H, so a noisy line costs one
// scan per event instead of a copy and the locator.
bool mayHoldFrame(const RunState& s) {
  return !s.RecvBuf.empty() && std::memchr(s.RecvBuf.data(), kStart, s.RecvBuf.size()) != nullptr;
}

}  // namespace

void Decode645Answer(TFrmMain& f) {
  static const DecoderRules rules{
      kControlAt, Bytes(kPreambleStart.begin(), kPreambleStart.end()), true, nullptr, mayHoldFrame};
  runDecoder(
      f, rules,
      [](const Bytes& work) {
        const Dlt645Location at = locate645Answer(work);
        if (!at.complete) {
          AnswerMatch waiting = AnswerMatch::needMore();
          if (at.rejected) waiting.rejecting();
          return waiting;
        }
        // edtR shows everything from the frame's 68H on, bytes behind it too.
        return AnswerMatch::accepted(at.start, at.frameLength).showing(at.start, work.size() - at.start);
      },
      [&f](const AnswerFrame& frame) {
        Dlt645Controls& page = f.pageControls<Dlt645Controls>();
        const RunState& s = f.state;
        show(f, page,
             decode645Frame(frame.data, frame.size, s.NodeCommandActive, requestedBaudIndex(s.SentFrame),
                            isCountedReadRequest(s.SentFrame)));
      });
}

}  // namespace velmora
