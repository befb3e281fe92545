/*
 * Turns button presses on the FRM01 page into requests and sends them through SendFrm01Frame.
 * Commands that change a meter ask the operator first, while the reads go out at once. The two
 * address commands also check the acknowledgement and then log the old and new address; the other
 * requests leave the outcome to the page's decoder, which also fills the address box that later
 * requests read.
 */
#include "protocols/frm01/Frm01Commands.h"

#include <string>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/frm01/Frm01Frame.h"
#include "store/HistoryLog.h"

namespace velmora {

namespace {

bool confirmed(TFrmMain& f, const char* text) { return f.platform.dialogs.confirm(kConfirmTitle, text); }

// Sends a request and tells whether the meter acknowledged it with its own
// code: AnswerOk alone may come from an answer another command or page
// accepted during the wait.
bool sendAcknowledged(TFrmMain& f, const Bytes& request, std::uint8_t code) {
  // The four-argument call is a different overload, not a recursion. The callback holds request by
  // reference, so it must run before this returns.
  return sendAcknowledged(f, f.pageEntry<Frm01Controls>().protocol, code, [&f, &request] { SendFrm01Frame(f, request); });
}

// The line ends in the reading now on lblKLMds, which an address answer does not renew, so it can
// be older than the change. Without a history log nothing is written.
void recordAddressChange(TFrmMain& f, const std::string& oldAddress, const std::string& newAddress) {
  if (f.history) {
    f.history->AppendHistory(oldAddress + "," + newAddress + "," + f.pageControls<Frm01Controls>().lblKLMds.caption());
  }
}

void sendMeterCommand(TFrmMain& f, std::uint8_t code, const char* question) {
  if (!confirmed(f, question)) return;
  SendFrm01Frame(f, frm01MeterCommandRequest(code, frm01AddressBytes(frm01Controls(f).edtKLMbdz.text())));
}

}  // namespace

void btnKLMddzClick(TFrmMain& f, Control*) { SendFrm01Frame(f, frm01ReadAddressRequest()); }

void btnKLMdsjClick(TFrmMain& f, Control*) {
  Frm01Controls& c = frm01Controls(f);
  // The automatic cycle reads whichever meter answers address 00 00.
  const bool automatic = f.cbxTest.checked() && f.isShown(c.tsKLM);
  const Frm01Address meter = automatic ? Frm01Address{0, 0} : frm01AddressBytes(c.edtKLMbdz.text());
  SendFrm01Frame(f, frm01ReadDataRequest(meter));
}

void btnKLMsdzClick(TFrmMain& f, Control*) {
  if (!confirmed(f, "确定需要设置表地址吗？")) return;
  Frm01Controls& c = f.pageControls<Frm01Controls>();
  // Both texts are taken before sending, because the decoder overwrites edtKLMbdz with the
  // answer's address during the wait.
  const std::string oldAddress = c.edtKLMbdz.text();
  const std::string newAddress = c.edtKLMxdz.text();
  if (sendAcknowledged(f, frm01SetAddressRequest(frm01AddressBytes(newAddress)), frm01_code::SetAddress)) {
    recordAddressChange(f, oldAddress, newAddress);
  }
}

void btnKLMaddClick(TFrmMain& f, Control*) {
  Control& box = f.pageControls<Frm01Controls>().edtKLMxdz;
  box.setText(frm01NextAddress(box.text()));
}

void btnKLMgdzClick(TFrmMain& f, Control*) {
  if (!confirmed(f, "确定需要修改表地址吗？")) return;
  Frm01Controls& c = f.pageControls<Frm01Controls>();
  const std::string oldAddress = c.edtKLMbdz.text();
  const std::string newAddress = c.edtKLMxdz.text();
  // Both texts are converted before anything is sent, so a bad one throws with no request sent and
  // no log line.
  const Bytes request = frm01ChangeAddressRequest(frm01AddressBytes(oldAddress), frm01AddressBytes(newAddress));
  if (sendAcknowledged(f, request, frm01_code::ChangeAddress)) recordAddressChange(f, oldAddress, newAddress);
}

void btnKLMkfClick(TFrmMain& f, Control*) { sendMeterCommand(f, frm01_code::ValveOpen, "确定需要打开阀门吗？"); }
void btnKLMgfClick(TFrmMain& f, Control*) { sendMeterCommand(f, frm01_code::ValveClose, "确定需要关闭阀门吗？"); }
void btnKLMsbjClick(TFrmMain& f, Control*) { sendMeterCommand(f, frm01_code::SetAlarm, "确定需要设置报警吗？"); }

}  // namespace velmora
