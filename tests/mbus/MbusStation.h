#pragma once
// The station with the M-Bus page shown, over a scripted port or the
// in-process simulator, its port open, OK the answer to every confirmation,
// an answer time-out of 1000 ms, and every exchange's outcome kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/FrmMain.h"
#include "protocols/mbus/MbusControls.h"
#include "protocols/mbus/MbusPage.h"
#include "sim/ProtocolModels.h"
#include "station/Station.h"
#include "tests/support/Hex.h"
#include "tests/support/SimStation.h"
#include "tests/support/StationFixture.h"

namespace velmora::test {

// The station's pages with the M-Bus page among them.
inline void registerPagesWithMbus(TFrmMain& w) {
  registerProtocolPages(w);
  if (!w.find("tsMBUS")) w.addPage(mbusPage(w));
}

template <class PortT>
class MbusStationOn : public StationDoubles {
 public:
  template <class... Args>
  explicit MbusStationOn(Args&&... portArgs)
      : ownedPort_(std::make_unique<PortT>(loop, std::forward<Args>(portArgs)...)),
        port(*ownedPort_),
        platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"},
        frm(makeStation(platform, registerPagesWithMbus)) {
    frm->outcomeListeners.push_back([this](const ExchangeOutcome& o) { outcomes.push_back(o); });
    frm->FormShow();
    if (!port.connected()) port.setConnected(true);
    frm->selectPageByOperator(entry().tab);
    frm->DelayTimer1.setInterval(1000);
    dialogs.boxes.clear();
    dialogs.answerOk = true;
  }
  TFrmMain& f() { return *frm; }
  MbusControls& c() { return mbusControls(*frm); }
  const ProtocolPage& entry() { return frm->pageEntry<MbusControls>(); }
  void click(Control& command) { frm->click(command); }

  std::vector<ExchangeVerdict> verdicts() const {
    std::vector<ExchangeVerdict> out;
    for (const ExchangeOutcome& o : outcomes) out.push_back(o.verdict);
    return out;
  }
  std::vector<std::string> errorBoxes() const {
    std::vector<std::string> out;
    for (const auto& b : dialogs.boxes) {
      if (b.kind != "confirm") out.push_back(b.text);
    }
    return out;
  }
  // The record table's rows below its heading, as "name|value|storage|tariff".
  std::vector<std::string> tableRows() {
    std::vector<std::string> rows;
    Control& g = c().gdMBUSRecords;
    for (int r = 1; r < g.rowCount(); ++r) rows.push_back(g.cell(0, r) + "|" + g.cell(1, r) + "|" + g.cell(2, r) + "|" + g.cell(3, r));
    return rows;
  }

 private:
  std::unique_ptr<PortT> ownedPort_;

 public:
  PortT& port;
  Platform platform;
  std::unique_ptr<TFrmMain> frm;
  std::vector<ExchangeOutcome> outcomes;
};

using MbusStation = MbusStationOn<ScriptedPort>;

class MbusSimStation : public MbusStationOn<SimLinePort> {
 public:
  explicit MbusSimStation(const sim::SimConfig& config) : MbusStationOn<SimLinePort>(config) {}
  sim::SimPort& sim() { return port.simPort(); }
};

// A line of the devices described, e.g. {"mbus:1,id=12345678", "mbus:2"}.
inline sim::SimConfig mbusLine(const std::vector<std::string>& descriptions) {
  sim::SimConfig config;
  for (const std::string& d : descriptions) {
    std::string error;
    EXPECT_TRUE(sim::parseDeviceDescription(d, sim::InternalMeterConfig{}, config, error)) << error;
  }
  return config;
}

}  // namespace velmora::test
