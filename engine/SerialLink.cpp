#include "engine/SerialLink.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "platform/StationError.h"
#include "store/KorvRegini.h"

namespace velmora {

namespace {

const char* const kSerialComm = "SERIALCOMM";

std::string openedText(const std::string& name, bool ok) { return "打开串口" + name + (ok ? "成功" : "失败"); }

std::string lostText(const std::string& name) { return "串口" + name + "丢失"; }

// The port's messages go to the lead page's status label.
void showLeadStatus(TFrmMain& f, const std::string& text) {
  if (Control* lead = f.leadStatusLabel()) lead->setCaption(text);
}

void showInStatusBar(TFrmMain& f, const std::string& text) {
  if (f.statusPanels[0] == text) return;
  f.statusPanels[0] = text;
  f.StatusBar1.touch();
}

// A port event for the lead status label and the status bar, which keeps it
// while the exchanges overwrite the label.
void showPortEvent(TFrmMain& f, const std::string& text) {
  showLeadStatus(f, text);
  showInStatusBar(f, text);
}

// The lead status label keeps the station's own text; the status bar adds the reason,
// and so does whoever listens for failed openings.
void reportOpenFailure(TFrmMain& f, const std::string& name, const std::exception& e) {
  const std::string text = openedText(name, false);
  showLeadStatus(f, text);
  const std::string withReason = text + "：" + portFailureReason(e);
  showInStatusBar(f, withReason);
  if (f.onPortOpenFailed) f.onPortOpenFailed(withReason);
}

// The status bar shows port events only: an opening that succeeds replaces
// the failure or loss it shows, and an empty panel stays empty.
void reportOpened(TFrmMain& f, const std::string& name) {
  const std::string text = openedText(name, true);
  showLeadStatus(f, text);
  if (!f.statusPanels[0].empty()) showInStatusBar(f, text);
}

// After the shut-down nothing opens the port again.
bool mayOpen(const TFrmMain& f) { return !f.ckOpenCommportOnlyWhenTelecomm.checked() && !f.state.Closing; }

}  // namespace

std::string portFailureReason(const std::exception& e) {
  const auto* port = dynamic_cast<const PortError*>(&e);
  if (!port || (port->reason().empty() && port->systemText().empty())) return e.what();
  if (port->systemText().empty()) return port->reason();
  if (port->reason().empty()) return port->systemText();
  return port->reason() + " (" + port->systemText() + ")";
}

void reportExchangeOpenFailure(TFrmMain& f, const std::exception& e) {
  // A lost device already says why: the status bar keeps "串口X丢失".
  if (f.state.PortLost) return;
  const std::string withReason = openedText(f.KorvRS232.port(), false) + "：" + portFailureReason(e);
  showInStatusBar(f, withReason);
  if (f.onPortOpenFailed) f.onPortOpenFailed(withReason);
}

void installSerialLink(TFrmMain& f) {
  auto wire = [&f](Control& c, void (*handler)(TFrmMain&)) {
    c.onClick = [&f, handler](Control*) { f.dispatch([&f, handler] { handler(f); }); };
  };
  wire(f.cbCommPort, cbCommPortCloseUp);
  wire(f.rgpBaud, rgpBaudClick);
  wire(f.cbxEven, cbxEvenClick);
  wire(f.ckOpenCommportOnlyWhenTelecomm, ckOpenCommportOnlyWhenTelecommClick);
  wire(f.ckCheckCommportListEverySecond, ckCheckCommportListEverySecondClick);
  f.Timer2.timer().onTimer = [&f] { f.dispatch([&f] { Timer2Timer(f); }); };
  f.KorvRS232.onLost = [&f] { f.dispatch([&f] { KorvRS232Lost(f); }); };
}

void KorvRS232Lost(TFrmMain& f) {
  if (f.state.Closing) return;
  f.state.PortLost = true;
  showPortEvent(f, lostText(f.KorvRS232.port()));
  showStatusOnEveryPage(f);
}

bool reopenLostPort(TFrmMain& f) {
  RunState& s = f.state;
  // The policies open the port for the exchange themselves.
  if (!s.PortLost || s.Closing || f.ckOpenCloseCommportWhenRead.checked() || f.ckOpenCommportOnlyWhenTelecomm.checked()) {
    return true;
  }
  try {
    f.KorvRS232.setConnected(true);
  } catch (const std::exception&) {
    // Still gone: the status keeps saying so.
    return false;
  }
  noteLostPortBack(f);
  return true;
}

void noteLostPortBack(TFrmMain& f) {
  if (!f.state.PortLost || !f.KorvRS232.connected()) return;
  f.state.PortLost = false;
  showPortEvent(f, openedText(f.KorvRS232.port(), true));
}

void fillPortListAtStartup(TFrmMain& f) {
  try {
    f.cbCommPort.setItems(f.KorvRS232.listPorts());
  } catch (const std::exception&) {
  }
}

void applyStoredPortIndex(TFrmMain& f, int storedIndex) {
  const int count = static_cast<int>(f.cbCommPort.items().size());
  if (storedIndex == -1 && count > 0) storedIndex = 0;
  // A drop-down list cannot select an item it does not hold.
  if (storedIndex < 0 || storedIndex >= count) storedIndex = -1;
  f.cbCommPort.setItemIndex(storedIndex);
}

void openPortAtStartup(TFrmMain& f) {
  const std::string name = f.cbCommPort.text();
  f.state.ChosenPort = name;
  try {
    // A port opened earlier in the start-up (a choice made while a box was
    // open) is closed before the port is named: a port is never renamed open.
    f.KorvRS232.setConnected(false);
    f.KorvRS232.setPort(name);
    if (f.ckOpenCommportOnlyWhenTelecomm.checked()) return;
    f.KorvRS232.setConnected(true);
    reportOpened(f, name);
  } catch (const std::exception& e) {
    reportOpenFailure(f, name, e);
  }
}

void applyFraming(TFrmMain& f, const PortFraming& framing) {
  f.KorvRS232.setDataBits(framing.dataBits);
  f.KorvRS232.setStopBits(framing.stopBits);
  f.KorvRS232.setParity(framing.parity);
  f.KorvRS232.setParityCheck(framing.parityCheck);
}

PortFraming activePageFraming(const TFrmMain& f) {
  const ProtocolPage* page = f.pageForProtocol(f.state.ActiveProtocol);
  if (!page) page = f.leadPage();
  return page ? page->framing : PortFraming{};
}

ExchangeFraming::ExchangeFraming(TFrmMain& f, const PortFraming& framing) : f_(f) { applyFraming(f_, framing); }

ExchangeFraming::~ExchangeFraming() {
  try {
    applyFraming(f_, activePageFraming(f_));
  } catch (const std::exception&) {
    // The port refused the setting; the next page change applies it again.
  }
}

void Timer2Timer(TFrmMain& f) {
  if (f.state.Closing) return;
  TKorvRegini& reg = *f.KorvRegini1;
  reg.Open();
  f.ListBox1.clearItems();
  for (int n = 0; n < kSerialNumbers; ++n) {
    for (const char* family : kSerialFamilies) {
      const std::string name = family + std::to_string(n);
      if (!reg.ValueExists(kSerialComm, name)) continue;
      // A device that vanished between the two lookups reads empty.
      const std::string port = reg.ReadString(kSerialComm, name, "");
      if (!port.empty()) f.ListBox1.addItem(port);
    }
  }
  reg.Close();

  if (f.ListBox1.items() == f.cbCommPort.items()) return;
  const std::vector<std::string> before = f.cbCommPort.items();

  // Emptied first, so the text follows item 0 even when item 0 was selected before.
  f.cbCommPort.clearItems();
  f.cbCommPort.setItems(f.ListBox1.items());
  if (f.cbCommPort.items().empty()) {
    f.PnlMain.setEnabled(false);
    return;
  }
  f.PnlMain.setEnabled(true);
  // The first port of the list; but a converter plugged back in (the
  // operator's port, missing from the list before) is the operator's port
  // again, rather than the port the station fell back to when it went.
  const auto& items = f.cbCommPort.items();
  const auto chosen = std::find(items.begin(), items.end(), f.state.ChosenPort);
  const bool back = chosen != items.end() && std::find(before.begin(), before.end(), *chosen) == before.end();
  f.cbCommPort.setItemIndex(back ? static_cast<int>(chosen - items.begin()) : 0);
  const std::string name = f.cbCommPort.text();
  try {
    f.KorvRS232.setConnected(false);
    f.KorvRS232.setPort(name);
    if (!name.empty() && mayOpen(f)) f.KorvRS232.setConnected(true);
  } catch (const std::exception&) {
  }
}

void cbCommPortCloseUp(TFrmMain& f) {
  const std::string name = f.cbCommPort.text();
  f.state.ChosenPort = name;
  // Another choice ends the wait for the lost port.
  f.state.PortLost = false;
  try {
    f.KorvRS232.setConnected(false);
    f.KorvRS232.setPort(name);
    if (!name.empty() && mayOpen(f)) {
      f.KorvRS232.setConnected(true);
      reportOpened(f, name);
    }
  } catch (const std::exception& e) {
    reportOpenFailure(f, name, e);
  }
  // A stuck automatic cycle of a page resumes.
  f.state.CommandBusy = false;
  showStatusOnEveryPage(f);
}

void rgpBaudClick(TFrmMain& f) {
  switch (f.rgpBaud.itemIndex()) {
    case 0:
      f.KorvRS232.setBaudRate(1200);
      // A 1200-baud answer needs longer than the usual time-out.
      f.DelayTimer1.setInterval(1300);
      break;
    case 1: f.KorvRS232.setBaudRate(2400); break;
    case 2: f.KorvRS232.setBaudRate(4800); break;
    case 3: f.KorvRS232.setBaudRate(9600); break;
    default: break;
  }
}

void cbxEvenClick(TFrmMain& f) { f.KorvRS232.setParityReplace(f.cbxEven.checked()); }

void ckOpenCommportOnlyWhenTelecommClick(TFrmMain& f) {
  if (f.ckOpenCommportOnlyWhenTelecomm.checked()) {
    f.KorvRS232.setConnected(false);
  } else if (!f.cbCommPort.text().empty() && !f.state.Closing) {
    f.KorvRS232.setConnected(true);
  }
}

void ckCheckCommportListEverySecondClick(TFrmMain& f) {
  f.Timer2.setTimerEnabled(f.ckCheckCommportListEverySecond.checked() && !f.state.Closing);
}

}  // namespace velmora
