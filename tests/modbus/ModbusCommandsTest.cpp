// The Modbus page's commands as the operator uses them: the requests they
// write, what stops them before sending, the history of an address change.
#include <gtest/gtest.h>

#include "protocols/modbus/ModbusCommands.h"
#include "protocols/modbus/ModbusFrame.h"
#include "store/HistoryLog.h"
#include "tests/modbus/ModbusStation.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The hex text holds the frame without its sum; the two CRC bytes are appended low byte first, so
// "01 03 00 00 00 02" becomes 01 03 00 00 00 02 C4 0B.
Bytes withCrc(const std::string& hex) { return modbusFrame(hexBytes(hex), CrcOrder::LowFirst); }

// Puts frames one behind the other in the order given, so that a single scripted reply can bring
// several answers in one burst.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Each test gets its own station in st. Tests that run through a table build a further station for
// each row, because written frames, error boxes, history lines and the focus would otherwise carry
// over and upset the counts.
class ModbusCommands : public ::testing::Test {
 protected:
  ModbusStation st;
  TFrmMain& f() { return st.f(); }
  ModbusControls& c() { return st.c(); }
  // Counts the lines of the history memo; a confirmed address change adds one.
  std::size_t historyLines() const { return st.frm->logMemo.lines().size(); }
};

TEST_F(ModbusCommands, ReadShowsProgressThenTheValueAndSetsTallyTimeouts) {
  std::string statusAtWrite, pageStatusAtWrite;
  // The responder runs when the request is written, while the exchange is still open. That is the
  // moment to catch both progress captions, since the end of the exchange replaces the page's
  // caption with its result.
  st.port.responder = [&](const Bytes&) {
    statusAtWrite = internalControls(f()).lblStatus.caption();
    pageStatusAtWrite = modbusControls(f()).lblTxztMODBUS.caption();
    return std::vector<ScriptedReply>{ScriptedReply(hexBytes("01 03 04 00 00 50 04 C7 F0"))};
  };
  // Cleared first, so that the true found afterwards can only come from the read command.
  f().state.TallyTimeouts = false;
  f().edtR.setText("before");
  f().click(c().btnReadMODBUS);
  EXPECT_EQ(statusAtWrite, "进行中");
  EXPECT_EQ(pageStatusAtWrite, "进行中");
  EXPECT_TRUE(f().state.TallyTimeouts);
  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(st.port.writes()[0], withCrc("01 03 00 00 00 02"));
  EXPECT_EQ(f().edtS.text(), "01 03 00 00 00 02 C4 0B ");
  EXPECT_EQ(f().state.SentFrame, st.port.writes()[0]);
  // The data bytes 00 00 50 04 are read here as decimal digits with two places. The other format
  // takes 5004H as the number 20484 and shows 204.84.
  EXPECT_EQ(c().edMODBUSData.text(), "0050.04");  // design format "10进制"
}

TEST_F(ModbusCommands, TextsThatAreNoNumberStopTheCommandBeforeSending) {
  // Format 0 reads the address as hexadecimal, 1 as decimal. So 00G1 fails for its G even in
  // hexadecimal, while 000A fails only because decimal is chosen.
  struct Case {
    const char* control;
    const char* text;
    const char* addressFormat;
  } cases[] = {
      {"edMODBUSAddr", "00G1", "0"},
      {"edMODBUSAddr", "000A", "1"},
      {"edMODBUSAddr", "", "0"},
      {"edMODBUSDataPosition", "0X24", "0"},
  };
  for (const Case& k : cases) {
    ModbusStation fresh;
    fresh.set("rgMODBUS_Type", k.addressFormat);
    fresh.set(k.control, k.text);
    fresh.f().click(fresh.c().btnReadMODBUS);
    EXPECT_TRUE(fresh.port.writes().empty()) << k.control << "=" << k.text;
    ASSERT_EQ(fresh.errorBoxes().size(), 1u) << k.control << "=" << k.text;
    // Only the fixed part of the message is compared, so the words around it may differ from case
    // to case.
    EXPECT_NE(fresh.errorBoxes()[0].text.find("is not a valid integer value"), std::string::npos);
  }
}

TEST_F(ModbusCommands, SetAsksFirstAndCancelSendsNothing) {
  // Makes the dialog double decline the confirmation, which must be the only box shown.
  st.dialogs.answerOk = false;
  f().click(c().btnSetupMODBUS);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].kind, "confirm");
  EXPECT_EQ(st.dialogs.boxes[0].title, "提示窗口");
  EXPECT_EQ(st.dialogs.boxes[0].text, "确定需要设置表地址和新速率吗？");
  EXPECT_TRUE(st.port.writes().empty());
}

