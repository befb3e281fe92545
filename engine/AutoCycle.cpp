#include "engine/AutoCycle.h"

#include "model/FrmMain.h"

namespace velmora {

void installAutoCycle(TFrmMain& f) {
  f.cbxTest.onClick = [&f](Control*) { cbxTestClick(f); };
  f.setTime.onChange = [&f](Control*) { setTimeChange(f); };
  f.TestTime.timer().onTimer = [&f] { f.dispatch([&f] { TestTimeTimer(f); }); };
}

void cbxTestClick(TFrmMain& f) {
  if (f.cbxTest.checked()) {
    f.TestTime.setTimerEnabled(false);
    f.TestTime.setInterval(f.setTime.value() * 1000);
    f.DelayTimer1.setInterval(f.setTime.value() * 1000 - 200);
    f.TestTime.setTimerEnabled(true);
    for (const ProtocolPage& page : f.pages) {
      if (page.counts) page.counts->reset();
    }
    for (const ProtocolPage& page : f.pages) {
      if (page.onAutomaticOn) page.onAutomaticOn();
    }
  } else {
    f.TestTime.setTimerEnabled(false);
  }
}

void setTimeChange(TFrmMain& f) {
  const int v = f.setTime.value();
  f.TestTime.setInterval(v == 1 ? 800 : v * 1000 - 200);
}

void TestTimeTimer(TFrmMain& f) {
  // A tick while a request of any page waits for its answer starts nothing:
  // nested, it would end that wait and its failure would go uncounted.
  if (f.state.CommandBusy || f.state.SendDepth > 0 || f.state.Closing || f.errorBoxOpen()) return;
  // The shown page's read, invoked as its click without a sender. On a page
  // that talks to no meter (the mode page, the monitor, the record) it is
  // the read of the meter page shown last, whose decoder takes the answers
  // and whose counters and record count them.
  const ProtocolPage* page = f.meterPage();
  if (page && page->tickCommand) page->tickCommand();
}

}  // namespace velmora
