// The whole station against the in-process simulator, on virtual time: the
// port list offers "SIM", and the internal page reads and sets the simulated
// meters through it as it would real ones.
#include <gtest/gtest.h>

#include <functional>

#include "model/FrmMain.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/modbus/ModbusControls.h"
#include "tests/support/SimStation.h"
#include "protocols/internal/InternalControls.h"

namespace velmora::sim::test {
namespace {

using namespace velmora::test;

// The test neither picks a port nor connects: the station has to come up with SIM chosen, the port
// open and broadcast ticked. The address field is then filled from the answer, since a broadcast
// read does not need to know it.
TEST(SimStation, ReadsTheDefaultMeterByBroadcast) {
  SimStation st(defaultSimConfig());
  ASSERT_EQ(st.f().cbCommPort.text(), "SIM");
  ASSERT_TRUE(st.port.connected());
  ASSERT_TRUE(internalControls(st.f()).ckBroadcast.checked());
  // The exchange has run to its end, on virtual time, when click returns, so the labels can be
  // checked on the next line.
  st.f().click(internalControls(st.f()).btnReadMeter);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(st.f()).edtAddress.text(), "00000001");
  EXPECT_EQ(internalControls(st.f()).lblValue.caption(), "1234");
  EXPECT_EQ(internalControls(st.f()).lblMType.caption(), "水表");
  EXPECT_EQ(internalControls(st.f()).lblMStatus.caption(), "正常");
}

// Three disturbances at once: the station hears its own request back, then noise, then the answer
// in four pieces. None of them may be taken for the answer or end the wait for it.
TEST(SimStation, EchoNoiseAndASplitAnswerStillRead) {
  SimConfig config = defaultSimConfig();
  config.line.echo = true;
  // std::get throws if the first default device is not an internal meter. The changes go in before
  // the station is built from config.
  auto& meter = std::get<InternalMeterConfig>(config.devices.front());
  // The two 53H bytes are the beginning of an answer header (53 53 53 53 42), so the receiver has
  // to give up a false start and still find the real one.
  meter.faults.noise = {0x00, 0xFF, 0x53, 0x53, 0xE0};
  meter.faults.pieces = 4;
  SimStation st(config);
  st.f().click(internalControls(st.f()).btnReadMeter);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(st.f()).edtAddress.text(), "00000001");
}

// The steps share one station and run in order: a broadcast both meters answer, a read addressed
// to the second meter alone, then a new address for that meter.
TEST(SimStation, CollidingBroadcastFailsAddressedReadAndSetAddressWork) {
  SimConfig config = defaultSimConfig();
  InternalMeterConfig second;
  second.address = "00000002";
  second.reading = 77;
  config.devices.emplace_back(second);
  SimStation st(config);

  st.f().click(internalControls(st.f()).btnReadMeter);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "失败");

  // With broadcast off only 00000002 answers, so the collision is gone. The value 77 tells this
  // meter from the default one, which reads 1234.
  internalControls(st.f()).ckBroadcast.setChecked(false);
  internalControls(st.f()).edtAddress.setText("00000002");
  st.f().click(internalControls(st.f()).btnReadMeter);
  ASSERT_EQ(internalControls(st.f()).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(st.f()).lblValue.caption(), "77");

  // Dialogs raised by the page are answered with OK from here on. The field that addressed the
  // read now holds the address to be given.
  st.dialogs.answerOk = true;
  internalControls(st.f()).edtAddress.setText("00000005");
  st.f().click(internalControls(st.f()).btnSetAddress);
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "地址设置成功");
  // The success caption alone would not show which meter changed, so both are looked up in the
  // simulator: index 1 is the meter added above, and the default one at index 0 must keep its
  // address.
  EXPECT_EQ(addressText(st.sim().bus().find<InternalMeter>(1)->address()), "00000005");
  EXPECT_EQ(addressText(st.sim().bus().find<InternalMeter>(0)->address()), "00000001");
}

// A newcomer's first read on every page, with nothing changed from the
// page's defaults, finds a meter on the SIM line.
struct FirstRead {
  // Only a label for the failure trace; the page is actually chosen by tab.
  const char* page;
  const char* tab;  // the page control
  // The callables take the form as an argument because the table is built before any station
  // exists, and each row runs against a station of its own.
  std::function<void(TFrmMain&)> read;
  std::function<std::string(TFrmMain&)> status;
  const char* success;
  // Gives the text the page displays, compared as it stands: the 188 and Modbus pages show
  // 001234.56 where the others show 1234.
  std::function<std::string(TFrmMain&)> value;
  const char* shown;
};

TEST(SimStation, EveryPagesFirstReadWithItsDefaultsSucceeds) {
  const FirstRead reads[] = {
      {"internal", "tsLB", [](TFrmMain& f) { f.click(internalControls(f).btnReadMeter); }, [](TFrmMain& f) { return internalControls(f).lblStatus.caption(); },
       "读表成功", [](TFrmMain& f) { return internalControls(f).lblValue.caption(); }, "1234"},
      {"645", "ts645", [](TFrmMain& f) { f.click(f.pageControls<Dlt645Controls>().btnDb); },
       [](TFrmMain& f) { return dlt645Controls(f).lblTxzt.caption(); }, "读表成功",
       [](TFrmMain& f) { return f.pageControls<Dlt645Controls>().edtDs.text(); }, "1234"},
      {"188", "ts188", [](TFrmMain& f) { f.click(f.pageControls<Cjt188Controls>().btnDs188); },
       [](TFrmMain& f) { return cjt188Controls(f).lblTxzt188.caption(); }, "读表数据成功",
       [](TFrmMain& f) { return f.pageControls<Cjt188Controls>().lblDs188.caption(); }, "001234.56"},
      {"FRM01", "tsKLM", [](TFrmMain& f) { f.click(f.pageControls<Frm01Controls>().btnKLMdsj); },
       [](TFrmMain& f) { return frm01Controls(f).lblKLMtxzt.caption(); }, "读表数据成功",
       [](TFrmMain& f) { return f.pageControls<Frm01Controls>().lblKLMds.caption(); }, "1234"},
      {"Modbus", "tsMODBUS", [](TFrmMain& f) { f.click(f.pageControls<ModbusControls>().btnReadMODBUS); },
       [](TFrmMain& f) { return modbusControls(f).lblTxztMODBUS.caption(); }, "通讯成功!",
       [](TFrmMain& f) { return f.pageControls<ModbusControls>().edMODBUSData.text(); }, "001234.56"},
  };
  for (const FirstRead& r : reads) {
    SCOPED_TRACE(r.page);
    // A fresh station for each row starts the bus tally at zero, so the count of one good answer
    // at the end belongs to this page's read alone.
    SimStation st(defaultSimConfig());
    ASSERT_EQ(st.f().cbCommPort.text(), "SIM");
    // The page is chosen first and nothing else is set, so a default that does not suit the
    // simulated meter fails the row.
    choosePage(st.f(), r.tab);
    r.read(st.f());
    EXPECT_EQ(r.status(st.f()), r.success);
    EXPECT_EQ(r.value(st.f()), r.shown);
    // Exactly one device heard the read and answered it well.
    EXPECT_EQ(st.sim().bus().tally().goodAnswers, 1);
  }
}

}  // namespace
}  // namespace velmora::sim::test
