// The 645 page's commands: the request each one writes, its question and
// validation, the "+" and broadcast buttons, the identifier choice, the rate
// change, the node commands' framing and the address history.
#include <gtest/gtest.h>

#include "engine/AutoCycle.h"
#include "protocols/dlt645/Dlt645Commands.h"
#include "tests/dlt645/Dlt645Station.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/dlt645/Dlt645Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// 68 99..99 68, control, L, data plus 33H, sum, 16: the broadcast request.
Bytes broadcastRequest(std::uint8_t control, const std::string& values) {
  // The values are given as they read before the offset, so the cases below can show identifiers
  // and passwords in plain form.
  Bytes v = hexBytes(values);
  // The cast keeps the low eight bits: C0H becomes F3H, and a value above CCH would wrap round.
  for (auto& b : v) b = static_cast<std::uint8_t>(b + 0x33);
  return meterFrame(control, v, Bytes(6, 0x99));
}

class Commands645 : public Dlt645Station {};

}  // namespace

TEST_F(Commands645, ReadOfEachIdentifier) {
  struct Case {
    int index;
    const char* request;
  };
  // An identifier goes out low byte first with 33H added to each byte: 9010 is 10 90 and becomes
  // 43 C3. Choices 0 to 2 use control 01 with two identifier bytes, choices 3 and 4 use control 11
  // with four.
  const std::vector<Case> cases{
      {0, "68 01 00 00 00 00 00 68 01 02 43 43 5A 16"},
      {1, "68 01 00 00 00 00 00 68 01 02 43 53 6A 16"},
      {2, "68 01 00 00 00 00 00 68 01 02 43 C3 DA 16"},
      {3, "68 01 00 00 00 00 00 68 11 04 33 33 33 33 B2 16"},
      {4, "68 01 00 00 00 00 00 68 11 04 33 34 33 33 B3 16"},
      // A stored index that selects nothing reads with the default, 9010.
      {-1, "68 01 00 00 00 00 00 68 01 02 43 C3 DA 16"},
      {7, "68 01 00 00 00 00 00 68 01 02 43 C3 DA 16"},
  };
  dlt645Controls(f()).edtDz.setText("000000000001");
  for (const Case& c : cases) {
    // Clearing the log leaves just the request of this round to compare.
    st.port.log.clear();
    p().rgpXy.setItemIndex(c.index);
    f().click(p().btnDb);
    EXPECT_EQ(requests(), std::vector<Bytes>{hexBytes(c.request)}) << c.index;
  }
}

TEST_F(Commands645, IdentifierChoiceSetsTheReadButtonsFace) {
  struct Case {
    int index;
    const char* caption;
    const char* hint;
  };
  const std::vector<Case> cases{
      {0, "读表1010", "控制码01 标识编码1010"}, {1, "读表2010", "控制码01 标识编码2010"},
      {2, "读表9010", "控制码01 标识编码9010"}, {3, "读表2007", "控制码11 标识编码20070"},
      {4, "读表216", "控制码11 标识编码216"},   {-1, "读表9010", "控制码01 标识编码9010"},
  };
  // The stored choice (9010 when nothing is stored) was applied at start-up.
  EXPECT_EQ(p().btnDb.caption(), "读表9010");
  EXPECT_EQ(p().btnDb.hint(), "控制码01 标识编码9010");
  for (const Case& c : cases) {
    p().rgpXy.setItemIndex(c.index);
    // The index is set first and the click follows, because it is the group's click that has to
    // bring caption and hint up to date.
    f().click(p().rgpXy);
    EXPECT_EQ(p().btnDb.caption(), c.caption) << c.index;
    EXPECT_EQ(p().btnDb.hint(), c.hint) << c.index;
  }
}

