// Where the Modbus decoder finds an answer in the work copy, and what the
// station does with RecvBuf, edtR and the page around an accepted one.
#include <gtest/gtest.h>

#include "protocols/common/Codecs.h"
#include "protocols/modbus/ModbusDecoder.h"
#include "protocols/modbus/ModbusFrame.h"
#include "tests/modbus/ModbusStation.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The bytes with their CRC, low byte first.
Bytes withCrc(const std::string& hex) { return modbusFrame(hexBytes(hex), CrcOrder::LowFirst); }

// Concatenates the parts in the order given, so a case can put lead bytes, an echo and CRC-framed
// answers one behind another. Nothing is added between them.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One call of the locator and the result it must give. trimmed counts the bytes taken off the
// front of work, and start counts from what is left after that: eight lead bytes before an address
// answer give trimmed 8 and start 0, while an acknowledgement behind an eleven-byte set frame
// gives trimmed 0 and start 11.
struct LocateCase {
  const char* name;
  Bytes work;
  const char* address;
  const char* newAddress;
  AnswerMatch::Kind match;
  ModbusAnswer answer;
  std::size_t trimmed;
  std::size_t start;
  // The request out, whose slave may acknowledge a set.
  const char* sent = "";
};

using K = AnswerMatch::Kind;
using A = ModbusAnswer;

// The frame with its CRC, low byte first.
Bytes crcAdded(const Bytes& frame) { return modbusFrame(frame, CrcOrder::LowFirst); }
// The same frame whose CRC fails: its last byte changed.
Bytes crcBroken(const Bytes& frame) {
  Bytes b = crcAdded(frame);
  // XOR with FFH flips all bits of the high CRC byte, so it cannot equal the right one, whatever
  // the data. Length, header and data stay as they were, which leaves the CRC as the sole ground
  // for refusal.
  b.back() ^= 0xFF;
  return b;
}

