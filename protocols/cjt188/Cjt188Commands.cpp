#include "protocols/cjt188/Cjt188Commands.h"

#include <string>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "platform/StationError.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/cjt188/Cjt188Frame.h"
#include "protocols/common/Send645Frame.h"
#include "store/HistoryLog.h"

namespace velmora {

namespace {

constexpr const char* kAddressError = "地址输入错误！";
constexpr const char* kReadingError = "读数输入错误！";
constexpr std::size_t kAddressLength = 14;

Cjt188Controls& page(TFrmMain& f) { return f.pageControls<Cjt188Controls>(); }

IdentifierOrder identifierOrder(TFrmMain& f) {
  return page(f).rg188type.itemIndex() == 1 ? IdentifierOrder::Swapped : IdentifierOrder::AsWritten;
}

// The selected meter type; a group with nothing selected sends the water meter's.
std::uint8_t meterType(TFrmMain& f) {
  const int i = page(f).rgpMType.itemIndex();
  return i >= 0 && i < static_cast<int>(kCjt188MeterTypes.size()) ? kCjt188MeterTypes[static_cast<std::size_t>(i)]
                                                                    : kCjt188MeterTypes[0];
}

bool confirmed(TFrmMain& f, const char* question) { return f.platform.dialogs.confirm(kConfirmTitle, question); }

// Every command that addresses a meter first checks that the address has
// its 14 characters; otherwise the error dialog and the focus on the address
// box, and nothing is sent (a shorter text would go out with zeros in its
// missing pairs, a longer one to the meter of its first 14 characters).
bool addressLengthOk(TFrmMain& f) {
  Cjt188Controls& c = cjt188Controls(f);
  if (c.edtDz188.text().size() == kAddressLength) return true;
  f.platform.dialogs.error(kErrorTitle, kAddressError);
  f.focus(c.edtDz188, true);
  return false;
}

// The new-mode valve commands report the same fault in a message box.
bool addressLengthOkInMessageBox(TFrmMain& f) {
  Cjt188Controls& c = cjt188Controls(f);
  if (c.edtDz188.text().size() == kAddressLength) return true;
  f.platform.dialogs.warning(kConfirmTitle, kAddressError);
  f.focus(c.edtDz188, true);
  return false;
}

void sendDefaultModeValve(TFrmMain& f, std::uint8_t valve) {
  if (!addressLengthOk(f)) return;
  Send645Frame(f, cjt188Request(meterType(f), cjt188Address(cjt188Controls(f).edtDz188.text()), cjt188::ValveDefault,
                                identifierBytes(cjt188::ValveId, IdentifierOrder::AsWritten), 0x00, {valve}));
}

void sendNewModeValve(TFrmMain& f, Control& button, std::uint8_t valve) {
  if (!addressLengthOkInMessageBox(f)) return;
  Cjt188Controls& c = page(f);
  Bytes request = cjt188NewModeValveRequest(meterType(f), cjt188Address(c.edtDz188.text()), valve, identifierOrder(f));
  if (c.ckPasswordMode.checked()) {
    const std::optional<Cjt188Key> key = cjt188Key(c.edPassword188.text());
    // The message names no part of the key: error boxes reach the runner's output.
    if (!key) throw StationError("the cipher key is not 16 hexadecimal digits");
    request = cjt188EncipheredValveRequest(request, *key);
  }
  DisabledWhileSending disabled(button);
  Send645Frame(f, request);
}

}  // namespace

void btnDD188Click(TFrmMain& f, Control*) {
  Send645Frame(f, cjt188Request(kCjt188WildcardType, kCjt188WildcardAddress, cjt188::ReadAddress,
                                identifierBytes(cjt188::ReadAddressId, identifierOrder(f)), 0x00));
}

void btnXd188Click(TFrmMain& f, Control*) {
  if (!confirmed(f, "确定需要设置表地址吗？")) return;
  if (!addressLengthOk(f)) return;
  const std::string newAddress = cjt188Controls(f).edtDz188.text();
  const Cjt188Address address = cjt188Address(newAddress);
  Cjt188Controls& c = page(f);
  const Bytes request = cjt188Request(kCjt188WildcardType, kCjt188WildcardAddress, cjt188::WriteAddress,
                                      identifierBytes(cjt188::AddressId, IdentifierOrder::AsWritten), 0x00,
                                      Bytes(address.begin(), address.end()));
  // Only the meter's own acknowledgement proves the change; another answer
  // accepted during the wait (a refusal, a nested command's) does not.
  const bool acknowledged = sendAcknowledged(f, f.pageEntry<Cjt188Controls>().protocol, 0x95, [&f, &request] { Send645Frame(f, request); });
  if (acknowledged && f.history) {
    f.history->AppendHistory(f.state.LastMeterAddress + "," + newAddress + "," + c.lblDs188.caption());
  }
}

void btnDs188Click(TFrmMain& f, Control*) {
  Cjt188Controls& c = cjt188Controls(f);
  // Checked also when the wildcard request will not carry the address.
  if (!addressLengthOk(f)) return;
  const bool wildcard = f.cbxTest.checked() && f.isShown(c.ts188);
  const auto identifier = identifierBytes(cjt188::ReadDataId, identifierOrder(f));
  if (wildcard) {
    Send645Frame(f, cjt188Request(kCjt188WildcardType, kCjt188WildcardAddress, cjt188::ReadData, identifier, 0x00));
  } else {
    Send645Frame(f, cjt188Request(meterType(f), cjt188Address(c.edtDz188.text()), cjt188::ReadData, identifier, 0x00));
  }
}

void btnXs188Click(TFrmMain& f, Control*) {
  if (!confirmed(f, "确定需要设置表读数吗？")) return;
  if (!addressLengthOk(f)) return;
  Cjt188Controls& c = page(f);
  const std::optional<Bytes> data = cjt188ReadingData(c.edtDs188.text());
  if (!data) {
    f.platform.dialogs.error(kErrorTitle, kReadingError);
    f.focus(c.edtDs188, true);
    return;
  }
  Send645Frame(f, cjt188Request(meterType(f), cjt188Address(c.edtDz188.text()), cjt188::WriteReading,
                                identifierBytes(cjt188::ReadingId, IdentifierOrder::AsWritten), 0x00, *data));
}

void btnFk188Click(TFrmMain& f, Control*) { sendDefaultModeValve(f, cjt188::ValveOpen); }
void btnFg188Click(TFrmMain& f, Control*) { sendDefaultModeValve(f, cjt188::ValveClose); }
void btnFk188JDClick(TFrmMain& f, Control*) { sendNewModeValve(f, page(f).btnFk188JD, cjt188::ValveOpen); }
void btnFg188JDClick(TFrmMain& f, Control*) { sendNewModeValve(f, page(f).btnFg188JD, cjt188::ValveClose); }

void btnSetupDateTime188Click(TFrmMain& f, Control*) {
  if (!confirmed(f, "确定需要设置表时间吗？")) return;
  if (!addressLengthOk(f)) return;
  const Cjt188Address address = cjt188Address(cjt188Controls(f).edtDz188.text());
  // The meters take the time under the valve identifier: the seconds stand
  // where a valve command has its valve byte.
  Send645Frame(f, cjt188Request(meterType(f), address, cjt188::ValveNewMode,
                                identifierBytes(cjt188::ValveId, IdentifierOrder::AsWritten), 0x00,
                                cjt188TimeData(f.platform.clock.now())));
}

void btnA188Click(TFrmMain& f, Control*) {
  Cjt188Controls& c = cjt188Controls(f);
  if (const std::optional<std::string> next = cjt188NextAddress(c.edtDz188.text())) c.edtDz188.setText(*next);
}

void ckShowExtend188DataClick(TFrmMain& f, Control*) {
  Cjt188Controls& c = page(f);
  c.pnl188ExtendData.setVisible(c.ckShowExtend188Data.checked());
}

}  // namespace velmora
