// The serial link: port list refresh, choosing a port, line settings, the
// two port policies around a transaction, a port lost while in use.
#include <gtest/gtest.h>

#include <filesystem>

#include "station/Station.h"
#include "protocols/frm01/Frm01Frame.h"
#include "engine/SerialLink.h"
#include "platform/StationError.h"
#include "store/KorvRegini.h"
#include "store/SerialDeviceRegistry.h"
#include "protocols/internal/InternalDecoder.h"
#include "tests/internal/CommandTestSupport.h"
#include "tests/store/TempFolder.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Drives the station's serial link on a virtual clock, with a scripted port whose log records
// opens, closes and writes. Tests set up ports, the registry map and stored options, call show(),
// then click controls or run the loop. Start-up lists the ports through the port itself, while the
// refresh takes them from the registry map. The chosen port and two policy options decide when the
// line is opened, and the outcome is read from captions, the status bar, counters and dialogs. The
// closing tests take the port away and bring it back.
constexpr std::uint32_t kHklm = 0x80000002u;
const char* const kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char* const kFile = "/station/velmora.ini";

// Drops the times and keeps the order of events, so a sequence such as close, open can be compared
// whole.
std::vector<std::string> whats(const ScriptedPort& port) {
  std::vector<std::string> out;
  for (const auto& e : port.log) out.push_back(e.what);
  return out;
}

class Link : public ::testing::Test {
 protected:
  Station st;
  // Refers into st, so st has to be declared first.
  TFrmMain& f = st.f();

  // Returns a reference into the station's own registry and creates the key if it is absent.
  // Changing an entry later therefore acts like plugging in or removing an adapter, and the next
  // refresh sees it.
  std::map<std::string, std::string>& serialComm() { return st.registry.keys[{kHklm, kSerialComm}]; }
  // Call before show(): the options are taken from the settings file during start-up.
  void store(const char* key, const char* value) { st.ini.disk[kFile]["Comm"][key] = value; }
  void refreshEverySecond() {
    // The state is set before the click because the click runs the handler, which reads the box
    // and does not toggle it.
    f.ckCheckCommportListEverySecond.setChecked(true);
    f.click(f.ckCheckCommportListEverySecond);
  }
  void choose(int index) {
    // The index comes first for the same reason: the click handler opens whatever item is selected
    // at that moment.
    f.cbCommPort.setItemIndex(index);
    f.click(f.cbCommPort);
  }
};

// ---- Port-list refresh ------------------------------------------------------

TEST_F(Link, RefreshWithoutAChangeKeepsTheChosenPortOpen) {
  st.port.ports = {"COM1", "COM3"};
  serialComm() = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial1", "COM3"}};
  st.show();
  choose(1);
  // Clearing the log here makes the empty log below prove that three refreshes in 3.5 seconds
  // neither closed nor reopened COM3.
  st.port.log.clear();
  refreshEverySecond();
  st.loop.runFor(3500);
  EXPECT_EQ(f.cbCommPort.text(), "COM3");
  EXPECT_EQ(f.ListBox1.items(), (std::vector<std::string>{"COM1", "COM3"}));
  EXPECT_TRUE(st.port.connected());
  EXPECT_TRUE(st.port.log.empty());
  // The refresh opens the registry store for its reading and has to leave it closed.
  EXPECT_FALSE(f.KorvRegini1->IsOpen());
}

// Listing every port of the system is the slow part of a start; the
// refresh reads the device map instead, and nothing else lists them again.
TEST_F(Link, ThePortsAreListedOnceAtStartUpAndNowhereElse) {
  st.port.ports = {"COM1", "COM3"};
  st.show();
  EXPECT_EQ(st.port.listings, 1);
  choose(1);
  // COM7 exists only in the map and COM3 only in the port's own list. The items become COM1 and
  // COM7, so the refresh used the map.
  serialComm() = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM7"}};
  refreshEverySecond();
  st.loop.runFor(2500);
  EXPECT_EQ(f.cbCommPort.items(), (std::vector<std::string>{"COM1", "COM7"}));
  f.FormClose();
  EXPECT_EQ(st.port.listings, 1);
}