TEST(ModbusLocator, AnswerShapesAndTheirLengthTests) {
  const Bytes ack5 = withCrc("05 10 00 15 00 01");
  const Bytes value = withCrc("01 03 04 00 00 50 04");
  const Bytes slaveZeroLead = withCrc("00 03 00 00 00 00");
  const LocateCase cases[] = {
      {"value from 01H", value, "0005", "0001", K::Accepted, A::RegisterValue, 0, 0},
      {"seven bytes wait", hexBytes("01 03 04 00 00 50 04"), "0001", "0001", K::NeedMore, A::None, 0, 0},
      {"hex reading of 000A", withCrc("0A 03 04 00 00 00 05"), "000A", "0001", K::Accepted, A::RegisterValue, 0, 0},
      {"decimal reading of 0010", withCrc("0A 03 04 00 00 00 05"), "0010", "0001", K::Accepted, A::RegisterValue, 0, 0},
      {"another slave", withCrc("02 03 04 00 00 00 05"), "0005", "0001", K::NeedMore, A::None, 0, 0},
      {"byte count 02H thrown away", hexBytes("01 03 02 00 05 00 00 00"), "0001", "0001", K::Drop, A::None, 7, 0},
      {"block still arriving", join({hexBytes("01 03 0E"), Bytes(10, 0)}), "0001", "0001", K::NeedMore, A::None, 0, 0},
      {"block of 0EH", crcAdded(join({hexBytes("01 03 0E"), Bytes(14, 0)})), "0001", "0001", K::Accepted, A::RegisterBlock, 0, 0},
      {"block of 54H", crcAdded(join({hexBytes("01 03 54"), Bytes(84, 0)})), "0001", "0001", K::Accepted, A::RegisterBlock, 0, 0},
      {"function 04H, 30H bytes", crcAdded(join({hexBytes("01 04 30"), Bytes(48, 0)})), "0001", "0001", K::Accepted, A::ScaledValue, 0, 0},
      {"function 04H, 08H bytes", crcAdded(join({hexBytes("01 04 08"), Bytes(8, 0)})), "0001", "0001", K::Accepted, A::FloatValue, 0, 0},
      {"function 04H, 04H bytes", join({hexBytes("01 04 04"), Bytes(6, 0)}), "0001", "0001", K::Drop, A::None, 9, 0},
      // Seven bytes of their own, shown once an eighth has come.
      {"slave 00H, address answer", join({withCrc("00 03 02 07 00"), hexBytes("00")}), "0005", "0001", K::Accepted, A::SlaveZeroAddress, 0, 0},
      {"slave 00H, eight in front", join({slaveZeroLead, withCrc("00 03 02 09 00")}),
       "0005", "0001", K::Accepted, A::SlaveZeroAddress, 8, 0},
      // Nothing is read beyond the bytes there are once eight have gone.
      {"slave 00H, nothing after the eight", slaveZeroLead, "0005", "0001", K::NeedMore, A::None, 8, 0},
      {"slave 00H, one byte after the eight", join({slaveZeroLead, hexBytes("00")}), "0005", "0001", K::NeedMore, A::None, 8, 0},
      {"slave 00H, count not yet in", join({slaveZeroLead, hexBytes("00 03")}), "0005", "0001", K::NeedMore, A::None, 8, 0},
      {"slave 00H, other after the eight", join({slaveZeroLead, hexBytes("01 03 02")}), "0005", "0001", K::NeedMore, A::None, 8, 0},
      {"slave 00H, count 04H thrown away", hexBytes("00 03 04 00 00 00 07 00 00"), "0005", "0001", K::Drop, A::None, 9, 0},
      {"slave 00H is the current meter 0000", withCrc("00 03 04 00 00 00 07"), "0000", "0001", K::Accepted, A::RegisterValue, 0, 0},

      // Every reading answer is CRC-tested, low byte first; one that fails is thrown away:
      // its bytes go (trimmed), and what follows them is looked at anew.
      {"value, CRC of other data", hexBytes("01 03 04 00 00 51 04 C7 F0"), "0001", "0001", K::Drop, A::None, 9, 0},
      {"value, CRC high byte first", modbusFrame(hexBytes("01 03 04 00 00 50 04"), CrcOrder::HighFirst), "0001", "0001",
       K::Drop, A::None, 9, 0},
      {"block of 0EH, bad CRC", crcBroken(join({hexBytes("01 03 0E"), Bytes(14, 0)})), "0001", "0001", K::Drop, A::None, 19, 0},
      {"function 04H, 30H bytes, bad CRC", crcBroken(join({hexBytes("01 04 30"), Bytes(48, 0)})), "0001", "0001", K::Drop, A::None, 53, 0},
      {"function 04H, 08H bytes, bad CRC", crcBroken(join({hexBytes("01 04 08"), Bytes(8, 0)})), "0001", "0001", K::Drop, A::None, 13, 0},
      {"slave 00H, address answer, bad CRC", join({crcBroken(hexBytes("00 03 02 07 00")), hexBytes("00")}), "0005", "0001",
       K::Drop, A::None, 7, 0},
      {"slave 00H, eight in front, bad CRC", join({slaveZeroLead, crcBroken(hexBytes("00 03 02 09 00"))}), "0005", "0001",
       K::Drop, A::None, 15, 0},

      {"new address acknowledges", ack5, "0001", "0005", K::Accepted, A::NewAddress, 0, 0},
      {"acknowledgement, other new address", ack5, "0001", "0006", K::NeedMore, A::None, 0, 0},
      {"acknowledgement, CRC high first", hexBytes("05 10 00 15 00 01 89 11"), "0001", "0005", K::NeedMore, A::None, 0, 0},
      {"acknowledgement after eleven", join({hexBytes("05 10 00 15 00 01 02 05 04 00 00"), ack5}), "0001", "0005",
       K::Accepted, A::NewAddress, 0, 11},
      {"eleven and too few", join({hexBytes("05 10 00 15 00 01 02 05 04 00 00"), hexBytes("05 10 00")}), "0001", "0005",
       K::NeedMore, A::None, 0, 0},
      {"slave 00H acknowledgement", join({hexBytes("00 10 00 15 00 01 00 00"), ack5}), "0001", "0005", K::Accepted,
       A::NewAddress, 8, 0},
      {"slave 00H acknowledgement, bad CRC", join({hexBytes("00 10 00 15 00 01 00 00"), hexBytes("05 10 00 15 00 01 00 00")}),
       "0001", "0005", K::NeedMore, A::None, 8, 0},
      {"slave 00H, nothing after the eight 10H", hexBytes("00 10 00 15 00 01 00 00"), "0001", "0005", K::NeedMore, A::None, 8, 0},

      // A set is acknowledged by the new address or by the slave the request went to, never by a third one.
      {"requested slave acknowledges", withCrc("01 10 00 15 00 01"), "0001", "0005", K::Accepted, A::NewAddress, 0, 0,
       "01 10 00 15 00 01 02 05 04 A6 06"},
      {"third slave acknowledges", withCrc("09 10 00 15 00 01"), "0001", "0005", K::NeedMore, A::None, 0, 0,
       "01 10 00 15 00 01 02 05 04 A6 06"},
      {"slave 00H, then the requested slave", join({withCrc("00 10 00 15 00 01"), withCrc("01 10 00 15 00 01")}), "0001",
       "0005", K::Accepted, A::NewAddress, 8, 0, "01 10 00 15 00 01 02 05 04 A6 06"},
      {"slave 00H, then a third slave", join({withCrc("00 10 00 15 00 01"), withCrc("09 10 00 15 00 01")}), "0001", "0005",
       K::NeedMore, A::None, 8, 0, "01 10 00 15 00 01 02 05 04 A6 06"},
      {"acknowledgement of another register", withCrc("05 10 00 16 00 01"), "0001", "0005", K::NeedMore, A::None, 0, 0},
      // A read request's slave has no set to acknowledge.
      {"after a read, its slave's acknowledgement", withCrc("01 10 00 15 00 01"), "0001", "0005", K::NeedMore, A::None, 0,
       0, "01 03 00 00 00 02 C4 0B"},
  };
  for (const LocateCase& c : cases) {
    const ModbusLocation at = locateModbusAnswer(c.work, modbusAddressesOf(c.address, c.newAddress, hexBytes(c.sent)));
    EXPECT_EQ(at.match, c.match) << c.name;
    EXPECT_EQ(at.answer, c.answer) << c.name;
    if (c.match == K::Drop) {
      // The failed candidate goes, up to where an answer may start inside it.
      EXPECT_GE(at.trimmed, 1u) << c.name;
      EXPECT_LE(at.trimmed, c.trimmed) << c.name;
    } else {
      EXPECT_EQ(at.trimmed, c.trimmed) << c.name;
    }
    if (c.match == K::Accepted) {
      EXPECT_EQ(at.start, c.start) << c.name;
      EXPECT_EQ(at.start + at.length, c.work.size() - c.trimmed) << c.name << ": the rest of the work copy is shown";
      EXPECT_EQ(at.keepReceived, c.answer == A::NewAddress) << c.name;
    }
  }
}