TEST_F(Commands645, ReadAddressFollowsTheIdentifierChoice) {
  dlt645Controls(f()).edtDz.setText("000000000001");
  // Choice 3 asks with control 13 and no data. Choice 4 asks with control 01 and identifier C032,
  // sent as 32 C0 plus 33H, which is 65 F3.
  p().rgpXy.setItemIndex(3);
  f().click(p().btnDdz);
  p().rgpXy.setItemIndex(4);
  f().click(p().btnDdz);
  EXPECT_EQ(requests(), (std::vector<Bytes>{hexBytes("68 01 00 00 00 00 00 68 13 00 E4 16"),
                                            hexBytes("68 01 00 00 00 00 00 68 01 02 65 F3 2C 16")}));
}

TEST_F(Commands645, ReadAddressButtonIsDisabledOnlyForItsExchange) {
  // Starts as true, so finding false afterwards also proves that a request reached the port.
  bool enabledDuringWait = true;
  st.port.responder = [&](const Bytes&) {
    enabledDuringWait = p().btnDdz.enabled();
    return std::vector<ScriptedReply>{};
  };
  f().click(p().btnDdz);
  EXPECT_FALSE(enabledDuringWait);
  EXPECT_TRUE(p().btnDdz.enabled());

  // The port refuses to open: the error box shows it, the button comes back.
  f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  // With the port closed and opened just for an exchange, the click has to open it, and that
  // opening now fails.
  st.port.setConnected(false);
  st.port.failOpen = true;
  f().click(p().btnDdz);
  EXPECT_EQ(defaultErrorBoxes().size(), 1u);
  EXPECT_TRUE(p().btnDdz.enabled());
}

TEST_F(Commands645, FixedBroadcastRequests) {
  p().edtOm.setText("02454545");
  struct Case {
    Control* button;
    std::uint8_t control;
    const char* values;
  };
  // Reads use control 01 and carry an identifier alone. Writes with control 04 put a two-byte
  // value first and the password after it, and control 09 carries just the password. The last two
  // cases share 28 C0 and differ in the two bytes at the end.
  const std::vector<Case> cases{
      {&p().btnDsbh, 0x01, "34 C0"},
      {&p().btnDyxzt, 0x01, "20 C0"},
      {&p().btnDfzt, 0x01, "3C C0"},
      {&p().btnDyjzt, 0x01, "3D C0"},
      {&p().btnCgrcs, 0x01, "3E C0"},
      {&p().btnQl, 0x09, "02 45 45 45"},
      {&p().btnFk, 0x04, "3B C0 02 45 45 45"},
      {&p().btnFg, 0x04, "3A C0 02 45 45 45"},
      {&p().btnFK1, 0x04, "55 33 02 45 45 45 55 33"},
      {&p().btnFG1, 0x04, "66 99 02 45 45 45 66 99"},
      {&p().btnFK2, 0x04, "28 C0 02 45 45 45 55 33"},
      {&p().btnFG2, 0x04, "28 C0 02 45 45 45 66 99"},
  };
  for (const Case& c : cases) {
    st.port.log.clear();
    f().click(*c.button);
    EXPECT_EQ(requests(), std::vector<Bytes>{broadcastRequest(c.control, c.values)}) << c.button->name();
  }
  // The spelled-out valve-status read.
  st.port.log.clear();
  f().click(p().btnDfzt);
  EXPECT_EQ(requests(), std::vector<Bytes>{hexBytes("68 99 99 99 99 99 99 68 01 02 6F F3 CB 16")});
}

