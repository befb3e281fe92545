#include "protocols/internal/InternalCommands.h"

#include <array>
#include <exception>
#include <string>
#include <utility>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/internal/InternalEncoding.h"
#include "protocols/internal/InternalFrame.h"
#include "store/HistoryLog.h"

namespace velmora {

namespace {

namespace cmd = internal_cmd;

const WireWord kBroadcast{0xFF, 0xFF, 0xFF, 0xFF};
constexpr int kMeterListSize = 25;
constexpr std::array<int, 4> kBaudRates{1200, 2400, 4800, 9600};

// Design defaults of the left panel's radio groups.
constexpr int kBaudDefault = 1;  // "2400"
constexpr int kLenDefault = 0;   // "4"
constexpr int kFaDefault = 0;    // "无阀"
constexpr int kJKDefault = 0;    // "485"
constexpr int kTypeDefault = 0;  // "禁止检测字轮"

// Sets a run-state flag for the length of a command and gives back what it
// held before, also when the exchange ends by an error, so a failed command
// never leaves the station busy. Restoring (rather than clearing) keeps an
// enclosing pass busy when a nested command ends inside its wait.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = before_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool before_;
};

Bytes payloadOf(const WireWord& address, std::uint8_t command) {
  Bytes p(address.begin(), address.end());
  p.push_back(command);
  return p;
}

void appendWord(Bytes& payload, const WireWord& word) { payload.insert(payload.end(), word.begin(), word.end()); }

// The meter address of the page: broadcast when ckBroadcast is checked.
WireWord meterAddress(const TFrmMain& f) {
  InternalControls& c = internalControls(f);
  return c.ckBroadcast.checked() ? kBroadcast : encodeAddress(c.edtAddress.text());
}

// An input error: the box, then the edit box at fault gets the focus with
// its text selected. Always returns false so callers can `return reject(...)`.
bool reject(TFrmMain& f, Control& edit, const char* message) {
  f.platform.dialogs.error(kErrorTitle, message);
  f.focus(edit, true);
  return false;
}

bool confirmed(TFrmMain& f, const char* text) { return f.platform.dialogs.confirm(kConfirmTitle, text); }

bool isEightDigitDecimal(const std::string& text) {
  return parseDecimalInteger(text).has_value() && text.size() == 8;
}

int baudRateOf(const Control& rgpBaud) {
  return kBaudRates[static_cast<std::size_t>(selectedOr(rgpBaud, kBaudDefault))];
}

// The list entry being served, for the length of its exchange; an enclosing
// entry is given back when a nested pass ends inside its wait.
class ListEntryScope {
 public:
  ListEntryScope(RunState& s, int number, const Bytes& payload, const WireWord& address)
      : s_(s), number_(s.ListEntryNumber), request_(std::move(s.ListEntryRequest)),
        address_(std::move(s.ListEntryAddress)) {
    s_.ListEntryNumber = number;
    s_.ListEntryRequest = buildInternalFrame(payload);
    s_.ListEntryAddress.assign(address.begin(), address.end());
  }
  ~ListEntryScope() {
    s_.ListEntryNumber = number_;
    s_.ListEntryRequest = std::move(request_);
    s_.ListEntryAddress = std::move(address_);
  }
  ListEntryScope(const ListEntryScope&) = delete;
  ListEntryScope& operator=(const ListEntryScope&) = delete;