TEST_F(Link, ANewAdapterSelectsAndOpensItemZero) {
  st.port.ports = {"COM1", "COM3", "COM9"};
  serialComm() = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial1", "COM3"}};
  st.show();
  choose(1);
  refreshEverySecond();
  // This first refresh finds the same two ports and changes nothing; the log cleared after it
  // holds only what the new adapter causes.
  st.loop.runFor(1000);
  st.port.log.clear();

  serialComm()["\\Device\\ProlificSerial0"] = "COM9";
  st.loop.runFor(1000);
  // Number sorts before family: Serial0 gives COM1, ProlificSerial0 gives COM9, then Serial1 gives
  // COM3. The new port lands in the middle, so the old index 1 would now mean COM9.
  EXPECT_EQ(f.cbCommPort.items(), (std::vector<std::string>{"COM1", "COM9", "COM3"}));
  EXPECT_EQ(f.cbCommPort.itemIndex(), 0);
  EXPECT_EQ(f.cbCommPort.text(), "COM1");
  EXPECT_EQ(st.port.port(), "COM1");
  // The close comes first because the port is renamed from COM3 to COM1 and must not be renamed
  // while open.
  EXPECT_EQ(whats(st.port), (std::vector<std::string>{"close", "open"}));
  EXPECT_TRUE(f.PnlMain.enabled());
}

// The settings file cannot be read: its box stays open for three seconds of
// the start-up, with the refresh option off and a port named on the command
// line ("SIM", outside the three families).
class BoxDuringStartup : public Link {
 protected:
  // Makes the settings file fail to open, so that start-up raises its warning, and runs whileOpen
  // plus three seconds of the loop inside that box. Opens are counted there, before start-up
  // continues, which separates them from the one start-up makes itself.
  void startWithBox(const std::function<void()>& whileOpen) {
    st.port.ports = {"COM1", "COM5", "SIM"};
    serialComm() = {{"\\Device\\Serial5", "COM5"}};
    st.ini.failOpen = true;
    // Takes the place of the command-line choice: index 2 is SIM in the list of three ports.
    f.beforeFirstOpen = [this] {
      f.cbCommPort.setItemIndex(2);
    };
    bool shown = false;
    st.dialogs.whileWarningOpen = [&, whileOpen] {
      // The hook may be called for a later warning too; only the first box counts.
      if (shown) return;
      shown = true;
      whileOpen();
      st.loop.runFor(3000);
      opensDuringBox = 0;
      for (const auto& e : st.port.log) opensDuringBox += e.what == "open";
    };
    st.show();
    // Without this a start-up that showed no box would pass unnoticed, with nothing ever run
    // inside it.
    ASSERT_TRUE(shown);
  }
  // Stays at -1 until the box has been open, so an uncounted run cannot be mistaken for zero
  // opens.
  int opensDuringBox = -1;
};

TEST_F(BoxDuringStartup, NoRefreshRunsBeforeTheStartupHasDecided) {
  startWithBox([] {});
  EXPECT_EQ(opensDuringBox, 0);
  // The map holds COM5 only. Had a refresh run, the list would have shrunk to that one port and
  // SIM would be lost.
  EXPECT_EQ(f.cbCommPort.items(), (std::vector<std::string>{"COM1", "COM5", "SIM"}));
  EXPECT_EQ(st.port.port(), "SIM");
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口SIM成功");
  EXPECT_FALSE(f.Timer2.isEnabled());
  // Three more seconds after start-up leave the list alone as well, since Timer2 stays off with
  // the option unchecked.
  st.loop.runFor(3000);
  EXPECT_EQ(f.cbCommPort.items().size(), 3u);
  EXPECT_EQ(st.port.renamesWhileOpen, 0);
}

TEST_F(BoxDuringStartup, APortChosenWhileTheBoxIsOpenIsClosedBeforeTheStartupNamesItsOwn) {
  startWithBox([this] { choose(0); });
  EXPECT_EQ(opensDuringBox, 1);
  EXPECT_EQ(st.port.renamesWhileOpen, 0);
  EXPECT_EQ(st.port.port(), "SIM");
  EXPECT_TRUE(st.port.connected());
  // The first open is COM1, chosen inside the box. Start-up then closes it, names SIM and opens
  // that; without the close the name would change on an open port.
  EXPECT_EQ(whats(st.port), (std::vector<std::string>{"open", "close", "open"}));
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口SIM成功");
}