TEST_F(Commands645, QuestionsComeFirstAndCancelSendsNothing) {
  struct Case {
    Control* button;
    const char* question;
  };
  const std::vector<Case> cases{
      {&p().btnXdz, "确定需要设置表地址吗？"},   {&p().btnXds, "确定需要设置表读数吗？"},
      {&p().btnXsbh, "确定需要设置表设备号吗？"}, {&p().btnQl, "确定需要对表总清零吗？"},
      {&p().btnMs, "确定需要设置表密码吗？"},     {&p().btnXbtl, "确定需要设置表通讯速率吗？"},
  };
  // The operator answers each question with no.
  st.dialogs.answerOk = false;
  // Inputs that would fail validation: the question still comes first.
  dlt645Controls(f()).edtDz.setText("1");
  for (const Case& c : cases) {
    st.dialogs.boxes.clear();
    f().click(*c.button);
    // Exactly one box: neither a second question nor an input error may follow the refusal,
    // although the address is too short.
    ASSERT_EQ(st.dialogs.boxes.size(), 1u) << c.button->name();
    EXPECT_EQ(st.dialogs.boxes[0].kind, "confirm");
    EXPECT_EQ(st.dialogs.boxes[0].title, "提示窗口");
    EXPECT_EQ(st.dialogs.boxes[0].text, c.question);
  }
  EXPECT_TRUE(st.port.writes().empty());
}

TEST_F(Commands645, WriteReadingKeepsTheSixLowestDigits) {
  struct Case {
    const char* text;
    const char* values;
  };
  p().edtDs.setText("204851");
  f().click(p().btnXds);
  // 204851 on the wire: 00H 51H 48H 20H become 33 84 7B 53.
  ASSERT_EQ(requests().size(), 1u);
  const Bytes sent = requests().front();
  // The last two bytes are the check sum and 16H, so the four before them are the reading.
  EXPECT_EQ(Bytes(sent.end() - 6, sent.end() - 2), hexBytes("33 84 7B 53"));

  // The number is taken modulo one million and sent as 00 and three BCD pairs, lowest first:
  // 3204851 leaves 204851 and gives 00 51 48 20. A sign is read as part of the number, so -0 is
  // accepted as zero.
  const std::vector<Case> cases{
      {"204851", "10 90 02 45 45 45 00 51 48 20"},
      {"3204851", "10 90 02 45 45 45 00 51 48 20"},
      {"0", "10 90 02 45 45 45 00 00 00 00"},
      {"7", "10 90 02 45 45 45 00 07 00 00"},
      {"+999999999999", "10 90 02 45 45 45 00 99 99 99"},
      {"-0", "10 90 02 45 45 45 00 00 00 00"},
  };
  for (const Case& c : cases) {
    st.port.log.clear();
    p().edtDs.setText(c.text);
    f().click(p().btnXds);
    EXPECT_EQ(requests(), std::vector<Bytes>{broadcastRequest(0x04, c.values)}) << c.text;
  }
}

TEST_F(Commands645, InputErrorsShowTheirBoxFocusTheBoxAndSendNothing) {
  struct Case {
    Control* button;
    Control* edit;
    const char* text;
    const char* message;
  };
  // An address must have exactly twelve digits, so eleven and thirteen are both tried. A reading
  // must be a whole number that is not negative, and an empty box is no number.
  const std::vector<Case> cases{
      {&p().btnXdz, &dlt645Controls(f()).edtDz, "00000000001", "地址输入错误！"},
      {&p().btnXdz, &dlt645Controls(f()).edtDz, "0000000000012", "地址输入错误！"},
      {&p().btnXds, &p().edtDs, "-5", "读数输入错误！"},
      {&p().btnXds, &p().edtDs, "12a", "读数输入错误！"},
      {&p().btnXds, &p().edtDs, "", "读数输入错误！"},
      {&p().btnXds, &p().edtDs, "1.5", "读数输入错误！"},
      {&p().btnXsbh, &p().edtSbh, "12345", "设备编号输入错误！"},
  };
  for (const Case& c : cases) {
    st.dialogs.boxes.clear();
    c.edit->setText(c.text);
    f().click(*c.button);
    const auto boxes = errors();
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(f().focused(), c.edit);
    // The whole text is selected, so the operator's next typing replaces the wrong input.
    EXPECT_TRUE(f().focusSelectsAll());
  }
  EXPECT_TRUE(st.port.writes().empty());
}