// Every prefix of every answer shape: the locator stays inside the bytes
// (the sanitizer build turns a read past them into a failure).
TEST(ModbusLocator, PrefixesNeverReadPastTheBytes) {
  // Each shape stops short of a full answer, so no prefix may be accepted: the last one has 23 of
  // the 53 bytes that a count of 30H calls for. The cuts also fall right behind the eight or
  // eleven front bytes and before the count byte, where looking ahead could overrun.
  const Bytes shapes[] = {
      join({hexBytes("00 03 00 00 00 00 44 1B"), hexBytes("00 03 54")}),
      join({hexBytes("00 10 00 15 00 01 00 00"), hexBytes("05 10 00 15")}),
      join({hexBytes("05 10 00 15 00 01 02 05 04 00 00"), hexBytes("05 10 00 15 00")}),
      join({hexBytes("01 04 30"), Bytes(20, 0)}),
  };
  const ModbusAddresses a = modbusAddressesOf("0005", "0005");
  for (const Bytes& shape : shapes) {
    for (std::size_t n = 0; n <= shape.size(); ++n) {
      // A block of exactly n bytes, so that a read at index n leaves the allocation and the
      // sanitizer sees it; in the full shape it would land unnoticed on the next byte. For n = 0
      // one byte is allocated, but the length passed is still 0.
      const auto copy = std::make_unique<std::uint8_t[]>(n == 0 ? 1 : n);
      std::copy(shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(n), copy.get());
      const ModbusLocation at = locateModbusAnswer(copy.get(), n, a);
      EXPECT_NE(at.match, AnswerMatch::Kind::Accepted) << n;
      EXPECT_LE(at.trimmed, n);
    }
  }
}

// Google Test builds a new fixture for each test, so RecvBuf, SentFrame and the page's texts carry
// nothing over from one test to the next.
class ModbusDecoding : public ::testing::Test {
 protected:
  ModbusStation st;
  TFrmMain& f() { return st.f(); }
};

