// The 188 page's commands on the station: what each writes, what it checks
// and asks first, and what it does after the exchange.
#include <gtest/gtest.h>

#include "protocols/dlt645/Dlt645Controls.h"
#include "tests/cjt188/Cjt188Station.h"
#include "protocols/cjt188/Cjt188Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The date in this path is the day in the history line expected below, 2026-12-20.
const std::string kHistoryFile = "/station/HistoryDaily/2026/12/历史日志2026年12月20日_0.txt";

// Finds a button by name so that the case tables can hold plain strings. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
Control& button(Cjt188Station& st, const char* name) {
  Control* c = st.f().find(name);
  EXPECT_NE(c, nullptr) << name;
  return *c;
}

// The expected bytes are the start byte, meter type, seven address bytes with the lowest first,
// control code, data length and data. Address 00000805000001 therefore reads 01 00 00 05 08 00 00,
// and the type items 0, 1 and 2 give 10, 30 and 40.
TEST(Cjt188Commands, EachButtonWritesItsRequest) {
  struct Case {
    const char* button;
    int meterType;   // rgpMType item
    int order;       // rg188type item
    const char* request;
  };
  // Order item 1 swaps the identifier for the reads and the two JD valve buttons (90 1F becomes 1F
  // 90), but the other writes keep A0 first even then. btnDD188 and btnXd188 put AA in place of
  // type and address; btnXd188 carries the new address in its data, so its length is 3 + 7 = 0AH.
  for (const Case& c : {
           Case{"btnDs188", 0, 0, "68 10 01 00 00 05 08 00 00 01 03 90 1F 00"},
           Case{"btnDs188", 2, 1, "68 40 01 00 00 05 08 00 00 01 03 1F 90 00"},
           Case{"btnDD188", 1, 0, "68 AA AA AA AA AA AA AA AA 03 03 81 0A 00"},
           Case{"btnDD188", 0, 1, "68 AA AA AA AA AA AA AA AA 03 03 0A 81 00"},
           Case{"btnXd188", 2, 1, "68 AA AA AA AA AA AA AA AA 15 0A A0 18 00 01 00 00 05 08 00 00"},
           Case{"btnXs188", 1, 1, "68 30 01 00 00 05 08 00 00 16 08 A0 16 00 00 00 00 00 00"},
           Case{"btnFk188", 0, 1, "68 10 01 00 00 05 08 00 00 2A 04 A0 17 00 55"},
           Case{"btnFg188", 1, 1, "68 30 01 00 00 05 08 00 00 2A 04 A0 17 00 99"},
           Case{"btnFk188JD", 0, 0, "68 10 01 00 00 05 08 00 00 04 04 A0 17 01 55"},
           Case{"btnFg188JD", 2, 1, "68 40 01 00 00 05 08 00 00 04 04 17 A0 01 99"},
           Case{"btnSetupDateTime188", 0, 1, "68 10 01 00 00 05 08 00 00 04 0A A0 17 00 00 30 09 20 12 26 20"},
       }) {
    SCOPED_TRACE(std::string(c.button) + " type " + std::to_string(c.meterType) + " order " + std::to_string(c.order));
    // A new station for each case means the list of requests holds this click's request alone.
    Cjt188Station st;
    st.f().rgpFa.setItemIndex(1);  // a meter with a valve: the valve buttons are usable
    st.f().click(st.f().rgpFa);
    st.c().rgpMType.setItemIndex(c.meterType);
    st.c().rg188type.setItemIndex(c.order);
    st.f().click(button(st, c.button));
    // Comparing the whole list also proves that the click sent exactly one request.
    EXPECT_EQ(st.requests(), std::vector<Bytes>{hexBytes(c.request)});
  }
}

// Pins what requests() leaves out: the three FE bytes in front, and the checksum and 16 at the
// end. The checksum is the low byte of the sum from 68 on: here the sum is 139H, so 39.
TEST(Cjt188Commands, ReadDataFrameOnTheWire) {
  Cjt188Station st;
  st.f().click(st.c().btnDs188);
  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(st.port.writes()[0], hexBytes("FE FE FE 68 10 01 00 00 05 08 00 00 01 03 90 1F 00 39 16"));
  // The frame kept in the state starts at 68, without the FE bytes.
  EXPECT_EQ(st.f().state.SentFrame, hexBytes("68 10 01 00 00 05 08 00 00 01 03 90 1F 00 39 16"));
}