TEST_F(Commands645, DeviceNumberIsCheckedWhateverTheAddressBoxHolds) {
  // This address would be refused by btnXdz. The device number goes out under the broadcast
  // address, so the box plays no part here.
  dlt645Controls(f()).edtDz.setText("1");
  p().edtSbh.setText("123456789012");
  f().click(p().btnXsbh);
  EXPECT_TRUE(errors().empty());
  // The twelve digits follow the password as six pairs, last pair first: 123456789012 gives 12 90
  // 78 56 34 12.
  EXPECT_EQ(requests(), std::vector<Bytes>{broadcastRequest(0x04, "34 C0 02 45 45 45 12 90 78 56 34 12")});
}

TEST_F(Commands645, NonHexPairStopsTheCommandBeforeAnythingIsSent) {
  // The length of eight is right; it is the last pair, 4G, that cannot be turned into a byte.
  p().edtOm.setText("0245454G");
  f().click(p().btnFk);
  dlt645Controls(f()).edtDz.setText("00000000000X");
  f().click(p().btnDb);
  EXPECT_TRUE(st.port.writes().empty());
  // One box for each of the two clicks: a bad password stops the write and a bad address stops the
  // read.
  EXPECT_EQ(defaultErrorBoxes().size(), 2u);
}

TEST_F(Commands645, PasswordChangeSendsOldThenNew) {
  p().edtOm.setText("02454545");
  p().edtNm.setText("0A123456");
  f().click(p().btnMs);
  // Both passwords are sent in the order of their text, unlike addresses, which go last pair
  // first.
  EXPECT_EQ(requests(), std::vector<Bytes>{broadcastRequest(0x0F, "02 45 45 45 0A 12 34 56")});
}

TEST_F(Commands645, PlusButtonsCountTheLastSixDigits) {
  struct Case {
    const char* before;
    const char* after;
  };
  // The first six characters are kept as text and the last six are counted as a number, padded to
  // six digits. There is no carry into the front part: 999999 + 1 gives 1000000, so the result has
  // thirteen characters. The front part may hold letters, as in the last case.
  const std::vector<Case> cases{
      {"204851000099", "204851000100"},
      {"999999999999", "9999991000000"},
      {"000000000000", "000000000001"},
      {"AAAAAA009999", "AAAAAA010000"},
  };
  for (Control* edit : {&dlt645Controls(f()).edtDz, &p().edtSbh, &p().edJAddress645}) {
    Control& plus = edit == &dlt645Controls(f()).edtDz ? p().btnDa : edit == &p().edtSbh ? p().btnSa : p().Button1;
    for (const Case& c : cases) {
      edit->setText(c.before);
      f().click(plus);
      EXPECT_EQ(edit->text(), c.after) << plus.name() << " " << c.before;
    }
  }
  // A tail that is no decimal number: the conversion error, text unchanged.
  dlt645Controls(f()).edtDz.setText("0000000000AA");
  // The tail here is 0000AA. The conversion fails before the box is written, so the old text
  // stays.
  f().click(p().btnDa);
  EXPECT_EQ(dlt645Controls(f()).edtDz.text(), "0000000000AA");
  ASSERT_EQ(defaultErrorBoxes().size(), 1u);
  EXPECT_NE(defaultErrorBoxes()[0].text.find("is not a valid integer value"), std::string::npos);
  EXPECT_TRUE(st.port.writes().empty());
}

TEST_F(Commands645, BroadcastButtonsFillTheAddressOnly) {
  f().click(p().btnBroad645_1);
  EXPECT_EQ(dlt645Controls(f()).edtDz.text(), "999999999999");
  f().click(p().btnBroad645_2);
  EXPECT_EQ(dlt645Controls(f()).edtDz.text(), "AAAAAAAAAAAA");
  // Filling in the address is separate from sending; a command needs a click of its own.
  EXPECT_TRUE(st.port.writes().empty());
}