TEST_F(ModbusDecoding, AnswerSplitOverEventsIsAcceptedWhenComplete) {
  std::vector<std::size_t> heldBetween;
  ScriptedReply r(hexBytes("01 03 04 00 00 50 04 C7 F0"), 30, 3);
  st.port.answerNext(r);
  // The init-capture copies the station's handler before the assignment replaces it, so inner is
  // the old handler and not this lambda. It is called first, which makes the recorded size what
  // the decoder left in RecvBuf, not what the event brought.
  f().KorvRS232.onRxChar = [this, &heldBetween, inner = f().KorvRS232.onRxChar](int count) {
    inner(count);
    heldBetween.push_back(f().state.RecvBuf.size());
  };
  // Item 0 shows the value as decimal hundredths: 00005004H is 20484, hence 204.84. In hexadecimal
  // digits the same bytes would read 0050.04.
  st.set("cbMODBUSDataType", "0");
  f().click(st.c().btnReadMODBUS);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.c().edMODBUSData.text(), "204.84");
  ASSERT_EQ(heldBetween.size(), 3u);
  EXPECT_GT(heldBetween[0], 0u);  // the first pieces wait in RecvBuf
  EXPECT_GT(heldBetween[1], heldBetween[0]);
  EXPECT_EQ(heldBetween[2], 0u);  // emptied on acceptance
}

TEST_F(ModbusDecoding, EchoIsLeftOutOfEdtRAndTheAcceptanceFlagsAreSet) {
  ScriptedReply r(withCrc("01 03 04 00 00 00 0C"));
  r.echoFirst = true;
  st.port.answerNext(r);
  // Left by an earlier exchange: no preamble of this answer's.
  f().state.PreambleSeen = true;
  st.set("cbMODBUSDataType", "0");
  f().click(st.c().btnReadMODBUS);
  // The nine answer bytes alone, each as two digits and a space, the last one included. The
  // request's bytes came in ahead of them and must not show here.
  EXPECT_EQ(f().edtR.text(), "01 03 04 00 00 00 0C FA 36 ");
  EXPECT_FALSE(f().state.PreambleSeen);
  EXPECT_EQ(modbusControls(f()).lblTxztMODBUS.caption(), "通讯成功!");
  EXPECT_EQ(modbusControls(f()).lblTxztMODBUS.color(), colors::Green);
  EXPECT_EQ(modbusControls(f()).lblTxztMODBUS.bg(), colors::SkyBlue);
  EXPECT_EQ(st.c().edMODBUSData.text(), "0.12");
  EXPECT_EQ(modbusControls(f()).lblCountMODBUS.caption(), "0/0");
}

// The eight bytes in front of a slave-00H answer go from RecvBuf where they
// stood in the work copy, after the echo; the echo stays, so later events
// see the same answer the first one saw.
TEST_F(ModbusDecoding, SlaveZeroLeadLeavesRecvBufWhereItStoodInTheWorkCopy) {
  st.set("edMODBUSAddr", "0005");
  const Bytes lead = hexBytes("00 03 00 00 00 00 44 1B");
  ScriptedReply first(join({lead, hexBytes("00 03")}), 30);
  first.echoFirst = true;
  st.port.answerNext(first);
  f().click(st.c().btnReadMODBUS);
  RunState& s = f().state;
  EXPECT_FALSE(s.AnswerOk);
  ASSERT_EQ(s.SentFrame.size(), 8u);
  // Eight echo bytes, eight lead bytes and two of the answer came in, 18 in all. Only the middle
  // eight go, which leaves ten, and the failed read does not empty RecvBuf.
  EXPECT_EQ(s.RecvBuf, join({s.SentFrame, hexBytes("00 03")}));
  // The rest of the answer, as a later received-data event would bring it.
  s.RecvBuf = join({s.RecvBuf, hexBytes("02 07 00 87 B4 00")});
  // Called directly, as the port brings no further event. With the echo left out again, the work
  // copy is the seven-byte answer and the eighth byte it waits for; the 07 behind the count
  // becomes the address text, without padding.
  DecodeModbusAnswer(f());
  EXPECT_TRUE(s.AnswerOk);
  EXPECT_EQ(modbusControls(f()).edMODBUSAddr.text(), "7");
  EXPECT_EQ(f().edtR.text(), "00 03 02 07 00 87 B4 00 ");
  EXPECT_TRUE(s.RecvBuf.empty());
}