TEST(Cjt188Commands, AutomaticReadUsesTheWildcardButStillChecksTheAddress) {
  Cjt188Station st;
  st.f().cbxTest.setChecked(true);
  const ProtocolPage* page = &st.f().pageEntry<Cjt188Controls>();
  ASSERT_TRUE(page && page->tickCommand);
  page->tickCommand();
  EXPECT_EQ(st.requests(), std::vector<Bytes>{hexBytes("68 AA AA AA AA AA AA AA AA 01 03 90 1F 00")});

  cjt188Controls(st.f()).edtDz188.setText("0000080500000");
  page->tickCommand();
  EXPECT_EQ(st.port.writes().size(), 1u);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].kind, "error");
  EXPECT_EQ(st.dialogs.boxes[0].text, "地址输入错误！");
}

// An address has 14 digits, so the two tried here are one short and one over. btnXd188 is in the
// table because the address it checks travels in its data.
TEST(Cjt188Commands, AddressOfTheWrongLengthSendsNothing) {
  struct Case {
    const char* button;
    const char* box;
    const char* title;
  };
  for (const Case& c : {
           // The two JD buttons report the same text as a warning under the confirm title, unlike
           // the others.
           Case{"btnDs188", "error", kErrorTitle},
           Case{"btnXd188", "error", kErrorTitle},
           Case{"btnFk188", "error", kErrorTitle},
           Case{"btnFg188", "error", kErrorTitle},
           Case{"btnFk188JD", "warning", kConfirmTitle},
           Case{"btnFg188JD", "warning", kConfirmTitle},
           Case{"btnXs188", "error", kErrorTitle},
           Case{"btnSetupDateTime188", "error", kErrorTitle},
       }) {
    for (const char* address : {"0000080500000", "000008051000000"}) {
      SCOPED_TRACE(std::string(c.button) + " " + address);
      Cjt188Station st;
      cjt188Controls(st.f()).edtDz188.setText(address);
      st.f().click(button(st, c.button));
      EXPECT_TRUE(st.port.writes().empty());
      ASSERT_FALSE(st.dialogs.boxes.empty());
      // The last box is the one to look at: the address, reading and time writes ask their
      // question first, so their refusal comes second.
      const auto& box = st.dialogs.boxes.back();
      EXPECT_EQ(box.kind, c.box);
      EXPECT_EQ(box.title, c.title);
      EXPECT_EQ(box.text, "地址输入错误！");
      // The cursor goes back to the address with all of it selected, so that typing replaces it.
      EXPECT_EQ(st.f().focused(), &cjt188Controls(st.f()).edtDz188);
      EXPECT_TRUE(st.f().focusSelectsAll());
    }
  }
}

TEST(Cjt188Commands, CancelAtTheQuestionSendsNothingAndComesBeforeEveryCheck) {
  struct Case {
    const char* button;
    const char* question;
  };
  for (const Case& c : {
           Case{"btnXd188", "确定需要设置表地址吗？"},
           Case{"btnXs188", "确定需要设置表读数吗？"},
           Case{"btnSetupDateTime188", "确定需要设置表时间吗？"},
       }) {
    SCOPED_TRACE(c.button);
    Cjt188Station st;
    st.dialogs.answerOk = false;
    // Both the address and the reading are invalid on purpose. If a check ran before the question,
    // its error box would show up and the count of one box below would fail.
    cjt188Controls(st.f()).edtDz188.setText("123");
    st.c().edtDs188.setText("12.5");
    st.f().click(button(st, c.button));
    EXPECT_TRUE(st.port.writes().empty());
    ASSERT_EQ(st.dialogs.boxes.size(), 1u);
    EXPECT_EQ(st.dialogs.boxes[0].kind, "confirm");
    EXPECT_EQ(st.dialogs.boxes[0].title, "提示窗口");
    EXPECT_EQ(st.dialogs.boxes[0].text, c.question);
  }
}