TEST_F(Commands645, RateChangeRequestsAndTheSwitchOnAcceptance) {
  struct Case {
    int btl, fs;
    std::uint8_t feature;
  };
  // The rate choice sets one bit, 04H moved left by the index, and the mode choice adds 01H: rate
  // 3 with mode 1 gives 20H + 01H = 21H.
  for (const Case& c : std::vector<Case>{{0, 0, 0x04}, {0, 1, 0x05}, {1, 0, 0x08}, {1, 1, 0x09},
                                         {2, 0, 0x10}, {2, 1, 0x11}, {3, 0, 0x20}, {3, 1, 0x21}}) {
    EXPECT_EQ(baudFeatureByte(c.btl, c.fs), c.feature) << c.btl << c.fs;
  }

  dlt645Controls(f()).edtDz.setText("000000000001");
  p().rgpBtl.setItemIndex(3);
  p().rgpFs.setItemIndex(1);
  // The operator moves rgpBtl while the answer is on its way: the port
  // follows the rate that was sent.
  Bytes accepted = meterFrame(0x8C, "54");
  st.port.responder = [&](const Bytes&) {
    // Runs between the request and its answer, so the selection no longer matches what was sent
    // when the answer is decoded.
    p().rgpBtl.setItemIndex(0);
    return std::vector<ScriptedReply>{ScriptedReply(accepted)};
  };
  f().click(p().btnXbtl);
  // The feature byte for rate 3 and mode 1 is 21H, which goes out as 54H.
  EXPECT_EQ(requests(), std::vector<Bytes>{hexBytes("68 01 00 00 00 00 00 68 0C 01 54 32 16")});
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "速率请求成功");
  // Index 3 is 9600. Had the code read rgpBtl again after the answer, the port would have gone to
  // index 0, 1200.
  EXPECT_EQ(f().rgpBaud.itemIndex(), 3);
  EXPECT_EQ(st.port.settings().baudRate, 9600);
}

TEST_F(Commands645, RefusedRateChangeKeepsThePortRate) {
  p().rgpBtl.setItemIndex(3);
  // The control byte is the same as for an accepted change; the data byte FF in place of the
  // repeated feature byte makes it a refusal.
  answerNext(meterFrame(0x8C, "FF"));
  f().click(p().btnXbtl);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "否认速率请求");
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.color(), colors::Red);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.bg(), colors::SkyBlue);
  // The rate group and the port both stay at 2400, so the station can still talk to the meter at
  // the old rate.
  EXPECT_EQ(f().rgpBaud.itemIndex(), 1);
  EXPECT_EQ(st.port.settings().baudRate, 2400);
}

TEST_F(Commands645, RateAndModeGroupsReapplyThePortsOwnRate) {
  f().rgpBaud.setItemIndex(2);
  // Puts the port out of step with rgpBaud, so a rate that is applied again can be told from one
  // that was left alone.
  st.port.setBaudRate(1200);
  p().rgpBtl.setItemIndex(3);
  f().click(p().rgpBtl);
  // Index 2 of rgpBaud is 4800. The 9600 chosen in rgpBtl is meant for the meter and takes effect
  // at the port only after the meter accepts it.
  EXPECT_EQ(st.port.settings().baudRate, 4800);
  st.port.setBaudRate(1200);
  f().click(p().rgpFs);
  EXPECT_EQ(st.port.settings().baudRate, 4800);
}

// Sends node commands and records the line settings and the flag while a request is on its way.
// This has to be done in the responder, because both are put back before the click returns. A test
// fills replies to choose the answer; left empty, the node stays silent.
class NodeCommands645 : public Dlt645Station {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the page controls and the port are used right after
    // it.
    Dlt645Station::SetUp();
    p().edJAddress645.setText("000010000009");
    p().nodePassword = "11223344";
    st.port.responder = [this](const Bytes&) {
      duringExchange = st.port.settings();
      flagDuringExchange = f().state.NodeCommandActive;
      return replies;
    };
  }
  LineSettings duringExchange;
  bool flagDuringExchange = false;
  std::vector<ScriptedReply> replies;
};

