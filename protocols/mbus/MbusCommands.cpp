#include "protocols/mbus/MbusCommands.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/mbus/MbusControls.h"
#include "protocols/mbus/MbusDecoder.h"
#include "protocols/mbus/MbusFrame.h"
#include "store/HistoryLog.h"

namespace velmora {

using namespace mbus;

namespace {

std::optional<int> decimalOf(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// An empty box is FFH (any); otherwise one or two hexadecimal digits.
std::optional<std::uint8_t> hexByteOrAny(const std::string& text) {
  if (text.empty()) return std::uint8_t{0xFF};
  if (text.size() > 2) return std::nullopt;
  unsigned v = 0;
  for (char ch : text) {
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<unsigned>(d);
  }
  return static_cast<std::uint8_t>(v);
}

std::string hex2(std::uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

void refuseInput(TFrmMain& f, Control& box, const char* message) {
  f.platform.dialogs.error(kErrorTitle, message);
  f.focus(box, true);
}

// Where a command sends its request: the primary address, or FDH once the
// meter of the secondary address boxes has taken the selection. nullopt: the
// boxes were refused or no meter took the selection.
struct Target {
  std::uint8_t address = 0;
  std::optional<std::uint8_t> answersFrom;
};

std::optional<Target> selectTarget(TFrmMain& f) {
  MbusControls& c = mbusControls(f);
  if (c.rgMBUSAddrMode.itemIndex() != 1) {
    const auto address = mbusPrimaryAddress(c.edMBUSAddr.text());
    if (!address) {
      refuseInput(f, c.edMBUSAddr, "地址输入错误！");
      return std::nullopt;
    }
    Target t{*address, *address};
    // On the test address every meter answers from its own address.
    if (*address == kTestAddress) t.answersFrom.reset();
    return t;
  }
  const auto selection =
      mbusSecondaryOf(c.edMBUSSecondary.text(), c.edMBUSManufacturer.text(), c.edMBUSVersion.text(), c.edMBUSMedium.text());
  if (!selection) {
    refuseInput(f, c.edMBUSSecondary, "次地址输入错误！");
    return std::nullopt;
  }
  if (!mbusExchange(f, mbusSelect(*selection, c.nextFcb), MbusExpect::Ack, std::nullopt)) return std::nullopt;
  c.nextFcb = !c.nextFcb;
  return Target{kSelected, std::nullopt};
}

void startRead(MbusControls& c) {
  c.records.clear();
  c.header = {};
}

// REQ_UD2 until the meter has no more telegrams (or the limit is reached).
// false: a telegram did not come.
bool readTelegrams(TFrmMain& f, const Target& target) {
  MbusControls& c = mbusControls(f);
  for (int n = 0; n < kMbusMaxTelegrams; ++n) {
    if (!mbusExchange(f, mbusReqUd2(target.address, c.nextFcb), MbusExpect::UserData, target.answersFrom)) {
      // The next request repeats this FCB, so the meter sends the lost
      // telegram again.
      return false;
    }
    c.nextFcb = !c.nextFcb;
    if (!c.lastTelegram.moreFollows || f.state.Closing) return true;
  }
  return true;
}

}  // namespace

std::optional<std::uint8_t> mbusPrimaryAddress(const std::string& text) {
  const auto v = decimalOf(text);
  if (!v || !(*v <= kLastPrimary || *v == kTestAddress)) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

std::optional<std::uint8_t> mbusNewPrimaryAddress(const std::string& text) {
  const auto v = decimalOf(text);
  if (!v || *v > kLastPrimary) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

std::optional<MbusSecondary> mbusSecondaryOf(const std::string& id, const std::string& manufacturer,
                                             const std::string& version, const std::string& medium) {
  auto s = mbusSecondaryOf(id);
  if (!s) return std::nullopt;
  if (!manufacturer.empty()) {
    const auto code = mbusManufacturerCode(manufacturer);
    if (!code) return std::nullopt;
    s->manufacturer = *code;
  }
  const auto v = hexByteOrAny(version);
  const auto m = hexByteOrAny(medium);
  if (!v || !m) return std::nullopt;
  s->version = *v;
  s->medium = *m;
  return s;
}

std::string MbusFoundMeter::text() const {
  return ident + " " + manufacturer + " 版本" + hex2(version) + " " + mbusMediumName(medium);
}

void btnReadMBUSClick(TFrmMain& f, Control*) {
  MbusControls& c = mbusControls(f);
  f.state.TallyTimeouts = true;
  DisabledWhileSending busy(c.btnReadMBUS);
  const bool primary = c.rgMBUSAddrMode.itemIndex() != 1;
  // Nothing of the previous meter stays on the page (nor in the record of
  // this meter's acknowledgement).
  startRead(c);
  showMbusRecords(f);
  if (primary) {
    const auto address = mbusPrimaryAddress(c.edMBUSAddr.text());
    if (!address) {
      refuseInput(f, c.edMBUSAddr, "地址输入错误！");
      return;
    }
    if (c.ckMBUSReset.checked()) {
      if (!mbusExchange(f, mbusSndNke(*address), MbusExpect::Ack, std::nullopt)) return;
      c.nextFcb = true;
    }
  }
  const auto target = selectTarget(f);
  if (!target) return;
  startRead(c);
  readTelegrams(f, *target);
}

void btnSearchMBUSClick(TFrmMain& f, Control*) {
  MbusControls& c = mbusControls(f);
  DisabledWhileSending busy(c.btnSearchMBUS);
  auto filter = mbusSecondaryOf("FFFFFFFF", c.edMBUSManufacturer.text(), c.edMBUSVersion.text(), c.edMBUSMedium.text());
  if (!filter) {
    refuseInput(f, c.edMBUSManufacturer, "次地址输入错误！");
    return;
  }
  c.lbMBUSFound.clearItems();
  std::vector<MbusFoundMeter> found;

  enum class Probe { Nothing, Single, Collision };
  // A selection no meter takes stays silent; one meter acknowledges and
  // then sends its telegram; two or more answer at once, and what arrives
  // is garbled.
  auto probe = [&f, &c](const MbusSecondary& s, MbusFoundMeter& meter) {
    const bool selected = mbusExchange(f, mbusSelect(s, c.nextFcb), MbusExpect::Ack, std::nullopt);
    if (!selected) return c.heard || f.state.ExchangeSawCorrupt ? Probe::Collision : Probe::Nothing;
    c.nextFcb = !c.nextFcb;
    startRead(c);
    if (!mbusExchange(f, mbusReqUd2(kSelected, c.nextFcb), MbusExpect::UserData, std::nullopt)) {
      return c.heard || f.state.ExchangeSawCorrupt ? Probe::Collision : Probe::Nothing;
    }
    c.nextFcb = !c.nextFcb;
    const MbusHeader& h = c.lastTelegram.header;
    meter = {h.ident, h.manufacturerLetters, h.version, h.medium};
    return Probe::Single;
  };

  // Digit by digit from the most significant: a digit several meters share
  // is searched again one digit further.
  std::function<void(MbusSecondary, int)> search = [&](MbusSecondary mask, int digit) {
    for (int d = 0; d <= 9 && !f.state.Closing; ++d) {
      MbusSecondary s = mask;
      std::string digits = mbusSecondaryDigits(s);
      digits[static_cast<std::size_t>(digit)] = static_cast<char>('0' + d);
      const auto id = mbusSecondaryOf(digits);
      std::copy(std::begin(id->id), std::end(id->id), std::begin(s.id));
      c.lblTxztMBUS.setCaption("搜索" + digits);
      MbusFoundMeter meter;
      switch (probe(s, meter)) {
        case Probe::Nothing: break;
        case Probe::Single:
          found.push_back(meter);
          c.lbMBUSFound.addItem(meter.text());
          break;
        case Probe::Collision:
          if (digit < 7) search(s, digit + 1);
          else c.lbMBUSFound.addItem(digits + " 冲突");
          break;
      }
    }
  };
  search(*filter, 0);
  showSuccess(c.lblTxztMBUS, "搜索完成，找到" + std::to_string(found.size()) + "块表");
}

void btnSetAddrMBUSClick(TFrmMain& f, Control*) {
  MbusControls& c = mbusControls(f);
  const auto newAddress = mbusNewPrimaryAddress(c.edMBUSNewAddr.text());
  if (!newAddress) {
    refuseInput(f, c.edMBUSNewAddr, "地址输入错误！");
    return;
  }
  if (!f.platform.dialogs.confirm(kConfirmTitle, "确定需要设置表的主地址吗？")) return;
  const std::string oldText = c.rgMBUSAddrMode.itemIndex() == 1 ? c.edMBUSSecondary.text() : c.edMBUSAddr.text();
  const std::string newText = std::to_string(*newAddress);
  const auto target = selectTarget(f);
  if (!target) return;
  const Bytes request = mbusSndUd(target->address, c.nextFcb, kCiDataSend, {0x01, 0x7A, *newAddress});
  if (!mbusExchange(f, request, MbusExpect::Ack, std::nullopt)) return;
  c.nextFcb = !c.nextFcb;
  c.edMBUSAddr.setText(newText);
  showSuccess(c.lblTxztMBUS, "设置主地址成功");
  if (f.history) f.history->AppendHistory(oldText + "," + newText + "," + c.edMBUSVolume.text());
}

void btnSetBaudMBUSClick(TFrmMain& f, Control*) {
  MbusControls& c = mbusControls(f);
  int index = c.rgpNewBaudMBUS.itemIndex();
  if (index < 0 || index > 7) index = 3;
  const std::string rate = std::to_string(kBaudRates[index]);
  if (!f.platform.dialogs.confirm(kConfirmTitle, "确定需要把表的波特率改为" + rate + "吗？")) return;
  const auto target = selectTarget(f);
  if (!target) return;
  const Bytes request = mbusSndUd(target->address, c.nextFcb, static_cast<std::uint8_t>(kCiBaudFirst + index), {});
  // The meter acknowledges at the old rate and then changes.
  if (!mbusExchange(f, request, MbusExpect::Ack, std::nullopt)) return;
  c.nextFcb = !c.nextFcb;
  showSuccess(c.lblTxztMBUS, "表的波特率已改为" + rate);
}

void btnDaMBUSClick(TFrmMain& f, Control*) {
  Control& box = mbusControls(f).edMBUSAddr;
  const auto v = decimalOf(box.text());
  if (!v) return;
  box.setText(std::to_string(*v >= kLastPrimary ? 0 : *v + 1));
}

void btnUseMBUSClick(TFrmMain& f, Control*) {
  MbusControls& c = mbusControls(f);
  const int i = c.lbMBUSFound.itemIndex();
  if (i < 0 || i >= static_cast<int>(c.lbMBUSFound.items().size())) return;
  const std::string& item = c.lbMBUSFound.items()[static_cast<std::size_t>(i)];
  // "IDENT MAN 版本VV MEDIUM": the identification and the manufacturer
  // select the meter; a collision line gives its digits only.
  c.edMBUSSecondary.setText(item.substr(0, 8));
  const std::size_t space = item.find(' ');
  const std::string rest = space == std::string::npos ? "" : item.substr(space + 1);
  const bool named = rest.size() >= 3 && rest.find("冲突") == std::string::npos;
  c.edMBUSManufacturer.setText(named ? rest.substr(0, 3) : "");
  c.edMBUSVersion.setText("");
  c.edMBUSMedium.setText("");
  c.rgMBUSAddrMode.setItemIndex(1);
}

}  // namespace velmora