// The reading goes out as two zero bytes and then three bytes of digits, lowest pair first.
// 12345678 keeps 345678 and is sent as 78 56 34; a short reading is filled up with zeros.
TEST(Cjt188Commands, ReadingWriteSendsTheLowestSixDigitsAndRefusesTheRest) {
  struct Case {
    const char* reading;
    const char* data;  // empty: refused
  };
  for (const Case& c : {
           Case{"12345678", "00 00 78 56 34"},
           Case{"99999999", "00 00 99 99 99"},
           Case{"0", "00 00 00 00 00"},
           Case{"12.5", ""},
           Case{"-1000000", ""},
           Case{"-9000000", ""},
           Case{"000123.45", ""},
       }) {
    SCOPED_TRACE(c.reading);
    Cjt188Station st;
    st.c().edtDs188.setText(c.reading);
    st.f().click(st.c().btnXs188);
    if (*c.data) {
      EXPECT_EQ(st.requests(),
                std::vector<Bytes>{hexBytes(std::string("68 10 01 00 00 05 08 00 00 16 08 A0 16 00 ") + c.data)});
      continue;
    }
    EXPECT_TRUE(st.port.writes().empty());
    ASSERT_EQ(st.dialogs.boxes.size(), 2u);  // the question, then the refusal
    EXPECT_EQ(st.dialogs.boxes[1].kind, "error");
    EXPECT_EQ(st.dialogs.boxes[1].text, "读数输入错误！");
    // A refused reading puts the focus on the reading, not on the address.
    EXPECT_EQ(st.f().focused(), &st.c().edtDs188);
  }
}

// With its last six digits at 999999 the address is at the top: the step does not carry into the
// digits before them. The two writes that follow must send this same address, not a wrapped one.
TEST(Cjt188Commands, PlusAtTheTopLeavesTheAddressThatTheWritesThenSend) {
  Cjt188Station st;
  cjt188Controls(st.f()).edtDz188.setText("00000805999999");
  st.f().click(st.c().btnA188);
  EXPECT_EQ(cjt188Controls(st.f()).edtDz188.text(), "00000805999999");
  st.f().click(st.c().btnXs188);
  st.f().click(st.c().btnSetupDateTime188);
  const auto sent = st.requests();
  ASSERT_EQ(sent.size(), 2u);
  for (const Bytes& request : sent) {
    // Skips the start byte and the meter type, leaving the seven address bytes.
    EXPECT_EQ(Bytes(request.begin() + 2, request.begin() + 9), hexBytes("99 99 99 05 08 00 00"));
  }
}

TEST(Cjt188Commands, PlusStepsTheAddressOrLeavesIt) {
  struct Case {
    const char* before;
    const char* after;
  };
  // The step is decimal, so 009999 carries to 010000. An address with a hex digit, or one at the
  // top, stays as it is without any message.
  for (const Case& c : {Case{"00000805000001", "00000805000002"}, Case{"00000805009999", "00000805010000"},
                        Case{"0000080500009A", "0000080500009A"}, Case{"99999999999999", "99999999999999"}}) {
    Cjt188Station st;
    cjt188Controls(st.f()).edtDz188.setText(c.before);
    st.f().click(st.c().btnA188);
    EXPECT_EQ(cjt188Controls(st.f()).edtDz188.text(), c.after);
    EXPECT_TRUE(st.dialogs.boxes.empty());
    EXPECT_TRUE(st.port.writes().empty());
  }
}

// The text has the right length of 14, so it passes the length check and only the G stops it, in
// the conversion to bytes.
TEST(Cjt188Commands, NonHexAddressStopsTheCommandWithTheConversionError) {
  Cjt188Station st;
  cjt188Controls(st.f()).edtDz188.setText("0000080500000G");
  st.f().click(st.c().btnDs188);
  EXPECT_TRUE(st.port.writes().empty());
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].title, kAppTitle);
}

// The button is not visible, but clicking it here still runs its command. The time goes out as
// seconds, minutes, hour, day, month, year and century: 13:08:55 on 27 June 2018 is 55 08 13 27 06
// 18 20.
TEST(Cjt188Commands, TimeSetIsHiddenAndCarriesTheClockUnderTheValveIdentifier) {
  Cjt188Station st;
  EXPECT_FALSE(st.c().btnSetupDateTime188.visible());
  st.clock.time = LocalDateTime{2018, 6, 27, 13, 8, 55};
  st.f().click(st.c().btnSetupDateTime188);
  // At 55 seconds the byte where a valve command has its valve byte is 55H.
  EXPECT_EQ(st.requests(), std::vector<Bytes>{hexBytes("68 10 01 00 00 05 08 00 00 04 0A A0 17 00 55 08 13 27 06 18 20")});
}

