// The FRM01 page against the in-process simulated meters on virtual time:
// the station's frames and the meter model's reading of them must agree.
#include <gtest/gtest.h>

#include "sim/frm01/Frm01Meter.h"
#include "tests/frm01/Frm01Station.h"
#include "tests/support/SimStation.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using namespace velmora::sim;
using namespace velmora::test;

namespace {

class Frm01OnSim : public SimStation {
 public:
  explicit Frm01OnSim(const SimConfig& config) : SimStation(config) {
    choosePage(f(), "tsKLM");
    dialogs.answerOk = true;
  }
  Frm01Controls& page() { return f().pageControls<Frm01Controls>(); }
  Frm01Meter& meter(std::size_t nth = 0) { return *sim().bus().find<Frm01Meter>(nth); }
};

// The lambda holds its own copy of m. A test may therefore change its meter settings afterwards
// without touching a configuration it has already built.
SimConfig oneFrm01Meter(Frm01MeterConfig m) {
  SimConfig config;
  config.devices.emplace_back(ModelDeviceConfig{"frm01", [m] { return std::make_unique<Frm01Meter>(m); }});
  return config;
}

}  // namespace

// Two exchanges succeed here, yet the count ends at "1/1": the address read is left out and the
// data read is counted.
TEST(Frm01OnSimulator, DefaultLineAnswersTheFrm01PageBesideTheInternalMeter) {
  Frm01OnSim st(defaultSimConfig());
  st.f().click(st.page().btnKLMddz);
  EXPECT_EQ(frm01Controls(st.f()).lblKLMtxzt.caption(), "读表地址成功");
  EXPECT_EQ(frm01Controls(st.f()).edtKLMbdz.text(), "0001");
  st.f().click(st.page().btnKLMdsj);
  EXPECT_EQ(frm01Controls(st.f()).lblKLMtxzt.caption(), "读表数据成功");
  EXPECT_EQ(st.page().lblKLMds.caption(), "1234");
  EXPECT_EQ(frm01Controls(st.f()).lblCountklm.caption(), "1/1");
}

// The steps run on one station and build on each other, so their order matters. The address goes
// from 1234 to 0057 to 0100, and each history line must name the address the step before it left
// behind.
TEST(Frm01OnSimulator, ReadSetChangeValveAndAlarmMoveTheMeter) {
  Frm01MeterConfig m;
  m.address = "1234";
  m.reading = 567;
  Frm01OnSim st(oneFrm01Meter(m));
  TFrmMain& f = st.f();
  f.click(st.page().btnKLMddz);
  ASSERT_EQ(frm01Controls(f).edtKLMbdz.text(), "1234");
  f.click(st.page().btnKLMdsj);
  EXPECT_EQ(st.page().lblKLMds.caption(), "0567");

  // Each valve and alarm step is checked at both ends: the caption shows what the page made of the
  // answer, the model shows what the request did.
  f.click(st.page().btnKLMgf);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "阀门关闭成功");
  EXPECT_TRUE(st.meter().valveClosed());
  f.click(st.page().btnKLMkf);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "阀门打开成功");
  EXPECT_FALSE(st.meter().valveClosed());
  f.click(st.page().btnKLMsbj);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "设置报警成功");
  EXPECT_TRUE(st.meter().alarmSet());

  // Set address 0057: the meter's answer equals the request behind BBH.
  st.page().edtKLMxdz.setText("0057");
  f.click(st.page().btnKLMsdz);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "设表地址成功");
  EXPECT_EQ(frm01Controls(f).edtKLMbdz.text(), "0057");
  // The four digits lie in the model as two bytes of two digits each, leading pair first.
  EXPECT_EQ(st.meter().address(), (std::array<std::uint8_t, 2>{0x00, 0x57}));
  ASSERT_EQ(f.logMemo.lines().size(), 1u);
  // Old address, new address and the reading 0567 from the earlier data read. The search skips the
  // front of the line.
  EXPECT_NE(f.logMemo.lines()[0].find(",1234,0057,0567"), std::string::npos) << f.logMemo.lines()[0];

  st.page().edtKLMxdz.setText("0100");
  f.click(st.page().btnKLMgdz);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "改表地址成功");
  EXPECT_EQ(frm01Controls(f).edtKLMbdz.text(), "0100");
  ASSERT_EQ(f.logMemo.lines().size(), 2u);
  EXPECT_NE(f.logMemo.lines()[1].find(",0057,0100,0567"), std::string::npos) << f.logMemo.lines()[1];
}

TEST(Frm01OnSimulator, EchoNoiseAndPiecesStillReadABadCopyTimesOut) {
  Frm01MeterConfig m;
  m.address = "0001";
  m.reading = 42;
  m.faults.noise = {0x00, 0x13};
  m.faults.pieces = 4;
  SimConfig config = oneFrm01Meter(m);
  config.line.echo = true;
  {
    Frm01OnSim st(config);
    frm01Controls(st.f()).edtKLMbdz.setText("0001");
    st.f().click(st.page().btnKLMdsj);
    EXPECT_EQ(frm01Controls(st.f()).lblKLMtxzt.caption(), "读表数据成功");
    EXPECT_EQ(st.page().lblKLMds.caption(), "0042");
  }
  // The first configuration keeps its old copy of m, so the fault needs a second one. That one
  // leaves the line echo at its default.
  m.faults.corruptEvery = 1;
  Frm01OnSim bad(oneFrm01Meter(m));
  frm01Controls(bad.f()).edtKLMbdz.setText("0001");
  bad.f().click(bad.page().btnKLMdsj);
  EXPECT_EQ(frm01Controls(bad.f()).lblKLMtxzt.caption(), "失败");
  // The failed read raises the total but not the successes.
  EXPECT_EQ(frm01Controls(bad.f()).lblCountklm.caption(), "1/0");
}
