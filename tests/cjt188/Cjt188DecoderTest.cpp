// 188 answers: the locator's exact-length rule and its search past noise on
// raw bytes, then the
// decoder on the station, fed through the port as a meter sends them.
#include <gtest/gtest.h>

#include "protocols/cjt188/Cjt188Decoder.h"
#include "protocols/dlt645/Dlt645Frame.h"
#include "tests/cjt188/Cjt188Station.h"
#include "tests/support/GoldenFrames.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/cjt188/Cjt188Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks which bytes in a receive buffer pass as a 188 answer, and what an accepted answer then
// changes on the page. The locator tests work on plain buffers. The station tests usually queue a
// scripted reply at the port and only then send a request or click a button, because the exchange
// runs inside that call. The frames declared here serve both groups.
const Bytes kReadRequest = hexBytes("68 10 02 00 00 05 08 00 00 01 03 90 1F 00");
// The frame length is L + 13: eleven bytes up to and including L, then the data, the sum and 16H.
// L = 03H gives 16 bytes here; the read answer below has L = 09H and 22 bytes.
const Bytes kAck = meter188Answer(0x10, kMeter2, 0x95, hexBytes("A0 18 00"));
const Bytes kReadL09 = meter188Answer(0x10, kMeter2, 0x81, hexBytes("90 1F 00 45 23 01 00 00 00"));

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Cjt188Locator, ExactLengthWithTheRightSumFromTheFirstFitting68) {
  const Bytes noise = hexBytes("00 FF 16");
  Bytes noisy = noise;
  noisy.insert(noisy.end(), kAck.begin(), kAck.end());
  Bytes badSum = kAck;
  badSum[badSum.size() - 2] ^= 0x01;
  Bytes trailing = kAck;
  trailing.push_back(0x16);
  // A byte behind a frame that does not end with 16H: no whole frame.
  Bytes trailingBehindOtherEnd = kAck;
  trailingBehindOtherEnd.back() = 0x00;
  trailingBehindOtherEnd.push_back(0x16);
  Bytes longClaim = kAck;
  longClaim[10] = 0x04;
  // Sixteen bytes whose byte 10 and sum fit a frame, but no 68H anywhere.
  Bytes no68(16, 0x00);
  no68[10] = 0x03;
  no68[14] = 0x03;
  // L = 00H: thirteen bytes would be a frame, but an answer has sixteen at least.
  const Bytes tooShort = meter188Answer(0x10, kMeter2, 0x81, {});
  // The candidate at a 68H in the noise fails its length: the search goes
  // on at the next 68H.
  const Bytes noise68 = hexBytes("68 00") + kAck;
  const Bytes powerUp = hexBytes("68 00 11") + kReadL09;
  const Bytes behindBadSum = badSum + kReadL09;
  const Bytes behindBadSumNotAllIn = badSum + Bytes(kReadL09.begin(), kReadL09.end() - 1);
  Bytes otherEnd = kAck;
  otherEnd.back() = 0x00;
  const Bytes behindBadSumOtherEnd = badSum + otherEnd;

  struct Case {
    const char* what;
    const Bytes& bytes;
    AnswerMatch expected;
  };
  // Still waiting, but a frame with all its bytes failed its checks.
  const AnswerMatch rejected = AnswerMatch::needMore().rejecting();
  for (const Case& c : {
           Case{"frame", kAck, AnswerMatch::accepted(0, 16)},
           Case{"noise first", noisy, AnswerMatch::accepted(3, 16)},
           Case{"long layout", kReadL09, AnswerMatch::accepted(0, 22)},
           Case{"checksum off by one", badSum, rejected},
           // A stray byte behind a whole frame (its sum and its 16H) is left out.
           Case{"byte after the end", trailing, AnswerMatch::accepted(0, 16)},
           Case{"byte after an end that is not 16H", trailingBehindOtherEnd, rejected},
           Case{"L claims more", longClaim, AnswerMatch::needMore()},
           Case{"no 68H", no68, AnswerMatch::needMore()},
           Case{"L below 3", tooShort, AnswerMatch::needMore()},
           Case{"68H in the noise", noise68, AnswerMatch::accepted(2, 16)},
           Case{"converter power-up noise", powerUp, AnswerMatch::accepted(3, 22)},
           Case{"answer behind a bad checksum", behindBadSum, AnswerMatch::accepted(16, 22)},
           Case{"answer behind a bad checksum, not all in", behindBadSumNotAllIn, rejected},
           // Behind noise the frame must also end in 16H.
           Case{"behind noise, end byte not 16H", behindBadSumOtherEnd, rejected},
           Case{"empty", Bytes{}, AnswerMatch::needMore()},
       }) {
    EXPECT_EQ(locate188Answer(c.bytes), c.expected) << c.what;
  }
}

