#pragma once
// Simulated water meters for the tests of test plans on the internal page:
// meter N at address 0000000N, which is also its rig position, reading 1234
// and with a valve unless the test spoils it; the rig's list mode with its
// positions checked; and the plan steps these tests share, in TOML.
#include <cstdio>
#include <functional>
#include <string>

#include "model/FrmMain.h"
#include "sim/SimConfig.h"
#include "sim/internal/InternalMeter.h"

namespace velmora::test {

// "00000007" for position 7.
inline std::string rigAddress(int position) {
  char text[9];
  std::snprintf(text, sizeof text, "%08d", position);
  return text;
}

// Meters at positions 1 to count; spoil(position, meter) makes the bad ones.
inline sim::SimConfig rigMeters(int count, const std::function<void(int, sim::InternalMeterConfig&)>& spoil = {}) {
  sim::SimConfig config;
  for (int position = 1; position <= count; ++position) {
    sim::InternalMeterConfig m;
    m.address = rigAddress(position);
    m.reading = 1234;
    m.hasValve = true;
    if (spoil) spoil(position, m);
    config.devices.emplace_back(m);
  }
  return config;
}

// The list mode on ("是否指定表号进行测试") with the first count entries checked.
inline void checkRigPositions(TFrmMain& f, int count = 25) {
  f.ckAssignSelectedMeterList.setChecked(true);
  for (int i = 0; i < count; ++i) f.cklbMeterList.setItemChecked(i, true);
}

// A plan's read at the meter's number, with the checks given
// ("{ control = ... }, ...").
inline std::string readStep(const std::string& checks) {
  return "[[step]]\nname = \"read\"\nset = { ckBroadcast = false, edtAddress = \"{meter}\" }\nclick = \"btnReadMeter\"\n"
         "check = [" + checks + "]\n";
}

// The valve closed, and a read that finds it closed.
inline constexpr const char* kCloseValveSteps = R"([[step]]
name = "close valve"
set = { rgpFa = 1 }
click = "btnC"
[[step]]
name = "valve closed"
click = "btnReadMeter"
check = [{ control = "lblMStatus", equals = "阀门关闭" }]
)";

inline constexpr const char* kOpenValveStep = R"([[step]]
name = "open valve"
click = "btnO"
)";

inline constexpr const char* kSetReadingStep = R"([[step]]
name = "set reading"
set = { edtValue = "1234" }
click = "btnSetValue"
)";

}  // namespace velmora::test
