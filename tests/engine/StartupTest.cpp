// Start-up and shut-down of the window as a whole.
#include <gtest/gtest.h>

#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

// Pins the defaults a user meets when nothing has been saved. Several belong together: the
// even-parity box is ticked yet disabled, and the valve buttons are off because no valve is
// chosen.
TEST(Startup, FreshStartWithoutSettingsShowsTheDesignedWindow) {
  Station st;
  st.show();
  TFrmMain& f = st.f();

  EXPECT_EQ(f.activePage(), tabNamed(f, "tsLB"));
  EXPECT_EQ(f.state.ActiveProtocol, f.pageEntry<InternalControls>().protocol);
  EXPECT_TRUE(f.state.TallyTimeouts);
  EXPECT_FALSE(f.state.CommandBusy);
  EXPECT_EQ(f.state.LastMeterAddress, "FFFFFFFF");
  EXPECT_FALSE(f.cbxEven.enabled());
  EXPECT_TRUE(f.cbxEven.checked());
  EXPECT_TRUE(f.KorvRS232.settings().parityReplace);
  EXPECT_EQ(internalControls(f).lblCount.caption(), "0/0");
  EXPECT_EQ(f.setTime.value(), 1);
  EXPECT_EQ(f.DelayTimer1.interval(), 800);
  EXPECT_EQ(f.lblTitle.caption(), "Velmora -- 4位5管字轮");
  EXPECT_FALSE(internalControls(f).btnMeterTest.visible());
  EXPECT_EQ(internalControls(f).btnReadMeter.caption(), "读表");
  EXPECT_FALSE(internalControls(f).btnO.enabled());  // no valve by default
  EXPECT_FALSE(f.Timer2.isEnabled());
  EXPECT_EQ(f.cbCommPort.text(), "COM1");
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口COM1成功");
  EXPECT_EQ(internalControls(f).gdTest.cell(0, 0), "项目");
  EXPECT_EQ(internalControls(f).gdTest.cell(0, 1), "个位");
  EXPECT_EQ(internalControls(f).gdTest.cell(5, 0), "D5");
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

// failOpen is set before show because showing the window is what opens the port. A failure is told
// in the status label, and the title is still filled in afterwards.
TEST(Startup, PortThatCannotBeOpenedIsReportedAndStartupGoesOn) {
  Station st;
  st.port.failOpen = true;
  st.show();
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "打开串口COM1失败");
  EXPECT_EQ(st.f().lblTitle.caption(), "Velmora -- 4位5管字轮");
}

// With no port there is no name to put between the two halves of the message, so "COM1" simply
// drops out of the failure text.
TEST(Startup, EmptyPortListMakesTheOpeningTextsMeet) {
  Station st;
  st.port.ports.clear();
  st.show();
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "打开串口失败");
}

TEST(Shutdown, ClosesThePortAndWritesTheSettings) {
  Station st;
  st.show();
  // Taken after start-up, so that only a flush made by closing the window can raise the count.
  const int flushes = st.ini.flushes;
  st.f().FormClose();
  EXPECT_FALSE(st.port.connected());
  EXPECT_GT(st.ini.flushes, flushes);
}