// With n from 0 to 21 the 22-byte frame never has all its bytes, so no prefix may report a
// rejection, only a wait.
TEST(Cjt188Locator, EveryProperPrefixWaits) {
  for (std::size_t n = 0; n < kReadL09.size(); ++n) {
    EXPECT_EQ(locate188Answer(kReadL09.data(), n), AnswerMatch::needMore()) << n;
  }
}

// Flow bytes come lowest pair first: 45 23 01 00 is turned to 00 01 23 45, with the point before
// the last pair. Nibbles above 9 appear as hex digits and do not stop the text. The address is
// bytes 2 to 8 of the frame, read backwards.
TEST(Cjt188Fields, FlowAndAddressTexts) {
  const std::uint8_t flow[] = {0x45, 0x23, 0x01, 0x00};
  EXPECT_EQ(cjt188FlowText(flow), "000123.45");
  const std::uint8_t odd[] = {0x0F, 0xA0, 0x00, 0x99};
  EXPECT_EQ(cjt188FlowText(odd), "9900A0.0F");
  EXPECT_EQ(cjt188AnswerAddress(kAck.data()), "00000805000002");
}

// Each golden answer arrives for a read request on a fresh station.
TEST(Cjt188GoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  GoldenHook<Cjt188Station> hook;
  hook.run = [](Cjt188Station& st, const GoldenFrame& frame) {
    st.port.answerNext(after(frame.bytes));
    Send645Frame(st.f(), kReadRequest);
  };
  runGoldenFrames("cjt188", hook);
}

TEST(Cjt188Answers, AnEmptyBufferOrOneWithoutA68ChangesNothing) {
  Cjt188Station st;
  for (const Bytes& received : {Bytes{}, hexBytes("FE FE FE 16 00"), hexBytes("FE FE FE 68")}) {
    // The bytes go straight into the state, past the port, and the decoder is called by hand.
    // PreambleSeen is reset because the three rounds share one station.
    st.f().state.RecvBuf = received;
    st.f().state.PreambleSeen = false;
    Decode188Answer(st.f());
    EXPECT_EQ(st.f().state.RecvBuf, received);
    EXPECT_FALSE(st.f().state.AnswerOk);
    // Only the four-byte buffer, FE FE FE 68, holds a 68H, so its size is enough to pick the case
    // that must set the flag.
    EXPECT_EQ(st.f().state.PreambleSeen, received.size() == 4) << hexText(received);
  }
}

TEST(Cjt188Answers, SplitAnswerIsAcceptedOnThePieceThatCompletesIt) {
  Cjt188Station st;
  int events = 0;
  bool acceptedBeforeLast = false;
  // Wraps the decoder to count its calls, one for each piece received. The count tells an early
  // acceptance on pieces one to three from the right one on the fourth.
  setDecoder(st.f(), st.f().pageEntry<Cjt188Controls>().protocol, [&](TFrmMain& f) {
    ++events;
    Decode188Answer(f);
    if (events < 4 && f.state.AnswerOk) acceptedBeforeLast = true;
  });
  st.port.answerNext(after(kReadL09, 100, 4));
  Send645Frame(st.f(), kReadRequest);
  EXPECT_EQ(events, 4);
  EXPECT_FALSE(acceptedBeforeLast);
  EXPECT_TRUE(st.f().state.AnswerOk);
  EXPECT_EQ(st.c().lblDs188.caption(), "000123.45");
  EXPECT_TRUE(st.f().state.RecvBuf.empty());
}

TEST(Cjt188Answers, AnswerBehindNoiseOrACorruptedAnswerEndsTheRead) {
  Bytes bad = kReadL09;
  bad[bad.size() - 2] ^= 0x01;
  ScriptedReply powerUp = after(kReadL09);
  powerUp.noiseFirst = hexBytes("68 00 11");
  struct Case {
    const char* what;
    std::vector<ScriptedReply> replies;
  };
  for (const Case& c : {
           Case{"converter power-up noise holding 68H", {powerUp}},
           Case{"answer 200 ms after one with a bad checksum", {after(bad, 30), after(kReadL09, 230)}},
       }) {
    SCOPED_TRACE(c.what);
    Cjt188Station st;
    // A responder hands over the whole list for one request. The damaged frame at 30 ms and the
    // good one at 230 ms must both fall within a single read.
    st.port.responder = [&c](const Bytes&) { return c.replies; };
    st.f().click(st.c().btnDs188);
    EXPECT_TRUE(st.f().state.AnswerOk);
    EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), "读表数据成功");
    EXPECT_EQ(st.c().lblDs188.caption(), "000123.45");
    // The box shows the accepted frame alone, without the noise or the corrupted frame before it.
    EXPECT_EQ(st.f().edtR.text(), hexText(kReadL09));
    EXPECT_EQ(cjt188Controls(st.f()).lblCount188.caption(), "1/1");
  }
}