 private:
  RunState& s_;
  int number_;
  Bytes request_;
  Bytes address_;
};

// A list entry that is no meter number stops the pass with the toolkit's
// box; the automatic cycle stops with it, or every tick would raise the
// same box again.
void stopAutomaticCycle(TFrmMain& f) {
  f.cbxTest.setChecked(false);
  f.TestTime.setTimerEnabled(false);
}

// The read and the self-test: one meter, or each checked entry of the list.
void readOrSelfTest(TFrmMain& f, Control* sender, std::uint8_t command, const char* listQuestion) {
  RunState& s = f.state;
  ScopedFlag busy(s.CommandBusy);
  s.TallyTimeouts = true;

  if (!f.ckAssignSelectedMeterList.checked()) {
    SendInternalFrame(f, payloadOf(meterAddress(f), command));
    return;
  }

  if (sender && !confirmed(f, listQuestion)) return;
  for (int i = 0; i < kMeterListSize; ++i) {
    // A window closed during the previous meter's wait ends the pass.
    if (s.Closing) return;
    const auto& items = f.cklbMeterList.items();
    if (i >= static_cast<int>(items.size())) break;
    if (!f.cklbMeterList.itemChecked(i)) continue;
    std::string address = items[static_cast<std::size_t>(i)];
    if (address.size() < 8) address.insert(0, 8 - address.size(), '0');
    internalControls(f).edtAddress.setText(address);
    WireWord wire;
    try {
      wire = encodeAddress(address);
    } catch (const std::exception&) {
      stopAutomaticCycle(f);
      throw;
    }
    const Bytes payload = payloadOf(wire, command);
    ListEntryScope entry(s, i + 1, payload, wire);
    SendInternalFrame(f, payload);
  }
}

// A request to the meter address without data.
void sendToMeter(TFrmMain& f, std::uint8_t command) {
  f.state.TallyTimeouts = true;
  SendInternalFrame(f, payloadOf(meterAddress(f), command));
}

// The version and text reads wait longer for their long answers; the
// shorter time-out that follows them is set again however the read ends.
void readText(TFrmMain& f, std::uint8_t command) {
  InternalControls& c = internalControls(f);
  struct ShortTimeoutAfter {
    TimerControl& timer;
    ~ShortTimeoutAfter() { timer.setInterval(1000); }
  } after{f.DelayTimer1};
  f.state.TallyTimeouts = true;
  f.DelayTimer1.setInterval(2000);
  c.Memo2.clearLines();
  c.Memo2.setText("");
  SendInternalFrame(f, payloadOf(meterAddress(f), command));
}

void sendToNode(TFrmMain& f, std::uint8_t command) {
  InternalControls& c = internalControls(f);
  f.state.TallyTimeouts = true;
  if (c.edJAddress.text().size() != 8) {
    reject(f, c.edJAddress, "节点编号输入错误！");
    return;
  }
  SendInternalFrame(f, payloadOf(encodeAddress(c.edJAddress.text()), command));
}

// The factory set-up's controls stay disabled and the port runs at the
// trial speeds only while it lasts; both are put back however it ends.
class FactorySetupScope {
 public:
  explicit FactorySetupScope(TFrmMain& f)
      : f_(f), controls_{&f.btnSetBaud, &f.rgpBaud, &f.rgpLen, &f.rgpFa, &f.rgpJK, &f.PnlMain} {
    for (std::size_t i = 0; i < controls_.size(); ++i) wasEnabled_[i] = controls_[i]->enabled();
    f.PnlMain.setEnabled(false);
    for (std::size_t i = 0; i + 1 < controls_.size(); ++i) controls_[i]->setEnabled(false);
  }
  ~FactorySetupScope() {
    try {
      f_.KorvRS232.setBaudRate(baudRateOf(f_.rgpBaud));
    } catch (const std::exception&) {
      // The port refused the speed; the next port choice or baud click sets it.
    }
    for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->setEnabled(wasEnabled_[i]);
  }
  FactorySetupScope(const FactorySetupScope&) = delete;
  FactorySetupScope& operator=(const FactorySetupScope&) = delete;

 private:
  TFrmMain& f_;
  std::array<Control*, 6> controls_;  // re-enabled in this order, PnlMain last
  std::array<bool, 6> wasEnabled_{};
};

}  // namespace

int selectedOr(const Control& group, int designDefault) {
  const int i = group.itemIndex();
  return (i >= 0 && i < static_cast<int>(group.items().size())) ? i : designDefault;
}

void btnReadMeterClick(TFrmMain& f, Control* sender) {
  readOrSelfTest(f, sender, cmd::Read, "您确定需要对指定的多个表号进行读表吗？");
}

void btnMeterTestClick(TFrmMain& f, Control* sender) {
  readOrSelfTest(f, sender, cmd::SelfTest, "您确定需要对指定的多个表号进行自检吗？");
}

void btnOClick(TFrmMain& f, Control*) { sendToMeter(f, cmd::ValveOpen); }
void btnCClick(TFrmMain& f, Control*) { sendToMeter(f, cmd::ValveClose); }

void btnSetAddressClick(TFrmMain& f, Control*) {
  InternalControls& c = internalControls(f);
  RunState& s = f.state;
  if (!confirmed(f, "确定需要设置表地址吗？")) return;
  s.TallyTimeouts = true;
  const std::string& typed = c.edtAddress.text();
  if (typed == s.LastMeterAddress) {
    reject(f, c.edtAddress, "新编号与旧编号一样！");
    return;
  }
  if (!isEightDigitDecimal(typed)) {
    reject(f, c.edtAddress, "表编号输入错误！");
    return;
  }
  const std::string oldAddress = s.LastMeterAddress;
  const std::string newAddress = typed;
  Bytes payload = payloadOf(encodeAddress(oldAddress), cmd::SetAddress);
  appendWord(payload, encodeAddress(newAddress));

  // Only the meter's own "I" acknowledgement proves the change; an answer
  // that another page's decoder or a nested command accepted does not.
  const bool acknowledged = sendAcknowledged(f, f.pageEntry<InternalControls>().protocol, cmd::SetAddress,
                                             [&f, &payload] { SendInternalFrame(f, payload); });
  if (acknowledged && f.history) {
    f.history->AppendHistory(oldAddress + "," + newAddress + "," + c.lblValue.caption());
  }
}

