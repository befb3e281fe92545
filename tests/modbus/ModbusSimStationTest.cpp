// The Modbus page through the station's SIM port, on virtual time, against
// the simulator's Modbus slave.
#include <gtest/gtest.h>

#include "protocols/modbus/ModbusControls.h"
#include "sim/ProtocolModels.h"
#include "tests/support/SimStation.h"

namespace velmora::test {
namespace {

sim::SimConfig modbusLine(const std::string& description) {
  sim::SimConfig config;
  std::string error;
  EXPECT_TRUE(sim::parseDeviceDescription(description, sim::InternalMeterConfig{}, config, error)) << error;
  return config;
}

TEST(ModbusOnSimPort, ReadsAndSetsTheSimulatedSlave) {
  SimStation st(modbusLine("modbus:1,bcd=987654"));
  TFrmMain& f = st.f();
  choosePage(f, "tsMODBUS");
  st.dialogs.answerOk = true;
  ModbusControls& c = f.pageControls<ModbusControls>();
  f.click(c.btnReadMODBUS);
  EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "通讯成功!");
  EXPECT_EQ(c.edMODBUSData.text(), "009876.54");

  c.edMODBUSNewAddr.setText("0012");
  f.click(c.btnSetupMODBUS);
  EXPECT_TRUE(f.state.AnswerOk);
  EXPECT_EQ(modbusControls(f).edMODBUSAddr.text(), "0012");
  ASSERT_EQ(f.logMemo.lines().size(), 1u);
  EXPECT_NE(f.logMemo.lines()[0].find(",0001,0012,009876.54"), std::string::npos);

  // Slave 0CH now: the text 0012 reaches it read as decimal, not as hexadecimal.
  c.rgMODBUS_Type.setItemIndex(1);
  f.click(c.btnReadMODBUS);
  EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "通讯成功!");
  c.rgMODBUS_Type.setItemIndex(0);
  f.click(c.btnReadMODBUS);  // slave 12H: nobody
  EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "失败");
}

// A slave that acknowledges from the address the set went to (before it
// moves) has moved all the same; a slave whose CRCs fail is never read.
TEST(ModbusOnSimPort, OldAddressAcknowledgementAndBadCrcs) {
  {
    SimStation st(modbusLine("modbus:1,value=5,ackold"));
    TFrmMain& f = st.f();
    choosePage(f, "tsMODBUS");
    st.dialogs.answerOk = true;
    ModbusControls& c = f.pageControls<ModbusControls>();
    c.edMODBUSNewAddr.setText("0012");
    f.click(c.btnSetupMODBUS);
    EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "通讯成功!");
    EXPECT_EQ(modbusControls(f).edMODBUSAddr.text(), "0012");
    EXPECT_EQ(f.logMemo.lines().size(), 1u);
    c.rgMODBUS_Type.setItemIndex(1);
    f.click(c.btnReadMODBUS);  // slave 0CH
    EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "通讯成功!");
  }
  {
    SimStation st(modbusLine("modbus:1,value=5,badcrc"));
    TFrmMain& f = st.f();
    choosePage(f, "tsMODBUS");
    ModbusControls& c = f.pageControls<ModbusControls>();
    f.click(c.btnReadMODBUS);
    EXPECT_FALSE(f.state.AnswerOk);
    EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "失败");
    EXPECT_EQ(c.edMODBUSData.text(), "0");
  }
}

}  // namespace
}  // namespace velmora::test