TEST_F(ModbusDecoding, LeadInFrontOfTheEchoIsRemovedAroundIt) {
  st.set("edMODBUSAddr", "0005");
  RunState& s = f().state;
  // Set by hand in place of a click, because the decoder knows the echo by SentFrame. In the work
  // copy the lead is eight adjacent bytes, but in RecvBuf it is split 3 and 5: erasing the first
  // eight there would cut into the echo and leave part of the lead.
  s.SentFrame = hexBytes("05 03 00 00 00 02 C5 8F");
  // Three lead bytes, the echo, the other five lead bytes, then the answer.
  s.RecvBuf = join({hexBytes("00 03 00"), s.SentFrame, hexBytes("00 00 00 44 1B"), withCrc("00 03 02 09 00"), hexBytes("00")});
  DecodeModbusAnswer(f());
  EXPECT_TRUE(s.AnswerOk);
  EXPECT_EQ(modbusControls(f()).edMODBUSAddr.text(), "9");
}

TEST_F(ModbusDecoding, AcknowledgementKeepsRecvBufAndIsAcceptedAgain) {
  st.set("edMODBUSNewAddr", "0005");
  RunState& s = f().state;
  s.SentFrame = hexBytes("01 10 00 15 00 01 02 05 04 A6 06");
  s.RecvBuf = withCrc("05 10 00 15 00 01");
  DecodeModbusAnswer(f());
  EXPECT_TRUE(s.AnswerOk);
  EXPECT_EQ(modbusControls(f()).edMODBUSAddr.text(), "0005");
  EXPECT_EQ(s.RecvBuf, withCrc("05 10 00 15 00 01"));
  // Flag and address text are put back so that the second pass has to set them itself. It works on
  // the same eight bytes, which the first acceptance left in RecvBuf.
  s.AnswerOk = false;
  modbusControls(f()).edMODBUSAddr.setText("0001");
  DecodeModbusAnswer(f());
  EXPECT_TRUE(s.AnswerOk);
  EXPECT_EQ(modbusControls(f()).edMODBUSAddr.text(), "0005");
}

TEST_F(ModbusDecoding, ThrownAwayAnswerLeavesRecvBufAndTimesOutAsCorrupt) {
  st.port.answerNext(ScriptedReply(hexBytes("01 03 02 00 05 79 84 00")));
  f().click(st.c().btnReadMODBUS);
  EXPECT_FALSE(f().state.AnswerOk);
  // The failed answer went up to its first byte that may start another one.
  EXPECT_EQ(f().state.RecvBuf, hexBytes("00 05 79 84 00"));
  EXPECT_EQ(f().state.Exchange.verdict, ExchangeVerdict::Corrupt);
  EXPECT_EQ(modbusControls(f()).lblTxztMODBUS.caption(), "失败");
  EXPECT_EQ(st.c().edMODBUSData.text(), "0");
  // The Modbus page keeps no counters.
  EXPECT_EQ(modbusControls(f()).lblCountMODBUS.caption(), "0/0");
}

// A reading answer whose CRC fails shows nothing: it goes from RecvBuf (up
// to a byte where another answer may start) and the read ends by its
// time-out as corrupt.
TEST_F(ModbusDecoding, ReadingAnswerWithAWrongCrcIsThrownAwayAndTimesOut) {
  const struct {
    const char* name;
    Bytes reply;
  } cases[] = {
      // 0051.04 carrying the CRC of 0050.04.
      {"value", hexBytes("01 03 04 00 00 51 04 C7 F0")},
      {"float", crcBroken(hexBytes("01 04 08 00 00 44 9A 00 00 00 00"))},
      {"slave 00H address", join({withCrc("00 03 00 00 00 00"), crcBroken(hexBytes("00 03 02 07 00"))})},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ModbusStation fresh;
    fresh.set("cbMODBUSDataType", "1");
    std::vector<std::size_t> heldAfterEvent;
    TFrmMain& f = fresh.f();
    f.KorvRS232.onRxChar = [&f, &heldAfterEvent, inner = f.KorvRS232.onRxChar](int count) {
      inner(count);
      heldAfterEvent.push_back(f.state.RecvBuf.size());
    };
    fresh.click(fresh.c().btnReadMODBUS, k.reply);
    EXPECT_FALSE(f.state.AnswerOk);
    EXPECT_EQ(modbusControls(f).lblTxztMODBUS.caption(), "失败");
    EXPECT_EQ(fresh.c().edMODBUSData.text(), "0");
    EXPECT_EQ(modbusControls(f).edMODBUSAddr.text(), "0001");
    EXPECT_EQ(f.edtR.text(), "");
    ASSERT_EQ(heldAfterEvent.size(), 1u);
    EXPECT_LT(heldAfterEvent[0], k.reply.size());
    EXPECT_EQ(f.state.Exchange.verdict, ExchangeVerdict::Corrupt);
  }
}