TEST_F(Link, RefreshOrdersByNumberThenFamilyAndOnlyKnowsThreeFamiliesUpToTen) {
  // Eight entries, five kept. Number 0 gives s0, u0, acm0 in family order, then s1 and s10.
  // Serial11 is above ten, Serial01 has a leading zero and cdcacm0 belongs to no known family.
  serialComm() = {{"\\Device\\VCP0", "acm0"},          {"\\Device\\Serial1", "s1"},
                  {"\\Device\\ProlificSerial0", "u0"}, {"\\Device\\Serial0", "s0"},
                  {"\\Device\\Serial10", "s10"},       {"\\Device\\Serial11", "s11"},
                  {"\\Device\\Serial01", "s01"},       {"\\Device\\cdcacm0", "other"}};
  st.show();
  // Calls the timer's handler directly, so one refresh runs without enabling the timer or
  // advancing the clock.
  Timer2Timer(f);
  EXPECT_EQ(f.cbCommPort.items(), (std::vector<std::string>{"s0", "u0", "acm0", "s1", "s10"}));
}

TEST_F(Link, AnEmptyListDisablesTheMainPanelUntilAPortReturns) {
  st.port.ports = {"COM7"};  // a family the refresh does not know
  st.show();
  EXPECT_EQ(f.cbCommPort.text(), "COM7");
  EXPECT_TRUE(st.port.connected());
  st.port.log.clear();

  // The map is still empty, so this refresh finds no port although COM7 is open.
  Timer2Timer(f);
  EXPECT_TRUE(f.cbCommPort.items().empty());
  EXPECT_EQ(f.cbCommPort.text(), "");
  EXPECT_FALSE(f.PnlMain.enabled());
  // Only the main panel is locked; plA remains usable while there is no port.
  EXPECT_TRUE(f.plA.enabled());
  // Emptying the list does not touch the line: no close is logged for COM7.
  EXPECT_TRUE(st.port.log.empty());

  st.port.ports.push_back("COM4");
  // The list goes from empty to one item, which counts as a change: item zero is selected, opened
  // and the panel enabled again.
  serialComm()["\\Device\\VCP4"] = "COM4";
  Timer2Timer(f);
  EXPECT_TRUE(f.PnlMain.enabled());
  EXPECT_EQ(st.port.port(), "COM4");
  EXPECT_TRUE(st.port.connected());
}

TEST_F(Link, AConverterPluggedBackInIsChosenAgain) {
  st.port.ports = {"COM1", "COM3"};
  serialComm() = {{"\\Device\\Serial1", "COM1"}, {"\\Device\\VCP3", "COM3"}};
  st.show();
  f.cbCommPort.setItemIndex(1);
  cbCommPortCloseUp(f);
  ASSERT_EQ(st.port.port(), "COM3");

  // Pulled out: the list falls back to its first port.
  serialComm().erase("\\Device\\VCP3");
  Timer2Timer(f);
  EXPECT_EQ(st.port.port(), "COM1");
  // Plugged back in: the operator's port again, open, not COM1.
  serialComm()["\\Device\\VCP3"] = "COM3";
  Timer2Timer(f);
  EXPECT_EQ(f.cbCommPort.text(), "COM3");
  EXPECT_EQ(st.port.port(), "COM3");
  EXPECT_TRUE(st.port.connected());
}