// The new-mode valve with the cipher box checked.
class Cjt188Cipher : public ::testing::Test {
 protected:
  // Runs before each test of this fixture, each with a station of its own. The valve choice has to
  // be clicked as well as set, so that its handler makes the valve buttons usable.
  void SetUp() override {
    st.f().rgpFa.setItemIndex(1);
    st.f().click(st.f().rgpFa);
    st.c().ckPasswordMode.setChecked(true);
  }
  Cjt188Station st;
};

// The cipher makes the data eight bytes long instead of four, so the length is 08. In the first
// request the plain bytes A0 17 01 55 are each XORed with the key byte at the same place: A0 with
// 5A gives FA, and 55 with 3C gives 69.
TEST_F(Cjt188Cipher, DefaultKeyZeroKeyAndIdentifierOrder) {
  EXPECT_EQ(st.c().edPassword188.text(), "5A3C5A3C5A3C5A3C");
  st.f().click(st.c().btnFk188JD);
  st.c().edPassword188.setText("0000000000000000");
  st.f().click(st.c().btnFg188JD);
  // The order item still applies with the cipher on: the identifier goes into the block already
  // swapped, as 17 A0.
  st.c().rg188type.setItemIndex(1);
  st.f().click(st.c().btnFk188JD);
  EXPECT_EQ(st.requests(), (std::vector<Bytes>{
                               hexBytes("68 10 01 00 00 05 08 00 00 04 08 FA 2B 5B 69 DA 3C 5A 3C"),
                               hexBytes("68 10 01 00 00 05 08 00 00 04 08 A0 17 01 99 80 00 00 00"),
                               hexBytes("68 10 01 00 00 05 08 00 00 04 08 17 A0 01 55 80 00 00 00"),
                           }));
}

TEST_F(Cjt188Cipher, BadKeySendsNothingNamesNoKeyAndLeavesTheButtonUsable) {
  // The first key is one digit short; the second has 16 characters but ends in one that is no hex
  // digit.
  for (const char* key : {"5A3C5A3C5A3C5A3", "5A3C5A3C5A3C5A3G"}) {
    SCOPED_TRACE(key);
    // Both keys use the fixture's one station, so the box of the first pass must go before the
    // count below.
    st.dialogs.boxes.clear();
    st.c().edPassword188.setText(key);
    st.f().click(st.c().btnFk188JD);
    EXPECT_TRUE(st.port.writes().empty());
    ASSERT_EQ(st.dialogs.boxes.size(), 1u);
    EXPECT_EQ(st.dialogs.boxes[0].title, kAppTitle);
    // The message must not repeat even the beginning of the key that was typed.
    EXPECT_EQ(st.dialogs.boxes[0].text.find("5A3C"), std::string::npos) << st.dialogs.boxes[0].text;
    EXPECT_TRUE(st.c().btnFk188JD.enabled());
  }
}

TEST_F(Cjt188Cipher, ThePressedButtonIsDisabledForItsOwnExchangeOnly) {
  bool pressedDisabled = false;
  bool otherEnabled = false;
  // The responder runs while the exchange is under way, the only moment when the disabled state
  // can be seen. Both flags start false, so the test also fails if nothing is written. No reply is
  // given, so the button must come back after an unanswered exchange too.
  st.port.responder = [&](const Bytes&) {
    pressedDisabled = !st.c().btnFg188JD.enabled();
    otherEnabled = st.c().btnFk188JD.enabled();
    return std::vector<ScriptedReply>{};
  };
  st.f().click(st.c().btnFg188JD);
  EXPECT_TRUE(pressedDisabled);
  EXPECT_TRUE(otherEnabled);
  EXPECT_TRUE(st.c().btnFg188JD.enabled());
}

TEST_F(Cjt188Cipher, AnExchangeThatEndsByAnErrorEnablesTheButtonAgain) {
  // The port opens only around each exchange, and this time it refuses.
  st.f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  // Opening fails inside the command, after the click has begun, so the button has to be enabled
  // on the error path as well.
  st.port.failOpen = true;
  st.f().click(st.c().btnFk188JD);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].title, kAppTitle);
  EXPECT_TRUE(st.c().btnFk188JD.enabled());
}

