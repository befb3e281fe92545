// Start-up, shut-down and the page change of the window.
#include <exception>

#include "engine/AutoCycle.h"
#include "engine/SerialLink.h"
#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "station/PersistedSettings.h"
#include "station/Station.h"
#include "store/HistoryLog.h"

namespace velmora {

std::unique_ptr<TFrmMain> makeStation(Platform& platform, const std::function<void(TFrmMain&)>& registerPages) {
  auto f = std::make_unique<TFrmMain>(platform);
  TFrmMain& frm = *f;
  installEngine(frm);
  installSerialLink(frm);
  installAutoCycle(frm);
  registerPages(frm);
  frm.pclPage.onClick = [&frm](Control*) { frm.pclPageChange(); };
  return f;
}

void TFrmMain::pclPageChange() {
  // The mode page, the monitor and any page that talks to no meter change
  // nothing: the meter page shown last stays the station's.
  const ProtocolPage* page = pageForTab(activePage_);
  if (!page || !page->talksToMeters) return;
  state.ActiveProtocol = page->protocol;
  // The left panel's options that serve only some pages are off until the
  // page shown enables those it uses.
  for (Control* option : {&btnSetBaud, &rgpLen, &rgpFa, &rgpJK, &cbxEven}) option->setEnabled(false);
  rgpBaud.setEnabled(true);
  if (page->onShown) page->onShown();
  applyFraming(*this, page->framing);
}

void TFrmMain::FormShow() {
  state.TallyTimeouts = true;
  state.CommandBusy = false;
  for (const ProtocolPage& page : pages) {
    if (page.onStartup) page.onStartup();
  }
  state.LastMeterAddress = "FFFFFFFF";
  fillPortListAtStartup(*this);
  history->prepare(platform.appDir);
  // A settings file that cannot be read or written is reported once and
  // start-up goes on with what was read, so the port still opens.
  dispatch([this] { readSettingsAtStartup(*this); });
  if (beforeFirstOpen) beforeFirstOpen();
  // The port opens at the framing of the page shown first.
  try {
    if (const ProtocolPage* first = leadPage()) applyFraming(*this, first->framing);
  } catch (const std::exception&) {
  }
  openPortAtStartup(*this);
  Timer2.setTimerEnabled(ckCheckCommportListEverySecond.checked());
  for (const ProtocolPage& page : pages) {
    if (page.onSettingsApplied) page.onSettingsApplied();
  }
  if (rgpFa.onClick) dispatch([this] { rgpFa.onClick(&rgpFa); });
  DelayTimer1.setInterval(setTime.value() * 1000 - 200);
  if (rgpType.onClick) dispatch([this] { rgpType.onClick(&rgpType); });
  cbxEven.setEnabled(false);
  try {
    KorvRS232.setParityReplace(cbxEven.checked());
  } catch (const std::exception&) {
  }
  activePage_ = 0;
  pclPage.setItemIndex(0);
}

void TFrmMain::FormClose() {
  if (state.Closing) return;
  state.Closing = true;
  cbxTest.setChecked(false);
  TestTime.setTimerEnabled(false);
  Timer2.setTimerEnabled(false);
  try {
    KorvRS232.setConnected(false);
  } catch (const std::exception&) {
  }
  dispatch([this] { writeSettingsAtShutdown(*this); });
}

}  // namespace velmora