TEST_F(Link, RefreshOpensNothingOnlyAroundTransactionsAndIgnoresOpenErrors) {
  store("ckOpenCommportOnlyWhenTelecomm", "1");
  st.port.ports = {"COM1", "COM2"};
  serialComm() = {{"\\Device\\Serial2", "COM2"}};
  st.show();
  Timer2Timer(f);
  // The changed list still names the new port, but under this policy the opening is left to the
  // next exchange.
  EXPECT_EQ(st.port.port(), "COM2");
  EXPECT_FALSE(st.port.connected());

  // No click follows, so the box's own handler does not reopen the port; the refresh below reads
  // the box itself and is the only one to try.
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(false);
  st.port.failOpen = true;
  // Serial1 sorts before Serial2, so COM1 becomes item zero and the port is renamed even though
  // opening it then fails.
  serialComm()["\\Device\\Serial1"] = "COM1";
  Timer2Timer(f);
  EXPECT_EQ(st.port.port(), "COM1");
  EXPECT_FALSE(st.port.connected());
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

TEST_F(Link, AfterShutdownTheRefreshReopensNothing) {
  serialComm() = {{"\\Device\\Serial0", "COM1"}};
  st.show();
  f.FormClose();
  st.port.log.clear();
  // Changes the map so that the refresh has a reason to open a port. Choosing an item and
  // unchecking the policy follow, two more routes that open one while the station is running.
  serialComm()["\\Device\\VCP0"] = "COM1";
  Timer2Timer(f);
  choose(0);
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(false);
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  EXPECT_FALSE(st.port.connected());
  // Other events may still be logged after shutdown; an open is the one that must not occur.
  for (const auto& e : st.port.log) EXPECT_NE(e.what, "open");
}

TEST_F(Link, RefreshOverTheDeviceFolder) {
  TempFolder tmp;
  const std::string dev = tmp / "dev";
  const std::string sys = tmp / "sys";
  writeText(dev + "/ttyS0", "");
  writeText(sys + "/ttyS0/type", "4\n");
  writeText(sys + "/ttyS0/device/uevent", "");
  // Here the refresh reads real files through SerialDeviceRegistry, so the station is assembled by
  // hand from a Platform that carries this registry.
  SerialDeviceRegistry devices(dev, sys);

  VirtualLoop loop;
  ScriptedPort port{loop};
  RecordingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  Platform platform{port, loop, dialogs, clock, files, ini, devices, "/station/", kFile};
  // ttyUSB0 is listed at start-up although its node does not exist yet; the first refresh drops it
  // because the folder has only ttyS0.
  port.ports = {dev + "/ttyS0", dev + "/ttyUSB0"};
  auto owned = makeStation(platform);
  TFrmMain& station = *owned;
  station.FormShow();
  station.ckCheckCommportListEverySecond.setChecked(true);
  station.click(station.ckCheckCommportListEverySecond);

  loop.runFor(1000);
  EXPECT_EQ(station.cbCommPort.items(), std::vector<std::string>{dev + "/ttyS0"});
  EXPECT_EQ(port.port(), dev + "/ttyS0");

  writeText(dev + "/ttyUSB0", "");  // plugged in
  loop.runFor(1000);
  EXPECT_EQ(station.cbCommPort.items(), (std::vector<std::string>{dev + "/ttyS0", dev + "/ttyUSB0"}));

  // With both nodes gone the next tick finds nothing, and the panel is locked just as with an
  // empty registry map.
  std::filesystem::remove(dev + "/ttyUSB0");  // pulled out
  std::filesystem::remove(dev + "/ttyS0");
  loop.runFor(1000);
  EXPECT_TRUE(station.cbCommPort.items().empty());
  EXPECT_FALSE(station.PnlMain.enabled());
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Link, AListingThatFailsAtStartupLeavesTheListEmptyWithoutABox) {
  st.port.failList = true;
  // A stored index of 0 points at no item in an empty list, so the selection has to stay at -1.
  store("PortIndex", "0");
  st.show();
  EXPECT_TRUE(f.cbCommPort.items().empty());
  EXPECT_EQ(f.cbCommPort.itemIndex(), -1);
  // No port name appears in this text because there is none to name.
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口失败");
  EXPECT_FALSE(st.port.connected());
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

// ---- Choosing a port --------------------------------------------------------

TEST_F(Link, ChoosingAPortOpensItAndCopiesTheStatus) {
  st.port.ports = {"COM1", "COM2"};
  st.show();
  // Set beforehand to show that choosing a port clears it, whatever command was marked as running.
  f.state.CommandBusy = true;
  choose(1);
  EXPECT_EQ(st.port.port(), "COM2");
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口COM2成功");
  // The four other protocol pages each have a status label of their own, which must repeat the
  // text of lblStatus.
  for (Control* c : {&dlt645Controls(f).lblTxzt, &cjt188Controls(f).lblTxzt188, &frm01Controls(f).lblKLMtxzt, &modbusControls(f).lblTxztMODBUS}) {
    EXPECT_EQ(c->caption(), "打开串口COM2成功") << c->name();
  }
  EXPECT_FALSE(f.state.CommandBusy);
}

TEST_F(Link, AChoiceThatCannotBeOpenedSaysSo) {
  st.port.ports = {"COM1", "COM2"};
  st.show();
  st.port.failOpen = true;
  choose(1);
  // COM1 was open after start-up. A failed choice does not fall back to it, so the station is left
  // without an open port.
  EXPECT_FALSE(st.port.connected());
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口COM2失败");
  EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "打开串口COM2失败");
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

TEST_F(Link, AFailedOpeningKeepsTheStationsTextAndTheStatusBarAddsTheReason) {
  st.port.ports = {"COM1", "COM2"};
  st.port.openFailReason = "设备忙";
  st.port.openFailText = "Device or resource busy";
  std::vector<std::string> told;
  // Installed before show(), so that the failure during start-up is reported as well.
  f.onPortOpenFailed = [&](const std::string& text) { told.push_back(text); };
  // The stored port is not there at start-up; then a busy one is chosen.
  st.port.failOpen = true;
  st.show();
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口COM1失败");
  // The label keeps the short text; the status bar appends a full-width colon, the operator's
  // reason and the system's text in brackets.
  EXPECT_EQ(f.statusPanels[0], "打开串口COM1失败：设备忙 (Device or resource busy)");
  choose(1);
  const std::string busy = "打开串口COM2失败：设备忙 (Device or resource busy)";
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口COM2失败");
  EXPECT_EQ(cjt188Controls(f).lblTxzt188.caption(), "打开串口COM2失败");
  EXPECT_EQ(f.statusPanels[0], busy);
  EXPECT_EQ(told, (std::vector<std::string>{"打开串口COM1失败：设备忙 (Device or resource busy)", busy}));
  EXPECT_TRUE(st.dialogs.boxes.empty());

  // An opening that succeeds replaces the failure in the status bar.
  st.port.failOpen = false;
  choose(0);
  EXPECT_EQ(f.statusPanels[0], "打开串口COM1成功");
  // The success is not reported through onPortOpenFailed, so the count stays at the two failures.
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(Link, AnOpeningForTheExchangeThatFailsSaysWhyToo) {
  st.show();
  std::vector<std::string> told;
  f.onPortOpenFailed = [&](const std::string& text) { told.push_back(text); };
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  // The click closes the port, so the read below has to open it again and meets the failure.
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  st.port.failOpen = true;
  st.port.openFailReason = "没有权限";
  st.port.openFailText = "Permission denied";
  f.click(internalControls(f).btnReadMeter);  // the internal routine ends quietly
  const std::string denied = "打开串口COM1失败：没有权限 (Permission denied)";
  EXPECT_EQ(f.statusPanels[0], denied);
  EXPECT_EQ(told, std::vector<std::string>{denied});
  // The exchange ends by writing its own result to lblStatus, so the reason survives only in the
  // status bar and in the callback.
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "失败");
}

TEST(PortFailureReason, TheOperatorsWordsAndTheSystemsTextAsFarAsTheErrorHasThem) {
  struct Case {
    PortError error;
    const char* shown;
  };
  // With both texts the system's goes in brackets after the operator's; with one, that one stands
  // alone; with neither, the exception's own message is used. The first case thus gives 没有权限
  // (Permission denied) and drops the rest of its message.
  const Case cases[] = {
      {PortError("Cannot open serial port X: Permission denied", "没有权限", "Permission denied"),
       "没有权限 (Permission denied)"},
      {PortError("Cannot open serial port X", "设备不存在", ""), "设备不存在"},
      {PortError("Cannot open serial port X", "", "No such file or directory"), "No such file or directory"},
      {PortError("Unable to open com port X"), "Unable to open com port X"},
  };
  for (const Case& c : cases) EXPECT_EQ(portFailureReason(c.error), c.shown) << c.error.what();
  // Any other exception type carries no separate reason, so its message is passed through.
  EXPECT_EQ(portFailureReason(std::runtime_error("bad name")), "bad name");
}

TEST_F(Link, ChoosingOnlyAroundTransactionsLeavesTheStatusButCopiesIt) {
  store("ckOpenCommportOnlyWhenTelecomm", "1");
  st.port.ports = {"COM1", "COM2"};
  st.show();
  // A text that no opening produces: finding it on the other pages shows that copying happens even
  // when nothing was opened.
  internalControls(f).lblStatus.setCaption("earlier text");
  f.state.CommandBusy = true;
  choose(1);
  EXPECT_EQ(st.port.port(), "COM2");
  EXPECT_FALSE(st.port.connected());
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "earlier text");
  EXPECT_EQ(cjt188Controls(f).lblTxzt188.caption(), "earlier text");
  EXPECT_FALSE(f.state.CommandBusy);
}

// ---- Line settings and policy switches --------------------------------------

TEST_F(Link, BaudRateFollowsTheGroupAnd1200LengthensTheTimeout) {
  st.show();
  // Taken before any rate is chosen, to show that 4800 leaves the timeout as it was.
  const int usual = f.DelayTimer1.interval();
  f.rgpBaud.setItemIndex(2);
  f.click(f.rgpBaud);
  EXPECT_EQ(st.port.settings().baudRate, 4800);
  EXPECT_EQ(f.DelayTimer1.interval(), usual);

  f.rgpBaud.setItemIndex(0);
  f.click(f.rgpBaud);
  EXPECT_EQ(st.port.settings().baudRate, 1200);
  // Index 0 is 1200 baud, where the wait for an answer is set to 1300 ms.
  EXPECT_EQ(f.DelayTimer1.interval(), 1300);

  // The value is set before cbxTest is clicked because that click recomputes the timeout. With
  // setTime at 3 and 1200 baud it becomes 2800 ms, and the line rate is not touched.
  f.setTime.setValue(3);
  f.cbxTest.setChecked(true);
  f.click(f.cbxTest);
  EXPECT_EQ(f.DelayTimer1.interval(), 2800);
  EXPECT_EQ(st.port.settings().baudRate, 1200);

  // With nothing selected the handler must leave the rate alone; 1200 stays in force.
  f.rgpBaud.setItemIndex(-1);
  f.click(f.rgpBaud);
  EXPECT_EQ(st.port.settings().baudRate, 1200);
}

TEST_F(Link, ParityReplacementFollowsTheBox) {
  st.show();
  f.cbxEven.setChecked(false);
  f.click(f.cbxEven);
  EXPECT_FALSE(st.port.settings().parityReplace);
  f.cbxEven.setChecked(true);
  f.click(f.cbxEven);
  EXPECT_TRUE(st.port.settings().parityReplace);
}

TEST_F(Link, OnlyAroundTransactionsClosesAtOnceAndReopensWhenUnchecked) {
  st.show();
  // The default policy keeps the port open after start-up; without that the close below would
  // prove nothing.
  ASSERT_TRUE(st.port.connected());
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  EXPECT_FALSE(st.port.connected());
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(false);
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  EXPECT_TRUE(st.port.connected());

  f.ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  // Unchecking the policy is a direct request to open, so a failure here raises a box, unlike a
  // failed refresh or a failed choice of port, which stay silent.
  st.port.failOpen = true;
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(false);
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].title, "Velmora");
  EXPECT_EQ(st.dialogs.boxes[0].text, "Unable to open com port COM1");
}

