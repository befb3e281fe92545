#include "protocols/dlt645/Dlt645Commands.h"

#include <array>
#include <exception>

#include "engine/DecoderContract.h"
#include "engine/SerialLink.h"
#include "model/FrmMain.h"
#include "platform/StationError.h"
#include "protocols/common/Codecs.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/dlt645/Dlt645Frame.h"
#include "store/HistoryLog.h"

namespace velmora {

using namespace dlt645;

namespace {

constexpr std::uint8_t kRead = 0x01;
constexpr std::uint8_t kWrite = 0x04;
constexpr std::uint8_t kClear = 0x09;
constexpr std::uint8_t kChangeBaud = 0x0C;
constexpr std::uint8_t kChangePassword = 0x0F;
constexpr std::uint8_t kRead2007 = 0x11;
constexpr std::uint8_t kReadAddress = 0x13;
constexpr std::uint8_t kWriteAcknowledged = 0x84;

// The rgpXy item "2007"; with it chosen, btnDdz reads the address by control code 13H instead of
// identifier C032.
constexpr int kXy2007 = 3;

Dlt645Controls& page(TFrmMain& f) { return f.pageControls<Dlt645Controls>(); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes broadcast() { return dlt645AddressBytes(kBroadcast9); }

void send(TFrmMain& f, const Bytes& address, std::uint8_t control, const Bytes& values) {
  Send645Frame(f, build645Frame(address, control, values));
}

// An identifier read, sent to every meter on the line.
void readBroadcast(TFrmMain& f, std::uint16_t identifier) { send(f, broadcast(), kRead, identifier2(identifier)); }

// A write of an identifier with the meter password and the given bytes.
void writeBroadcast(TFrmMain& f, std::uint16_t identifier, const Bytes& tail = {}) {
  // The data goes out as identifier, four password bytes, then tail, which is empty for the C03A
  // and C03B valve commands.
  send(f, broadcast(), kWrite, identifier2(identifier) + passwordValues(page(f).edtOm.text()) + tail);
}

bool confirmed(TFrmMain& f, const char* text) { return f.platform.dialogs.confirm(kConfirmTitle, text); }

void reject(TFrmMain& f, Control& edit, const char* message) {
  f.platform.dialogs.error(kErrorTitle, message);
  f.focus(edit, true);
}

// A node of the test rig talks 8E1 with parity checking on. The node flag
// and the page's own framing come back however the exchange ends.
constexpr PortFraming kNodeFraming{8, Parity::Even, 1, true};

class NodeExchange {
 public:
  explicit NodeExchange(TFrmMain& f) : f_(f), framing_(f, kNodeFraming) { f_.state.NodeCommandActive = true; }
  ~NodeExchange() { f_.state.NodeCommandActive = false; }
  NodeExchange(const NodeExchange&) = delete;
  NodeExchange& operator=(const NodeExchange&) = delete;

 private:
  TFrmMain& f_;
  ExchangeFraming framing_;
};

void sendToNode(TFrmMain& f, std::uint16_t identifier) {
  Dlt645Controls& p = page(f);
  // Every pair is converted before the line changes.
  const Bytes frame = build645Frame(dlt645AddressBytes(p.edJAddress645.text()), kWrite,
                                    identifier2(identifier) + passwordValues(p.nodePassword));
  // Lives until the function returns, so flag and framing hold until the answer has been decoded
  // or the wait has timed out.
  NodeExchange node(f);
  if (const ProtocolPage* own = f.pageOf(p.ts645)) f.state.ActiveProtocol = own->protocol;
  Send645Frame(f, frame);
}

bool isDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string twoDigits(long n) {
  std::string s = std::to_string(n);
  return s.size() == 1 ? "0" + s : s;
}

void addOne(Control& edit) { edit.setText(plusOne(edit.text())); }

}  // namespace

Dlt645ReadRequest readRequestFor(int index) {
  switch (index) {
    case 0: return {kRead, identifier2(0x1010), "控制码01 标识编码1010", "读表1010"};
    case 1: return {kRead, identifier2(0x2010), "控制码01 标识编码2010", "读表2010"};
    case 3: return {kRead2007, identifier4(0x00000000), "控制码11 标识编码20070", "读表2007"};
    case 4: return {kRead2007, identifier4(0x00000100), "控制码11 标识编码216", "读表216"};
    case 2:
    default: return {kRead, identifier2(0x9010), "控制码01 标识编码9010", "读表9010"};
  }
}

// The rate is a single bit and the second rgpFs item adds bit 0: btl 2 with fs 1 gives 10H | 01H =
// 11H. A btl outside 0 to 3 takes 04H, the first rate.
std::uint8_t baudFeatureByte(int btl, int fs) {
  static constexpr std::array<std::uint8_t, 4> kRates{0x04, 0x08, 0x10, 0x20};
  const std::uint8_t rate = kRates[static_cast<std::size_t>(btl >= 0 && btl < 4 ? btl : 0)];
  return static_cast<std::uint8_t>(rate | (fs == 1 ? 0x01 : 0x00));
}

// Missing characters count as zero: "0245" gives 02 45 00 00. Characters from the ninth on are
// ignored.
Bytes passwordValues(const std::string& text) {
  return {hexPairAt(text, 0), hexPairAt(text, 2), hexPairAt(text, 4), hexPairAt(text, 6)};
}

// One leading sign is taken off, then the text must be digits only. "1234567" keeps "234567" and
// gives 00 67 45 23; "12" is filled up to "000012" and gives 00 12 00 00.
std::optional<Bytes> readingValues(const std::string& text) {
  std::string digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  if (!isDigits(digits)) return std::nullopt;
  // A negative reading has no BCD form; "-0" is zero.
  if (negative && digits.find_first_not_of('0') != std::string::npos) return std::nullopt;
  // Millions and above are not written.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  const std::string six = digits.substr(digits.size() - 6);
  return Bytes{0x00, hexPairValue(six.substr(4, 2)), hexPairValue(six.substr(2, 2)), hexPairValue(six.substr(0, 2))};
}

// The three groups carry into each other as one number: "000000000099" has the tail "000099", and
// 100 is written 00 01 00, giving "000000000100". The first six characters stay as they are.
std::string plusOne(const std::string& text) {
  // substr throws std::out_of_range for a start beyond the end, so a short text gets an empty tail
  // and ends in ConvertError.
  const std::string tail = text.size() > 6 ? text.substr(6, 6) : std::string();
  if (!isDigits(tail)) throw ConvertError(tail);
  const long n = std::stol(tail) + 1;
  return text.substr(0, 6) + twoDigits(n / 10000) + twoDigits(n % 10000 / 100) + twoDigits(n % 100);
}

void btnDbClick(TFrmMain& f, Control*) {
  const Dlt645ReadRequest read = readRequestFor(page(f).rgpXy.itemIndex());
  send(f, dlt645AddressBytes(dlt645Controls(f).edtDz.text()), read.control, read.values);
}

void btnDdzClick(TFrmMain& f, Control*) {
  Dlt645Controls& p = page(f);
  DisabledWhileSending busy(p.btnDdz);
  const Bytes address = dlt645AddressBytes(p.edtDz.text());
  if (p.rgpXy.itemIndex() == kXy2007) {
    send(f, address, kReadAddress, {});
  } else {
    send(f, address, kRead, identifier2(0xC032));
  }
}

void btnXdzClick(TFrmMain& f, Control*) {
  Dlt645Controls& c = dlt645Controls(f);
  Dlt645Controls& p = page(f);
  RunState& s = f.state;
  if (!confirmed(f, "确定需要设置表地址吗？")) return;
  if (c.edtDz.text().size() != 12) {
    reject(f, c.edtDz, "地址输入错误！");
    return;
  }
  // Both addresses are copied before the exchange: the decoder writes the answering meter's
  // address into edtDz and can change LastMeterAddress.
  const std::string oldAddress = s.LastMeterAddress;
  const std::string newAddress = c.edtDz.text();
  const Bytes frame = build645Frame(
      broadcast(), kWrite, identifier2(0xC032) + passwordValues(p.edtOm.text()) + dlt645AddressBytes(newAddress));
  // Only the meter's acknowledgement of this very request proves the change:
  // not a refusal, nor an answer accepted for another exchange.
  const bool acknowledged =
      sendAcknowledged(f, f.pageEntry<Dlt645Controls>().protocol, kWriteAcknowledged, [&f, &frame] { Send645Frame(f, frame); });
  // The entry holds the old address, the new address and the reading in edtDs; without a history
  // log the address change still stands.
  if (acknowledged && f.history) f.history->AppendHistory(oldAddress + "," + newAddress + "," + p.edtDs.text());
}

void btnXdsClick(TFrmMain& f, Control*) {
  Dlt645Controls& p = page(f);
  if (!confirmed(f, "确定需要设置表读数吗？")) return;
  const std::optional<Bytes> reading = readingValues(p.edtDs.text());
  if (!reading) {
    reject(f, p.edtDs, "读数输入错误！");
    return;
  }
  writeBroadcast(f, 0x9010, *reading);
}

void btnDsbhClick(TFrmMain& f, Control*) { readBroadcast(f, 0xC034); }

void btnXsbhClick(TFrmMain& f, Control*) {
  Dlt645Controls& p = page(f);
  if (!confirmed(f, "确定需要设置表设备号吗？")) return;
  if (p.edtSbh.text().size() != 12) {
    reject(f, p.edtSbh, "设备编号输入错误！");
    return;
  }
  writeBroadcast(f, 0xC034, dlt645AddressBytes(p.edtSbh.text()));
}

void btnDyxztClick(TFrmMain& f, Control*) { readBroadcast(f, 0xC020); }
void btnDfztClick(TFrmMain& f, Control*) { readBroadcast(f, 0xC03C); }
void btnDyjztClick(TFrmMain& f, Control*) { readBroadcast(f, 0xC03D); }
void btnCgrcsClick(TFrmMain& f, Control*) { readBroadcast(f, 0xC03E); }

void btnQlClick(TFrmMain& f, Control*) {
  if (!confirmed(f, "确定需要对表总清零吗？")) return;
  // Control code 09H carries the password alone, with no identifier in front.
  send(f, broadcast(), kClear, passwordValues(page(f).edtOm.text()));
}

void btnMsClick(TFrmMain& f, Control*) {
  Dlt645Controls& p = page(f);
  if (!confirmed(f, "确定需要设置表密码吗？")) return;
  // The present password from edtOm comes first, then the new one from edtNm. An 8FH answer that
  // carries a password puts it into edtOm, ready for the next write.
  send(f, broadcast(), kChangePassword, passwordValues(p.edtOm.text()) + passwordValues(p.edtNm.text()));
}

// Goes to the address in edtDz and carries no password. After an 8CH answer that accepts, the
// decoder sets rgpBaud from the rate found in SentFrame.
void btnXbtlClick(TFrmMain& f, Control*) {
  Dlt645Controls& p = page(f);
  if (!confirmed(f, "确定需要设置表通讯速率吗？")) return;
  // The request goes out at the present rate; the port follows only when
  // the meter accepts.
  send(f, dlt645AddressBytes(p.edtDz.text()), kChangeBaud,
       {baudFeatureByte(p.rgpBtl.itemIndex(), p.rgpFs.itemIndex())});
}

void btnFkClick(TFrmMain& f, Control*) { writeBroadcast(f, 0xC03B); }
void btnFgClick(TFrmMain& f, Control*) { writeBroadcast(f, 0xC03A); }
// The data repeats the identifier, low byte first: 3355 is followed by 55 33.
void btnFK1Click(TFrmMain& f, Control*) { writeBroadcast(f, 0x3355, {0x55, 0x33}); }
void btnFG1Click(TFrmMain& f, Control*) { writeBroadcast(f, 0x9966, {0x66, 0x99}); }
// Open and close share identifier C028, so the two data bytes tell them apart: 55 33 opens, 66 99
// closes.
void btnFK2Click(TFrmMain& f, Control*) { writeBroadcast(f, 0xC028, {0x55, 0x33}); }
void btnFG2Click(TFrmMain& f, Control*) { writeBroadcast(f, 0xC028, {0x66, 0x99}); }

void BitOpenZJ0C645Click(TFrmMain& f, Control*) { sendToNode(f, 0xC03B); }
void BitCloseZJ0C645Click(TFrmMain& f, Control*) { sendToNode(f, 0xC03A); }

// A text whose last six characters are not digits, such as AAAAAAAAAAAA, makes plusOne throw
// before setText, so the box keeps it.
void btnDaClick(TFrmMain& f, Control*) { addOne(dlt645Controls(f).edtDz); }
void btnSaClick(TFrmMain& f, Control*) { addOne(page(f).edtSbh); }
void Button1Click(TFrmMain& f, Control*) { addOne(page(f).edJAddress645); }

void btnBroad645_1Click(TFrmMain& f, Control*) { dlt645Controls(f).edtDz.setText(kBroadcast9); }
void btnBroad645_2Click(TFrmMain& f, Control*) { dlt645Controls(f).edtDz.setText(kBroadcastA); }

// Takes hint and caption from the same table btnDbClick sends from, so the button names the read
// it makes.
void rgpXyClick(TFrmMain& f) {
  Dlt645Controls& p = page(f);
  const Dlt645ReadRequest read = readRequestFor(p.rgpXy.itemIndex());
  p.btnDb.setHint(read.hint);
  p.btnDb.setCaption(read.caption);
}

}  // namespace velmora