void btnSetPasswordClick(TFrmMain& f, Control*) {
  InternalControls& c = internalControls(f);
  RunState& s = f.state;
  if (!confirmed(f, "确定需要设置表密码吗？密码在表读数区输入")) return;
  s.TallyTimeouts = true;
  if (!isEightDigitDecimal(c.edtPassword.text())) {
    reject(f, c.edtPassword, "密码输入错误！");
    return;
  }
  Bytes payload = payloadOf(encodeAddress(s.LastMeterAddress), cmd::SetPassword);
  appendWord(payload, encodePassword(c.edtPassword.text()));
  SendInternalFrame(f, payload);
}

void btnSetValueClick(TFrmMain& f, Control*) {
  InternalControls& c = internalControls(f);
  RunState& s = f.state;
  if (!confirmed(f, "确定需要设置表读数吗？")) return;
  s.TallyTimeouts = true;
  const auto v = parseDecimalInteger(c.edtValue.text());
  // Eight BCD digits hold at most 99999999; a longer entry (only the
  // program can write one past MaxLength) would lose its top digits.
  if (!v || *v > 99999999) {
    reject(f, c.edtValue, "读数输入错误！");
    return;
  }
  Bytes payload = payloadOf(encodeAddress(s.LastMeterAddress), cmd::SetReading);
  appendWord(payload, encodeReading(*v));
  SendInternalFrame(f, payload);
}

void btnModeSetupClick(TFrmMain& f, Control*) {
  RunState& s = f.state;
  s.TallyTimeouts = true;
  if (!confirmed(f, "模式设置将改变MCU状态，是否继续？")) return;
  Bytes payload = payloadOf(encodeAddress(s.LastMeterAddress), cmd::WheelMode);
  appendWord(payload, {static_cast<std::uint8_t>(selectedOr(f.rgpType, kTypeDefault)), 0x00, 0x00, 0x00});
  SendInternalFrame(f, payload);
}

void btnReadMemoClick(TFrmMain& f, Control*) { readText(f, cmd::Version); }
void itReadSoftVersionClick(TFrmMain& f, Control*) { readText(f, cmd::SoftVersion); }
void itReadExtendSoftVersionClick(TFrmMain& f, Control*) { readText(f, cmd::ExtendVersion); }
void itReadSoftCopyRightClick(TFrmMain& f, Control*) { readText(f, cmd::CopyrightEn); }
void itReadHZCopyRightClick(TFrmMain& f, Control*) { readText(f, cmd::CopyrightZh); }

void btnSetBaudClick(TFrmMain& f, Control*) {
  RunState& s = f.state;
  FactorySetupScope scope(f);
  const std::uint8_t hardware =
      hardwareByte(selectedOr(f.rgpBaud, kBaudDefault), selectedOr(f.rgpLen, kLenDefault) == 1,
                   selectedOr(f.rgpFa, kFaDefault) == 1, selectedOr(f.rgpJK, kJKDefault) == 1);
  Bytes payload = payloadOf(kBroadcast, cmd::FactorySetup);
  payload.push_back(hardware);
  // The meter's speed is unknown, so the word goes out at every speed; no
  // answer is decoded and the time-outs are not counted.
  for (int baud : kBaudRates) {
    if (s.Closing) return;
    s.TallyTimeouts = false;
    f.KorvRS232.setBaudRate(baud);
    SendInternalFrame(f, payload);
  }
}

void BitOpenZJ0CClick(TFrmMain& f, Control*) { sendToNode(f, cmd::NodeOpen); }
void BitCloseZJ0CClick(TFrmMain& f, Control*) { sendToNode(f, cmd::NodeClose); }

void btnSetJAddressClick(TFrmMain& f, Control*) {
  InternalControls& c = internalControls(f);
  RunState& s = f.state;
  if (!confirmed(f, "确定需要设置节点地址吗？")) return;
  s.TallyTimeouts = true;
  const std::string& typed = c.edJAddress.text();
  if (typed == s.LastNodeAddress) {
    reject(f, c.edJAddress, "新编号与旧编号一样！");
    return;
  }
  if (!isEightDigitDecimal(typed)) {
    reject(f, c.edJAddress, "节点编号输入错误！");
    return;
  }
  Bytes payload = payloadOf(encodeAddress(s.LastNodeAddress), cmd::SetAddress);
  appendWord(payload, encodeAddress(typed));
  // The "I" answer of this exchange belongs to the node, not to the meter.
  ScopedFlag node(s.NodeCommandActive);
  SendInternalFrame(f, payload);
}

void btnOutputClick(TFrmMain& f, Control* sender) {
  internalControls(f).edJAddress.setText(selectedOr(f.rgpJK, kJKDefault) == 1 ? "10000001" : "10000009");
  BitOpenZJ0CClick(f, sender);
}

void ckBroadcastClick(TFrmMain& f, Control*) { internalControls(f).edtAddress.setText("FFFFFFFF"); }

void rgpFaClick(TFrmMain& f, Control*) {
  const bool valve = selectedOr(f.rgpFa, kFaDefault) == 1;
  for (const ProtocolPage& page : f.pages) {
    for (Control* button : page.valveButtons) button->setEnabled(valve);
  }
}

}  // namespace velmora