TEST_F(ModbusCommands, SetWritesTheAddressAndBaudCodeAndRecordsItsAcknowledgement) {
  st.set("edMODBUSAddr", "0001");
  st.set("edMODBUSNewAddr", "0005");
  // The value on the page goes into the history line as its last field, so it is given a text that
  // can be recognised there.
  c().edMODBUSData.setText("204.84");
  st.click(c().btnSetupMODBUS, withCrc("05 10 00 15 00 01"));
  ASSERT_EQ(st.port.writes().size(), 1u);
  // Slave 01H, function 10H, register 0015H, one register, two data bytes: the new address 05H and
  // the baud code 04H, then the CRC. The request still goes to the old address, though the
  // acknowledgement comes from the new one.
  EXPECT_EQ(st.port.writes()[0], hexBytes("01 10 00 15 00 01 02 05 04 A6 06"));
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(modbusControls(f()).edMODBUSAddr.text(), "0005");
  ASSERT_EQ(historyLines(), 1u);
  EXPECT_EQ(st.frm->logMemo.lines()[0], "0001,2026-12-20 09:30:00,0001,0005,204.84");
  // The port keeps its own rate.
  EXPECT_EQ(st.port.settings().baudRate, 2400);
}

TEST_F(ModbusCommands, SetHistoryOnlyForItsOwnAcknowledgement) {
  // A value answer from slave 01H during the set's wait ends it with
  // AnswerOk, but the meter has not confirmed a new address.
  st.click(c().btnSetupMODBUS, withCrc("01 03 04 00 00 00 07"));
  // AnswerOk alone is therefore no proof of an address change; the history needs the set's own
  // acknowledgement.
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(historyLines(), 0u);
  st.click(c().btnSetupMODBUS);  // no answer at all
  // The flag was true after the click before, so this also shows that a new set does not inherit
  // the earlier result.
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(historyLines(), 0u);
  st.click(c().btnSetupMODBUS, withCrc("01 10 00 15 00 01"));
  EXPECT_EQ(historyLines(), 1u);
}