TEST_F(NodeCommands645, NodeRequestsRunAtOneStopBitAndEvenParity) {
  const Bytes node{0x09, 0x00, 0x00, 0x10, 0x00, 0x00};
  replies = {ScriptedReply(meterFrame(0x84, "", node))};
  // The mode page was shown last: the node's answer still goes to the 645 decoder.
  choosePage(f(), "tsMode");
  f().state.ActiveProtocol = f().pageEntry<InternalControls>().protocol;
  f().click(p().BitOpenZJ0C645);
  EXPECT_EQ(duringExchange.stopBits, 1);
  EXPECT_EQ(duringExchange.parity, Parity::Even);
  EXPECT_TRUE(duringExchange.parityCheck);
  EXPECT_TRUE(flagDuringExchange);
  EXPECT_EQ(f().state.ActiveProtocol, f().pageEntry<Dlt645Controls>().protocol);
  EXPECT_EQ(p().edJAddress645.text(), "000010000009");
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "写操作成功");

  EXPECT_FALSE(f().state.NodeCommandActive);
  EXPECT_EQ(st.port.settings().stopBits, 2);
  EXPECT_EQ(st.port.settings().parity, Parity::None);
  EXPECT_FALSE(st.port.settings().parityCheck);

  f().click(p().BitCloseZJ0C645);
  Bytes open = meterFrame(0x04, hexBytes("6E F3 44 55 66 77"), node);
  Bytes close = meterFrame(0x04, hexBytes("6D F3 44 55 66 77"), node);
  EXPECT_EQ(requests(), (std::vector<Bytes>{open, close}));

  // Afterwards the page still decodes 645 answers at the page's framing.
  answerNext(meterFrame(0x81, "43 C3 69 84 7B 53"));
  st.port.responder = nullptr;
  f().click(p().btnDb);
  EXPECT_EQ(p().edtDs.text(), "204851");
}

TEST_F(NodeCommands645, FailedExchangeStillRestoresFlagAndFraming) {
  f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  st.port.setConnected(false);
  st.port.failOpen = true;
  f().click(p().BitOpenZJ0C645);
  EXPECT_EQ(defaultErrorBoxes().size(), 1u);
  // The exchange ended in an exception before a byte was sent, so the flag and framing must be
  // restored on that path as well.
  EXPECT_FALSE(f().state.NodeCommandActive);
  EXPECT_EQ(st.port.settings().stopBits, 2);
  EXPECT_EQ(st.port.settings().parity, Parity::None);
  EXPECT_FALSE(st.port.settings().parityCheck);
}

TEST_F(NodeCommands645, BadNodeAddressLeavesTheLineAlone) {
  p().edJAddress645.setText("00001000000Z");
  f().click(p().BitCloseZJ0C645);
  EXPECT_EQ(defaultErrorBoxes().size(), 1u);
  EXPECT_TRUE(st.port.writes().empty());
  // The address is turned into bytes before anything is sent, and after the failure the line still
  // has its two stop bits.
  EXPECT_EQ(st.port.settings().stopBits, 2);
}

// The address change and its history line.
class AddressHistory645 : public Dlt645Station {
 protected:
  void SetUp() override {
    Dlt645Station::SetUp();
    // The history line is put together from three places: the old address from the state, the new
    // one from the address box and the reading from edtDs.
    f().state.LastMeterAddress = "000000000001";
    dlt645Controls(f()).edtDz.setText("000000000002");
    p().edtDs.setText("204851");
  }
  // Year, month and day in the path come from the test's fixed clock.
  const std::string file = "/station/HistoryDaily/2026/12/历史日志2026年12月20日_0.txt";
};