TEST_F(Link, OnlyAroundTransactionsUncheckedWithoutAPortOpensNothing) {
  // With no port to name, unchecking must not attempt an opening, or the error box above would
  // appear.
  st.port.ports = {};
  st.show();
  f.ckOpenCommportOnlyWhenTelecomm.setChecked(false);
  f.click(f.ckOpenCommportOnlyWhenTelecomm);
  EXPECT_FALSE(st.port.connected());
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

TEST_F(Link, TheListCheckBoxSwitchesTimer2) {
  st.show();
  EXPECT_FALSE(f.Timer2.isEnabled());
  refreshEverySecond();
  EXPECT_TRUE(f.Timer2.isEnabled());
  f.ckCheckCommportListEverySecond.setChecked(false);
  f.click(f.ckCheckCommportListEverySecond);
  EXPECT_FALSE(f.Timer2.isEnabled());
}

// ---- The policies inside a transaction --------------------------------------

class Policies : public Link {
 protected:
  void sendFrm01() {
    f.setActivePage(tabNamed(f, "tsKLM"));
    f.dispatch([this] { SendFrm01Frame(f, {0x01, 0x02, 0x03}); });
  }
};

TEST_F(Policies, OnlyAroundTransactionsTheLineIsOpenFromTheWriteToTheEndOfTheWait) {
  // This policy is on by default and is stored as off so that the other one is seen alone.
  store("ckOpenCloseCommportWhenRead", "0");
  store("ckOpenCommportOnlyWhenTelecomm", "1");
  st.show();
  EXPECT_FALSE(st.port.connected());
  const long long start = st.loop.nowMs();
  sendFrm01();
  ASSERT_EQ(whats(st.port), (std::vector<std::string>{"open", "write", "close"}));
  // Opening and writing fall in the same millisecond: nothing waits between them.
  EXPECT_EQ(st.port.log[0].at, start);
  EXPECT_EQ(st.port.log[1].at, start);
  // The close waits for the whole answer time: 50 ms plus the timer's interval. An interval of
  // 1300 would put it at start + 1350.
  EXPECT_EQ(st.port.log[2].at, start + 50 + f.DelayTimer1.interval());
  EXPECT_FALSE(st.port.connected());
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
}

TEST_F(Policies, OpenCloseEachTimeReopensBeforeTheExchange) {
  st.show();  // ckOpenCloseCommportWhenRead is on by default
  st.port.log.clear();
  sendFrm01();
  // Start-up left the port open, so it is closed first and then opened anew. No close follows the
  // write: this policy keeps the line open afterwards.
  ASSERT_EQ(whats(st.port), (std::vector<std::string>{"close", "open", "write"}));
  EXPECT_TRUE(st.port.connected());
}

TEST_F(Policies, BothPoliciesOpenOnlyForTheExchange) {
  store("ckOpenCommportOnlyWhenTelecomm", "1");
  st.show();
  sendFrm01();
  // The port is already closed between exchanges, so the reopening has nothing to close and the
  // log starts with open.
  EXPECT_EQ(whats(st.port), (std::vector<std::string>{"open", "write", "close"}));
}

TEST_F(Policies, APortThatCannotBeReopenedFailsAtOnceAndCounts) {
  st.show();
  // Set after start-up, so the port is open now and the failure hits the reopening just before the
  // frame would be written.
  st.port.failOpen = true;
  const long long start = st.loop.nowMs();
  sendFrm01();
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_EQ(st.loop.nowMs(), start);  // no wait at all
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f).Frm01Counts.Total, 1);
  // A failed opening still counts as an attempt: one in total, none successful.
  EXPECT_EQ(frm01Controls(f).lblCountklm.caption(), "1/0");
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