// A set from 0001 to 0005: only the new address or the slave the request
// went to (a standard slave answers before it moves) confirms it.
TEST_F(ModbusCommands, SetIsConfirmedOnlyByTheNewOrTheRequestedSlave) {
  // An acknowledgement from slave 00H confirms nothing by itself. The decoder drops its eight
  // bytes and judges what follows, so the frame behind it decides the two cases that start with
  // it.
  const Bytes slaveZero = withCrc("00 10 00 15 00 01");
  const struct {
    const char* name;
    Bytes reply;
    bool confirmed;
  } cases[] = {
      {"new address", withCrc("05 10 00 15 00 01"), true},
      {"requested slave", withCrc("01 10 00 15 00 01"), true},
      {"slave 00H, then the requested slave", join({slaveZero, withCrc("01 10 00 15 00 01")}), true},
      {"third slave", withCrc("09 10 00 15 00 01"), false},
      {"slave 00H, then a third slave", join({slaveZero, withCrc("09 10 00 15 00 01")}), false},
      {"another register", withCrc("05 10 00 16 00 01"), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ModbusStation fresh;
    fresh.set("edMODBUSAddr", "0001");
    fresh.set("edMODBUSNewAddr", "0005");
    fresh.click(fresh.c().btnSetupMODBUS, k.reply);
    ASSERT_EQ(fresh.port.writes().size(), 1u);
    EXPECT_EQ(fresh.f().state.AnswerOk, k.confirmed);
    EXPECT_EQ(modbusControls(fresh.f()).lblTxztMODBUS.caption(), k.confirmed ? "通讯成功!" : "失败");
    // After a confirmed set the address box takes over the new address, so the next command
    // reaches the meter where it now is. Without confirmation it keeps the old one.
    EXPECT_EQ(modbusControls(fresh.f()).edMODBUSAddr.text(), k.confirmed ? "0005" : "0001");
    EXPECT_EQ(fresh.frm->logMemo.lines().size(), k.confirmed ? 1u : 0u);
  }
}

// Slave 00H is the broadcast, which no slave may answer (a read of it made
// every slave on a bus answer at once), and a number beyond one byte would
// reach the slave of its low byte.
TEST_F(ModbusCommands, AddressesNoSlaveHasAreRefusedBeforeSending) {
  // Only the read follows the address format; the set takes the box as decimal even with
  // hexadecimal chosen. Read in hexadecimal, 0100 is 256 and is refused, while 65537 in decimal is
  // 10001H, whose low byte would have reached slave 01H.
  const struct {
    const char* command;
    const char* addressFormat;  // rgMODBUS_Type: 0 hexadecimal, 1 decimal
    const char* text;
  } refused[] = {
      {"btnSetupMODBUS", "0", "0256"},  {"btnSetupMODBUS", "0", "-1"},  {"btnSetupMODBUS", "0", "65537"},
      {"btnSetupMODBUS", "0", "0000"},  {"btnSetupMODBUS", "0", "0300"}, {"btnReadMODBUS", "1", "0256"},
      {"btnReadMODBUS", "1", "-1"},     {"btnReadMODBUS", "1", "65537"},  {"btnReadMODBUS", "0", "0100"},
      {"btnReadMODBUS", "0", "FFFFFFFF"}, {"btnReadMODBUS", "0", "0000"}, {"btnReadMODBUS", "1", "0"},
      {"btnReadMODBUS", "1", "0000"},
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(std::string(k.command) + " " + k.addressFormat + " " + k.text);
    ModbusStation fresh;
    fresh.set("rgMODBUS_Type", k.addressFormat);
    fresh.set("edMODBUSAddr", k.text);
    fresh.set("edMODBUSNewAddr", "0005");
    fresh.f().click(*fresh.f().find(k.command));
    EXPECT_TRUE(fresh.port.writes().empty());
    ASSERT_EQ(fresh.errorBoxes().size(), 1u);
    EXPECT_EQ(fresh.errorBoxes()[0].text, "地址输入错误！");
    // The box at fault gets the focus with its whole text selected, and the text stays as typed,
    // so the operator can see it and type over it.
    EXPECT_EQ(fresh.f().focused(), &modbusControls(fresh.f()).edMODBUSAddr);
    EXPECT_TRUE(fresh.f().focusSelectsAll());
    EXPECT_EQ(modbusControls(fresh.f()).edMODBUSAddr.text(), k.text);
    EXPECT_EQ(fresh.frm->logMemo.lines().size(), 0u);
  }
  // The accepted edges, 1 and 255. The set with 0255 under format 0 must give FFH: read as
  // hexadecimal it would be 597 and be refused.
  const struct {
    const char* command;
    const char* addressFormat;
    const char* text;
    std::uint8_t slave;
  } sent[] = {
      {"btnSetupMODBUS", "0", "0255", 0xFF}, {"btnSetupMODBUS", "0", "0001", 0x01}, {"btnReadMODBUS", "1", "0255", 0xFF},
      {"btnReadMODBUS", "0", "00FF", 0xFF},  {"btnReadMODBUS", "0", "0001", 0x01}, {"btnReadMODBUS", "1", "1", 0x01},
  };
  for (const auto& k : sent) {
    SCOPED_TRACE(std::string(k.command) + " " + k.addressFormat + " " + k.text);
    ModbusStation fresh;
    fresh.set("rgMODBUS_Type", k.addressFormat);
    fresh.set("edMODBUSAddr", k.text);
    fresh.f().click(*fresh.f().find(k.command));
    ASSERT_EQ(fresh.port.writes().size(), 1u);
    EXPECT_EQ(fresh.port.writes()[0][0], k.slave);
    EXPECT_TRUE(fresh.errorBoxes().empty());
  }
}

TEST_F(ModbusCommands, SetRefusesANewAddressOutsideOneByte) {
  // The new address is decimal too: 0300 is 300 and 256 is the first number beyond one byte, while
  // 0255 below still passes.
  for (const char* text : {"0300", "256", "-1"}) {
    ModbusStation fresh;
    fresh.set("edMODBUSNewAddr", text);
    fresh.f().click(fresh.c().btnSetupMODBUS);
    EXPECT_TRUE(fresh.port.writes().empty()) << text;
    ASSERT_EQ(fresh.errorBoxes().size(), 1u) << text;
    EXPECT_EQ(fresh.errorBoxes()[0].text, "地址输入错误！");
    EXPECT_EQ(fresh.f().focused(), &fresh.c().edMODBUSNewAddr);
    EXPECT_TRUE(fresh.f().focusSelectsAll());
    EXPECT_EQ(fresh.frm->logMemo.lines().size(), 0u);
  }
  ModbusStation edge;
  edge.set("edMODBUSNewAddr", "0255");
  edge.f().click(edge.c().btnSetupMODBUS);
  ASSERT_EQ(edge.port.writes().size(), 1u);
  // Byte 7 of the set request carries the new address, and byte 8 the baud code.
  EXPECT_EQ(edge.port.writes()[0][7], 0xFF);
}

TEST_F(ModbusCommands, BaudCodeFollowsTheChoiceAndTheMeterKind) {
  // Indexed by the choice in the baud group. The two kinds of meter number the rates in opposite
  // directions: the first choice is 01H for water but 04H for electricity.
  const std::uint8_t water[] = {0x01, 0x02, 0x03, 0x04};
  const std::uint8_t electricity[] = {0x04, 0x03, 0x02, 0x01};
  for (int meter = 0; meter < 2; ++meter) {
    for (int i = 0; i < 4; ++i) {
      ModbusStation fresh;
      fresh.set("rgpNewBaudMODBUS", std::to_string(i));
      fresh.set("ckEMeterBaudrate", meter ? "1" : "0");
      fresh.f().click(fresh.c().btnSetupMODBUS);
      ASSERT_EQ(fresh.port.writes().size(), 1u);
      const Bytes w = fresh.port.writes()[0];
      // The length is asserted before the bytes are indexed, as a shorter request would be read
      // past its end.
      ASSERT_EQ(w.size(), 11u);
      EXPECT_EQ(w[8], meter ? electricity[i] : water[i]) << i << " meter " << meter;
      // The seven bytes up to the byte count must not change with the baud choice or the meter
      // kind.
      EXPECT_EQ(Bytes(w.begin(), w.begin() + 7), hexBytes("01 10 00 15 00 01 02"));
    }
  }
}

TEST_F(ModbusCommands, CrcOrderOptionSwapsTheTwoBytesOfEveryRequest) {
  // Choice 0 sends the high byte first, so the read's C4 0B goes out as 0B C4. No answers are
  // scripted, as only the two requests matter here.
  st.set("rgMODBUScrcmode", "0");
  f().click(c().btnReadMODBUS);
  f().click(c().btnSetupMODBUS);
  ASSERT_EQ(st.port.writes().size(), 2u);
  EXPECT_EQ(st.port.writes()[0], hexBytes("01 03 00 00 00 02 0B C4"));
  EXPECT_EQ(st.port.writes()[1], hexBytes("01 10 00 15 00 01 02 01 04 C6 A4"));
}

TEST_F(ModbusCommands, PlusButtonsCountDecimallyInFourDigits) {
  // Hexadecimal is chosen on purpose: the buttons must still count in decimal, so 0009 becomes
  // 0010 and not 000A. 9999 wraps to 0000; the range of an address is tested when a command is
  // sent, not here.
  st.set("rgMODBUS_Type", "0");
  const std::pair<const char*, const char*> cases[] = {{"0001", "0002"}, {"0009", "0010"}, {"0099", "0100"}, {"9999", "0000"}};
  for (const auto& [from, to] : cases) {
    modbusControls(f()).edMODBUSAddr.setText(from);
    f().click(c().btnDaMODBUS);
    EXPECT_EQ(modbusControls(f()).edMODBUSAddr.text(), to) << from;
    c().edMODBUSNewAddr.setText(from);
    f().click(c().btnDaNewMODBUS);
    EXPECT_EQ(c().edMODBUSNewAddr.text(), to) << from;
  }
  // A text that is no decimal number cannot be counted up: it stays as it is and one error box
  // appears.
  c().edMODBUSNewAddr.setText("00A1");
  f().click(c().btnDaNewMODBUS);
  EXPECT_EQ(c().edMODBUSNewAddr.text(), "00A1");
  EXPECT_EQ(st.errorBoxes().size(), 1u);
  EXPECT_TRUE(st.port.writes().empty());
}

TEST_F(ModbusCommands, AutomaticTickReadsTheModbusMeter) {
  const ProtocolPage* page = &f().pageEntry<ModbusControls>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->tickCommand);
  // The page's tick command is called directly, so no timer has to run. It must send the same
  // request as the read button.
  page->tickCommand();
  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(st.port.writes()[0], withCrc("01 03 00 00 00 02"));
  // No confirmation and no counters on this page.
  EXPECT_TRUE(st.dialogs.boxes.empty());
  EXPECT_EQ(modbusControls(f()).lblCountMODBUS.caption(), "0/0");
}

TEST_F(ModbusCommands, NewBaudChoiceIsStoredBetweenRuns) {
  ModbusStation first;
  first.set("rgpNewBaudMODBUS", "1");
  // Closing the form is what writes the choice to the ini file.
  first.f().FormClose();
  EXPECT_EQ(first.ini.disk["/station/velmora.ini"]["Comm"]["rgpNewBaudMODBUS"], "1");
  ModbusStation second;
  // The stored file is handed over only after the second station has been built, so the form must
  // be shown again to read the choice from it.
  second.ini.disk = first.ini.disk;
  second.show();
  EXPECT_EQ(second.c().rgpNewBaudMODBUS.itemIndex(), 1);
}

}  // namespace