TEST_F(AddressHistory645, AcknowledgementWritesTheLine) {
  answerNext(meterFrame(0x84, "", {0x02, 0, 0, 0, 0, 0}));
  f().click(p().btnXdz);
  // Identifier C032, the password, then the new address with its last pair first. The request
  // itself goes to the broadcast address.
  EXPECT_EQ(requests(), std::vector<Bytes>{broadcastRequest(0x04, "32 C0 02 45 45 45 02 00 00 00 00 00")});
  const std::string line = "0001,2026-12-20 09:30:00,000000000001,000000000002,204851";
  EXPECT_EQ(f().logMemo.lines(), std::vector<std::string>{line});
  ASSERT_TRUE(st.files.files.count(file));
  // The file gets CR LF after the line, while the memo holds the line without an end.
  EXPECT_EQ(st.files.files[file], line + "\r\n");
}

TEST_F(AddressHistory645, RefusalTimeOutOrAnotherAnswerWritesNoLine) {
  // A refusal is a valid answer too and sets AnswerOk, so that flag alone must not lead to a
  // history line.
  answerNext(meterFrame(0xC4, "37"));
  f().click(p().btnXdz);
  EXPECT_TRUE(f().state.AnswerOk);
  // Nothing is prepared for this click, so the exchange runs into its time-out.
  f().click(p().btnXdz);
  EXPECT_FALSE(f().state.AnswerOk);
  // A well-formed answer to a read, control 81, arrives in place of the 84 that would acknowledge
  // the write.
  answerNext(meterFrame(0x81, "43 C3 69 84 7B 53"));
  f().click(p().btnXdz);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_TRUE(f().logMemo.lines().empty());
  EXPECT_FALSE(st.files.files.count(file));
}

TEST_F(Commands645, AutomaticTickReadsWithTheReadButton) {
  dlt645Controls(f()).edtDz.setText("000000000001");
  p().rgpXy.setItemIndex(0);
  st.port.responder = [](const Bytes&) {
    return std::vector<ScriptedReply>{ScriptedReply(meterFrame(0x81, "43 43 69 84 7B 53"))};
  };
  f().setTime.setValue(2);
  f().cbxTest.setChecked(true);
  f().click(f().cbxTest);
  // With a period of two seconds, 4100 ms leave room for at least the two reads required below.
  st.loop.runFor(4100);
  const std::vector<Bytes> sent = requests();
  ASSERT_GE(sent.size(), 2u);
  for (const Bytes& r : sent) EXPECT_EQ(r, hexBytes("68 01 00 00 00 00 00 68 01 02 43 43 5A 16"));
  EXPECT_TRUE(st.dialogs.boxes.empty());
  // Both halves of the count are equal because each request got its answer.
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), std::to_string(sent.size()) + "/" + std::to_string(sent.size()));
}

TEST(NodePassword645, ComesFromTheSettingsFileAndGoesBackAtExit) {
  Station st;
  const std::string file = "/station/velmora.ini";
  // The password must be in the file before show, which is when the station reads its settings;
  // this is why the test builds its own station.
  st.ini.disk[file]["Di01"]["NodePassword645"] = "11223344";
  st.show();
  if (!st.port.connected()) st.port.setConnected(true);
  TFrmMain& f = st.f();
  Dlt645Controls& p = f.pageControls<Dlt645Controls>();
  p.edJAddress645.setText("000010000009");
  f.click(p.BitOpenZJ0C645);
  ASSERT_EQ(st.port.writes().size(), 1u);
  const Bytes sent = st.port.writes()[0];
  // FE FE FE, 68, address, 68, 04, 06, C03B, then the node password plus 33H.
  EXPECT_EQ(Bytes(sent.end() - 6, sent.end() - 2), hexBytes("44 55 66 77"));

  p.nodePassword = "00000001";
  // Closing the form writes the page's current password back, so the file ends with the new value
  // and not the one it was loaded with.
  f.FormClose();
  EXPECT_EQ(st.ini.disk[file]["Di01"]["NodePassword645"], "00000001");
}