// The 645 button's caption serves as the trace: it is spoilt before each click, and only the
// selection handler puts it back. Changing a selection must not send anything.
TEST(Cjt188Commands, TheSelectionsRunThe645PagesSelectionHandler) {
  Cjt188Station st;
  Control& btnDb = st.f().pageControls<Dlt645Controls>().btnDb;
  const std::string caption = btnDb.caption();
  for (Control* group : {&st.c().rgpMType, &st.c().rg188type}) {
    btnDb.setCaption("stale");
    group->setItemIndex(1);
    st.f().click(*group);
    EXPECT_EQ(btnDb.caption(), caption) << group->name();
  }
  EXPECT_TRUE(st.port.writes().empty());
}

TEST(Cjt188DefaultKey, ComesFromTheSettingsFileWhenPresentAndIsNeverWritten) {
  {
    Station st;
    st.show();
    st.f().pageControls<Cjt188Controls>().edPassword188.setText("0011223344556677");
    st.f().FormClose();
    EXPECT_EQ(st.f().pageControls<Cjt188Controls>().edPassword188.text(), "0011223344556677");
    for (const auto& [file, sections] : st.ini.disk) {
      EXPECT_FALSE(sections.count("Cjt188")) << file;
      for (const auto& [section, keys] : sections) {
        for (const auto& [key, value] : keys) EXPECT_EQ(value.find("0011223344"), std::string::npos) << key;
      }
    }
  }
  Station st;
  st.ini.disk["/station/velmora.ini"]["Cjt188"]["DefaultKey"] = "A1B2C3D4E5F60718";
  st.show();
  EXPECT_EQ(st.f().pageControls<Cjt188Controls>().edPassword188.text(), "A1B2C3D4E5F60718");
}

// The address write and its history line.
class Cjt188AddressHistory : public ::testing::Test {
 protected:
  // Sets the three values the history line takes from the page: the old address, the new address
  // and the reading last shown.
  void SetUp() override {
    st.f().state.LastMeterAddress = "00000805000001";
    cjt188Controls(st.f()).edtDz188.setText("00000805000002");
    st.c().lblDs188.setCaption("000123.45");
  }
  Cjt188Station st;
};

TEST_F(Cjt188AddressHistory, TheMetersAcknowledgementWritesTheLine) {
  // The acknowledgement's control code is the request's 15 with the top bit set: 15H + 80H = 95H.
  st.port.answerNext(after(meter188Answer(0x10, kMeter2, 0x95, hexBytes("A0 18 00"))));
  st.f().click(st.c().btnXd188);
  EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), "设置地址成功");
  const std::string line = "0001,2026-12-20 09:30:00,00000805000001,00000805000002,000123.45";
  EXPECT_EQ(st.f().logMemo.lines(), std::vector<std::string>{line});
  ASSERT_TRUE(st.files.files.count(kHistoryFile));
  // The file's line ends in CR LF, while the memo holds it without an end.
  EXPECT_EQ(st.files.files[kHistoryFile], line + "\r\n");
}

// The answer changes the address field to ...07 before the line is checked, so a line built from
// the field after the exchange would hold the wrong new address.
TEST_F(Cjt188AddressHistory, TheAddressIsTheOneTypedWhenTheButtonWasPressed) {
  // The answer names another address; the line keeps the one that was sent.
  st.port.answerNext(after(meter188Answer(0x10, hexBytes("07 00 00 05 08 00 00"), 0x95, hexBytes("A0 18 00"))));
  st.f().click(st.c().btnXd188);
  EXPECT_EQ(cjt188Controls(st.f()).edtDz188.text(), "00000805000007");
  ASSERT_EQ(st.f().logMemo.lines().size(), 1u);
  EXPECT_NE(st.f().logMemo.lines()[0].find(",00000805000001,00000805000002,"), std::string::npos);
}

// The refusal D5 is 95H with bit 40H added. It counts as an answer, so AnswerOk is true and cannot
// alone decide whether to write the line. The second click has no reply queued and times out.
TEST_F(Cjt188AddressHistory, ARefusalOrATimeOutWritesNoLine) {
  st.port.answerNext(after(meter188Answer(0x10, kMeter2, 0xD5, hexBytes("A0 18 00 01 00"))));
  st.f().click(st.c().btnXd188);
  EXPECT_TRUE(st.f().state.AnswerOk);
  st.f().click(st.c().btnXd188);
  EXPECT_FALSE(st.f().state.AnswerOk);
  EXPECT_TRUE(st.f().logMemo.lines().empty());
  EXPECT_FALSE(st.files.files.count(kHistoryFile));
}

}  // namespace