TEST_F(Policies, AnOpeningThatFailsOnlyAroundTransactionsFailsAtOnceWithTheErrorBox) {
  store("ckOpenCloseCommportWhenRead", "0");
  store("ckOpenCommportOnlyWhenTelecomm", "1");
  st.show();
  st.port.failOpen = true;
  const long long start = st.loop.nowMs();
  sendFrm01();
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_EQ(st.loop.nowMs(), start);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f).Frm01Counts.Total, 1);
  // This opening reports its failure in a box, while the reopening policy in the test before ends
  // silently. Both fail without writing or waiting.
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text, "Unable to open com port COM1");
}

TEST_F(Policies, APortLostWhileInUseWaitsOutItsTimeoutAndFails) {
  store("ckOpenCloseCommportWhenRead", "0");
  st.show();
  // Drops the connection without the notice that lose() gives. With both policies off nothing
  // reopens the port either, so the station only finds out when no answer comes.
  st.port.setConnected(false);  // the adapter closes an unplugged port
  st.port.log.clear();
  const long long start = st.loop.nowMs();
  sendFrm01();
  // Neither an open nor a write is logged, yet the full wait passes below: the exchange runs on as
  // if the frame had gone out.
  EXPECT_TRUE(st.port.log.empty());
  EXPECT_EQ(st.loop.nowMs(), start + 50 + f.DelayTimer1.interval());
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f).Frm01Counts.Total, 1);
}