TEST_F(ModbusDecoding, FunctionFourFormsShowTheirValues) {
  // A count of 30H is 48 data bytes, the four written out and 44 zeros. The value is taken high
  // register first: 00000800H is 2048, shown as 20.48.
  st.port.answerNext(ScriptedReply(crcAdded(join({hexBytes("01 04 30 00 00 08 00"), Bytes(44, 0)}))));
  f().click(st.c().btnReadMODBUS);
  EXPECT_EQ(st.c().edMODBUSData.text(), "20.48");
  // The float form has its low word first, unlike the scaled one: 0000 and then 449A make
  // 449A0000H, which is 1232.
  st.port.answerNext(ScriptedReply(withCrc("01 04 08 00 00 44 9A 00 00 00 00")));
  f().click(st.c().btnReadMODBUS);
  EXPECT_EQ(st.c().edMODBUSData.text(), "1232");
}

}  // namespace

namespace {

// Every outcome the exchanges of a station end with.
struct Outcomes {
  explicit Outcomes(TFrmMain& f) {
    f.outcomeListeners.push_back([this](const ExchangeOutcome& o) { seen.push_back(o); });
  }
  std::vector<ExchangeOutcome> seen;
};

}  // namespace

// A slave that refuses the function or the register answers with the
// function's bit 7 set and an exception code: the meter's refusal, which ends
// the exchange at once, shows what the code means and is recorded refused.
TEST(ModbusRefusal, AnExceptionEndsTheExchangeAtOnceAsRefused) {
  ASSERT_EQ(withCrc("01 83 02"), hexBytes("01 83 02 C0 F1"));
  const struct {
    const char* name;
    const char* command;
    Bytes reply;
    const char* status;
  } cases[] = {
      {"read, illegal data address", "btnReadMODBUS", hexBytes("01 83 02 C0 F1"), "读表失败：非法数据地址"},
      {"read, illegal function", "btnReadMODBUS", withCrc("01 83 01"), "读表失败：非法功能"},
      {"read, slave busy", "btnReadMODBUS", withCrc("01 83 06"), "读表失败：从站设备忙"},
      {"read, a code of no name", "btnReadMODBUS", withCrc("01 83 7F"), "读表失败：异常码7F"},
      {"set, illegal value", "btnSetupMODBUS", withCrc("01 90 03"), "设置失败：非法数据值"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ModbusStation st;
    Outcomes outcomes(st.f());
    st.f().ckLogErrorMeterRead.setChecked(true);
    st.set("edMODBUSNewAddr", "0005");
    st.click(*st.f().find(k.command), k.reply, 30);
    ASSERT_EQ(outcomes.seen.size(), 1u);
    EXPECT_EQ(outcomes.seen[0].verdict, ExchangeVerdict::Refused);
    EXPECT_EQ(outcomes.seen[0].answer, k.reply);
    // Ended by the refusal, not by the 1000 ms time-out.
    EXPECT_LT(st.loop.nowMs(), 200);
    EXPECT_EQ(outcomes.seen[0].durationMs, 30);
    EXPECT_EQ(st.c().lblTxztMODBUS.caption(), k.status);
    EXPECT_EQ(st.c().lblTxztMODBUS.color(), colors::Black);
    EXPECT_EQ(st.c().lblTxztMODBUS.bg(), colors::Red);
    EXPECT_EQ(st.c().edMODBUSData.text(), "0");
    EXPECT_EQ(st.c().edMODBUSAddr.text(), "0001");
    ASSERT_EQ(st.f().Memo3.lines().size(), 1u);
    EXPECT_NE(st.f().Memo3.lines()[0].find(" 读表失败"), std::string::npos);
    EXPECT_TRUE(st.f().logMemo.lines().empty());
  }
}

// What is not the refusal of this request is no refusal: a broken CRC, the
// refusal of another function, another slave's.
TEST(ModbusRefusal, OnlyAWholeRefusalOfTheRequestOutCounts) {
  const struct {
    const char* name;
    Bytes reply;
    ExchangeVerdict verdict;
  } cases[] = {
      {"bad CRC", hexBytes("01 83 02 C0 F0"), ExchangeVerdict::Corrupt},
      {"refusal of function 04H", withCrc("01 84 02"), ExchangeVerdict::TimedOut},
      {"another slave", withCrc("07 83 02"), ExchangeVerdict::TimedOut},
      {"four bytes only", hexBytes("01 83 02 C0"), ExchangeVerdict::TimedOut},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ModbusStation st;
    Outcomes outcomes(st.f());
    st.click(st.c().btnReadMODBUS, k.reply, 30);
    ASSERT_EQ(outcomes.seen.size(), 1u);
    EXPECT_EQ(outcomes.seen[0].verdict, k.verdict) << verdictName(outcomes.seen[0].verdict);
    EXPECT_EQ(st.c().lblTxztMODBUS.caption(), "失败");
  }
}

// Noise in front of the answer, in the same burst: the answer behind it is
// found all the same.
TEST(ModbusResynchronisation, AnAnswerBehindNoiseIsAccepted) {
  const Bytes value = withCrc("01 03 04 00 00 50 04");
  Bytes broken = value;
  broken[5] ^= 0x01;
  const struct {
    const char* name;
    Bytes noise;
    int pieces;
  } cases[] = {
      {"stray bytes", hexBytes("FF 00"), 1},
      {"a byte like the start", hexBytes("01"), 1},
      {"the start of an answer", hexBytes("01 03 04 00"), 1},
      {"a start that claims a long block", hexBytes("01 03 54 00"), 3},
      {"a corrupted copy of the answer", broken, 1},
      {"a corrupted copy, in pieces", broken, 5},
      {"a refusal's head", hexBytes("01 83"), 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ModbusStation st;
    Outcomes outcomes(st.f());
    st.set("cbMODBUSDataType", "0");
    ScriptedReply r(value, 30, k.pieces);
    r.noiseFirst = k.noise;
    st.port.answerNext(r);
    st.f().click(st.c().btnReadMODBUS);
    ASSERT_EQ(outcomes.seen.size(), 1u);
    EXPECT_EQ(outcomes.seen[0].verdict, ExchangeVerdict::Answered) << verdictName(outcomes.seen[0].verdict);
    EXPECT_EQ(st.c().edMODBUSData.text(), "204.84");
    EXPECT_EQ(st.c().lblTxztMODBUS.caption(), "通讯成功!");
  }
}

// Modbus RTU: a silence of 3.5 characters ends a frame. The station allows
// 3.5 characters or 50 ms, whichever is longer (a USB converter's packets
// come up to 16 ms apart): an answer with a longer pause inside is no
// answer, whatever its CRC.
TEST(ModbusGap, ASilenceLongerThanTheLimitInsideAnAnswerEndsIt) {
  const Bytes value = withCrc("01 03 04 00 00 50 04");
  const struct {
    int baud;
    int pauseMs;
    ExchangeVerdict verdict;
  } cases[] = {
      {9600, 20, ExchangeVerdict::Answered},   {9600, 50, ExchangeVerdict::Answered},
      {9600, 60, ExchangeVerdict::Corrupt},    {9600, 1500, ExchangeVerdict::Corrupt},
      // At 300 baud 3.5 characters of 11 bits take 129 ms.
      {300, 100, ExchangeVerdict::Answered},   {300, 140, ExchangeVerdict::Corrupt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.baud) + " baud, pause " + std::to_string(k.pauseMs));
    ModbusStation st;
    st.port.setBaudRate(k.baud);
    st.f().DelayTimer1.setInterval(3000);
    Outcomes outcomes(st.f());
    st.port.answerNext(ScriptedReply(Bytes(value.begin(), value.begin() + 4), 100));
    st.port.arriveAt(100 + k.pauseMs, Bytes(value.begin() + 4, value.end()));
    st.f().click(st.c().btnReadMODBUS);
    ASSERT_EQ(outcomes.seen.size(), 1u);
    EXPECT_EQ(outcomes.seen[0].verdict, k.verdict) << verdictName(outcomes.seen[0].verdict);
  }
}