TEST(Cjt188Answers, EchoedRequestIsRemovedAndItsPreambleShown) {
  Cjt188Station st;
  ScriptedReply r = after(kAck);
  r.echoFirst = true;
  st.port.answerNext(r);
  Send645Frame(st.f(), kReadRequest);
  EXPECT_TRUE(st.f().state.AnswerOk);
  // The request was a read, but the answer carries control 95H: the status text follows what was
  // received, not what was sent.
  EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), "设置地址成功");
  EXPECT_EQ(st.f().edtR.text().rfind("FE FE FE 68 10 02 ", 0), 0u) << st.f().edtR.text();
}

TEST(Cjt188Answers, AReadAddressAnswerChoosesTheMeterTypeOfTheNextRequest) {
  Cjt188Station st;
  int clicks = 0;
  st.c().rgpMType.onClick = [&](Control*) { ++clicks; };
  st.port.answerNext(after(meter188Answer(0x30, kMeter2, 0x83, hexBytes("81 0A 00"))));
  st.f().click(st.c().btnDD188);
  EXPECT_EQ(st.c().rgpMType.itemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  st.f().click(st.c().btnDs188);
  ASSERT_EQ(st.requests().size(), 2u);
  EXPECT_EQ(st.requests()[1], hexBytes("68 30 02 00 00 05 08 00 00 01 03 90 1F 00"));

  // A type the group has no item for leaves the selection and its label.
  st.port.answerNext(after(meter188Answer(0x20, kMeter2, 0x83, hexBytes("81 0A 00"))));
  st.f().click(st.c().btnDD188);
  EXPECT_EQ(st.c().rgpMType.itemIndex(), 1);
  EXPECT_EQ(st.c().lblMType188.caption(), "气表");
  EXPECT_EQ(clicks, 1);
}

TEST(Cjt188Answers, ExtendedPanelFollowsTheBoxExceptForTheLongLayout) {
  Cjt188Station st;
  Cjt188Controls& c = st.c();
  EXPECT_FALSE(c.pnl188ExtendData.visible());
  c.ckShowExtend188Data.setChecked(true);
  st.f().click(c.ckShowExtend188Data);
  EXPECT_TRUE(c.pnl188ExtendData.visible());
  c.ckShowExtend188Data.setChecked(false);
  st.f().click(c.ckShowExtend188Data);
  EXPECT_FALSE(c.pnl188ExtendData.visible());

  // Shown by hand while the box is unchecked: the 09H answer must hide the panel again, and the
  // 16H answer further down must show it although the box is still unchecked.
  c.pnl188ExtendData.setVisible(true);
  st.port.answerNext(after(kReadL09));
  Send645Frame(st.f(), kReadRequest);
  EXPECT_FALSE(c.pnl188ExtendData.visible());

  st.port.answerNext(after(meter188Answer(
      0x10, kMeter2, 0x81, hexBytes("90 1F 00 45 23 01 00 2C 00 00 01 00 2C 12 08 13 27 12 18 20 00 00"))));
  Send645Frame(st.f(), kReadRequest);
  EXPECT_TRUE(c.pnl188ExtendData.visible());
  // The seven clock bytes start at data byte 13, seconds first: 12 08 13 27 12 18 20 read
  // backwards gives this text.
  EXPECT_EQ(c.lblDateTime188.caption(), "20181227130812");
}

TEST(Cjt188Answers, ShortLayoutsClearTheClockAndSettlementFlow) {
  for (const char* afterL : {"90 1F 00 45 23 01 00 00 00", "90 1F 00 45 23 01 00 2C 00 00"}) {
    Cjt188Station st;
    // These texts play the part of an earlier long answer. Left standing, the old clock and
    // settlement flow would look like part of the new reading.
    st.c().lblDateTime188.setCaption("2018-06-27 13:08:12");
    st.c().lblDs188Dong.setCaption("000001.00");
    st.c().lblMotorState188.setCaption("开");
    st.port.answerNext(after(meter188Answer(0x10, kMeter2, 0x81, hexBytes(afterL))));
    Send645Frame(st.f(), kReadRequest);
    EXPECT_EQ(st.c().lblDateTime188.caption(), "") << afterL;
    EXPECT_EQ(st.c().lblDs188Dong.caption(), "") << afterL;
    EXPECT_EQ(st.c().lblMotorState188.caption(), "开") << afterL;
  }
}

TEST(Cjt188Answers, ReadDataThatStopsBeforeTheFlowKeepsTheReading) {
  // L = 06H ends one byte short of the flow's last byte; L = 07H reaches it.
  Cjt188Station st;
  st.c().lblDs188.setCaption("000001.00");
  st.c().edtDs188.setText("100");
  st.port.answerNext(after(meter188Answer(0x10, kMeter2, 0x81, hexBytes("90 1F 00 45 23 01"))));
  Send645Frame(st.f(), kReadRequest);
  // The frame itself passes its checks, so the read ends as a success and is counted, even though
  // no flow can be taken from it.
  EXPECT_TRUE(st.f().state.AnswerOk);
  EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), "读表数据成功");
  EXPECT_EQ(st.c().lblDs188.caption(), "000001.00");
  EXPECT_EQ(st.c().edtDs188.text(), "100");
  EXPECT_EQ(cjt188Controls(st.f()).lblCount188.caption(), "1/1");

  st.port.answerNext(after(meter188Answer(0x10, kMeter2, 0x81, hexBytes("90 1F 00 45 23 01 00"))));
  Send645Frame(st.f(), kReadRequest);
  EXPECT_EQ(st.c().lblDs188.caption(), "000123.45");
  EXPECT_EQ(st.c().lblS0.caption(), "");
}