// ---- A port lost while kept open -------------------------------------------

// The converter is pulled out while the port is open, and plugged in again.
struct LostPortCase {
  const char* name;
  const char* openCloseEachTime;  // ckOpenCloseCommportWhenRead
  // Found by GoogleTest when it prints a parameter, so a failure shows the case's name and not its
  // raw bytes.
  friend void PrintTo(const LostPortCase& c, std::ostream* os) { *os << c.name; }
};

class LostPort : public Link, public ::testing::WithParamInterface<LostPortCase> {
 protected:
  // The policy has to be stored before show(), and the decoder set after it and before the first
  // answer, or the scripted meter reply would not be recognised as a reading.
  void SetUp() override {
    store("ckOpenCloseCommportWhenRead", GetParam().openCloseEachTime);
    st.show();
    setDecoder(f, f.pageEntry<InternalControls>().protocol, DecodeInternalAnswer);
    internalControls(f).ckBroadcast.setChecked(true);
    ASSERT_TRUE(st.port.connected());
  }
  // The reply is queued before the click because the click runs the whole exchange. Without a
  // queued reply the read runs into its timeout, or fails at once when the port is gone.
  void read(bool answered) {
    if (answered) st.port.answerNext(replyAfter(meterAnswer({0x01, 0x00, 0x00, 0x00}, 'R', Bytes(10, 0x00)), 60));
    f.click(internalControls(f).btnReadMeter);
  }
};

