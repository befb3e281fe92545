/*
 * Repeats a meter read on a timer for as long as cbxTest is checked. Checking it sets the
 * intervals and clears the counters; each tick of TestTime then runs the click handler of the read
 * button that belongs to the active page.
 */
#include "shell/AutoCycle.h"

#include "app/FrmMain.h"

namespace velmora {

void installAutoCycle(TFrmMain& f) {
  f.cbxTest.onClick = [&f](Control*) { cbxTestClick(f); };
  f.setTime.onChange = [&f](Control*) { setTimeChange(f); };
  f.TestTime.timer().onTimer = [&f] { f.dispatch([&f] { TestTimeTimer(f); }); };
  f.ckAssignSelectedMeterList.onClick = [&f](Control*) { ckAssignSelectedMeterListClick(f); };
}

void cbxTestClick(TFrmMain& f) {
  if (f.cbxTest.checked()) {
    f.TestTime.setTimerEnabled(false);
    f.TestTime.setInterval(f.setTime.value() * 1000);
    // With 5 in setTime, TestTime gets 5000 and DelayTimer1 4800, so the delay ends before the
    // next tick.
    f.DelayTimer1.setInterval(f.setTime.value() * 1000 - 200);
    f.TestTime.setTimerEnabled(true);
    f.lblCount.setCaption("0/0");
    f.state.InternalCounts.reset();
    f.state.Dlt645Counts.reset();
    f.state.Cjt188Counts.reset();
    f.state.Frm01Counts.reset();
  } else {
    f.TestTime.setTimerEnabled(false);
  }
}

void setTimeChange(TFrmMain& f) {
  const int v = f.setTime.value();
  f.TestTime.setInterval(v == 1 ? 800 : v * 1000 - 200);
}

void TestTimeTimer(TFrmMain& f) {
  // A tick that falls into a running command is dropped, not queued; the next one tries again.
  if (f.state.CommandBusy || f.state.Closing || f.errorBoxOpen()) return;
  // Each read is invoked as its click, without a sender.
  auto fire = [&f](const char* name) {
    // A missing button or one without a handler is passed over silently.
    if (Control* c = f.find(name); c && c->onClick) c->onClick(nullptr);
  };
  switch (f.activePage()) {
    case 1: fire("btnDb"); return;
    case 2: fire("btnDs188"); return;
    case 3: fire("btnKLMdsj"); return;
    case 4: fire("btnReadMODBUS"); return;
    default: break;
  }
  fire(f.rgLBTestMode.itemIndex() == 1 ? "btnMeterTest" : "btnReadMeter");
}

void ckAssignSelectedMeterListClick(TFrmMain& f) { updateListModeCaptions(f); }

void updateListModeCaptions(TFrmMain& f) {
  const bool list = f.ckAssignSelectedMeterList.checked();
  f.btnReadMeter.setCaption(list ? "多表读表" : "读表");
  f.btnMeterTest.setCaption(list ? "多表自检" : "表自检");
}

}  // namespace velmora