TEST(Cjt188Answers, CopyrightAnswerGoesToTheInternalMemo) {
  Cjt188Station st;
  const Bytes answer = meter188Answer(0x20, kMeter2, 0x82, hexBytes("81 06 00 41 42"));
  st.port.answerNext(after(answer));
  Send645Frame(st.f(), kReadRequest);
  // The memo gets the complete frame as hex text in one line, sum and end byte included.
  EXPECT_EQ(internalControls(st.f()).Memo2.lines(), std::vector<std::string>{hexText(answer)});
}

TEST(Cjt188Answers, ReadDataSetsTheLastMeterAddressOtherAnswersDoNot) {
  Cjt188Station st;
  st.port.answerNext(after(meter188Answer(0x10, hexBytes("09 00 00 05 08 00 00"), 0x95, hexBytes("A0 18 00"))));
  Send645Frame(st.f(), kReadRequest);
  EXPECT_EQ(cjt188Controls(st.f()).edtDz188.text(), "00000805000009");
  // A set-address answer fills the address box but does not count as a meter read, so the initial
  // FFFFFFFF stays until an 81H answer arrives.
  EXPECT_EQ(st.f().state.LastMeterAddress, "FFFFFFFF");
  st.port.answerNext(after(kReadL09));
  Send645Frame(st.f(), kReadRequest);
  EXPECT_EQ(st.f().state.LastMeterAddress, "00000805000002");
}

TEST(Cjt188Answers, ARefusalEndsTheExchangeAsAFailure) {
  struct Case {
    const char* button;
    std::uint8_t control;
    const char* afterLength;
    const char* status;
    const char* count;  // a refused read counts in Total only
  };
  // A refusal is the normal answer control with bit 40H set: 81H becomes C1H, 95H becomes D5H, A5H
  // becomes E5H and 84H becomes C4H. FFH has that bit as well.
  for (const Case& c : {
           Case{"btnDs188", 0xC1, "90 1F 00", "读表数据失败", "1/0"},
           Case{"btnDs188", 0xFF, "90 1F 00", "读表数据失败", "1/0"},
           Case{"btnXd188", 0xD5, "A0 18 00", "设置地址失败", "0/0"},
           Case{"btnFk188", 0xE5, "A0 17 00", "阀门操作失败", "0/0"},
           Case{"btnFk188JD", 0xC4, "A0 17 01", "命令操作失败", "0/0"},
       }) {
    SCOPED_TRACE(c.button);
    Cjt188Station st;
    st.f().rgpFa.setItemIndex(1);  // a meter with a valve: the valve buttons are usable
    st.f().click(st.f().rgpFa);
    st.port.answerNext(after(meter188Answer(0x10, kMeter2, c.control, hexBytes(c.afterLength))));
    st.f().click(*st.f().find(c.button));
    // Both flags are set: a refusal is a complete answer and ends the wait, and AnswerRefused is
    // what turns the result into a failure.
    EXPECT_TRUE(st.f().state.AnswerOk);
    EXPECT_TRUE(st.f().state.AnswerRefused);
    EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), c.status);
    EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.color(), colors::Black);
    EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.bg(), colors::Red);
    EXPECT_EQ(cjt188Controls(st.f()).lblCount188.caption(), c.count);
  }
}

TEST(Cjt188Answers, OneAnswerAndOneTimeOutCountTwoOverOne) {
  Cjt188Station st;
  st.port.answerNext(after(kReadL09));
  st.f().click(st.c().btnDs188);
  // Nothing is queued for this second read, so it times out: the total rises to 2, the successes
  // stay at 1, and the status is the bare 失败, not the text of a refused read.
  st.f().click(st.c().btnDs188);
  EXPECT_EQ(cjt188Controls(st.f()).lblCount188.caption(), "2/1");
  EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), "失败");
}

}  // namespace
