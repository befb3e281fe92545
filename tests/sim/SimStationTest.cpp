// The whole station against the in-process simulator, on virtual time: the
// port list offers "SIM", and the internal page reads and sets the simulated
// meters through it as it would real ones.
#include <gtest/gtest.h>

#include "model/FrmMain.h"
#include "tests/support/SimStation.h"
#include "protocols/internal/InternalControls.h"

namespace velmora::sim::test {
namespace {

using namespace velmora::test;

TEST(SimStation, ReadsTheDefaultMeterByBroadcast) {
  SimStation st(defaultSimConfig());
  ASSERT_EQ(st.f().cbCommPort.text(), "SIM");
  ASSERT_TRUE(st.port.connected());
  ASSERT_TRUE(internalControls(st.f()).ckBroadcast.checked());
  st.f().click(internalControls(st.f()).btnReadMeter);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(st.f()).edtAddress.text(), "00000001");
  EXPECT_EQ(internalControls(st.f()).lblValue.caption(), "1234");
  EXPECT_EQ(internalControls(st.f()).lblMType.caption(), "水表");
  EXPECT_EQ(internalControls(st.f()).lblMStatus.caption(), "正常");
}

TEST(SimStation, EchoNoiseAndASplitAnswerStillRead) {
  SimConfig config = defaultSimConfig();
  config.line.echo = true;
  auto& meter = std::get<InternalMeterConfig>(config.devices.front());
  meter.faults.noise = {0x00, 0xFF, 0x53, 0x53, 0xE0};
  meter.faults.pieces = 4;
  SimStation st(config);
  st.f().click(internalControls(st.f()).btnReadMeter);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(st.f()).edtAddress.text(), "00000001");
}

TEST(SimStation, CollidingBroadcastFailsAddressedReadAndSetAddressWork) {
  SimConfig config = defaultSimConfig();
  InternalMeterConfig second;
  second.address = "00000002";
  second.reading = 77;
  config.devices.emplace_back(second);
  SimStation st(config);

  st.f().click(internalControls(st.f()).btnReadMeter);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "失败");

  internalControls(st.f()).ckBroadcast.setChecked(false);
  internalControls(st.f()).edtAddress.setText("00000002");
  st.f().click(internalControls(st.f()).btnReadMeter);
  ASSERT_EQ(internalControls(st.f()).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(st.f()).lblValue.caption(), "77");

  st.dialogs.answerOk = true;
  internalControls(st.f()).edtAddress.setText("00000005");
  st.f().click(internalControls(st.f()).btnSetAddress);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "地址设置成功");
  EXPECT_EQ(addressText(st.sim().bus().find<InternalMeter>(1)->address()), "00000005");
  EXPECT_EQ(addressText(st.sim().bus().find<InternalMeter>(0)->address()), "00000001");
}

}  // namespace
}  // namespace velmora::sim::test