TEST_P(LostPort, IsAnnouncedTriedAgainAtEachExchangeAndReadAgainWhenBack) {
  // Lost during an exchange: the wait runs out, the loss stays on the status bar.
  st.loop.schedule(st.loop.nowMs() + 200, [this] { st.port.lose(); });
  read(false);
  EXPECT_EQ(f.statusPanels[0], "串口COM1丢失");
  EXPECT_EQ(internalControls(f).lblCount.caption(), "1/0");

  // Lost between exchanges: lblStatus names the port at once.
  st.port.comeBack();
  read(true);
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "读表成功");
  st.port.lose();
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "串口COM1丢失");
  EXPECT_EQ(f.statusPanels[0], "串口COM1丢失");

  // While it is gone each exchange tries to open it and fails at once.
  const std::size_t written = st.port.writes().size();
  const long long before = st.loop.nowMs();
  read(false);
  read(false);
  EXPECT_EQ(st.port.writes().size(), written);
  EXPECT_EQ(st.loop.nowMs(), before);
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "失败");
  // The failed attempts must not replace the message about the loss, which tells the operator why
  // the reads fail.
  EXPECT_EQ(f.statusPanels[0], "串口COM1丢失");
  // One read lost in mid-exchange, one good and two refused make four attempts with one success.
  EXPECT_EQ(internalControls(f).lblCount.caption(), "4/1");

  // Back: the next exchange opens it, says so and reads.
  st.port.comeBack();
  read(true);
  EXPECT_TRUE(st.port.connected());
  // Exactly one new frame: the two failed reads were not stored up and sent later.
  EXPECT_EQ(st.port.writes().size(), written + 1);
  EXPECT_EQ(f.statusPanels[0], "打开串口COM1成功");
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(f).lblCount.caption(), "5/2");
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

// Both policies must give the same texts and counts. The last argument turns the case name into
// the test's suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Link, LostPort,
                         ::testing::Values(LostPortCase{"KeptOpen", "0"}, LostPortCase{"ReopenedEachTime", "1"}),
                         [](const ::testing::TestParamInfo<LostPortCase>& i) { return std::string(i.param.name); });

}  // namespace
