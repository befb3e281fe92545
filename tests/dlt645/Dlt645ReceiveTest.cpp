// The 645 decoder on the receive events: split answers, echoes, preamble,
// noise and corrupted answers before the answer, and what the page shows.
#include <gtest/gtest.h>

#include "engine/Exchange.h"
#include "engine/Transaction.h"
#include "platform/StationError.h"
#include "protocols/dlt645/Dlt645Decoder.h"
#include "protocols/dlt645/Dlt645Frame.h"
#include "tests/dlt645/Dlt645Station.h"
#include "protocols/dlt645/Dlt645Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Data bytes travel with 33H added and low byte first. 43 C3 less 33H is 10 90, the identifier
// 9010, and 69 84 7B 53 is 36 51 48 20, the reading 204851.36. With the page's starting choice the
// box shows the whole part, hence the 204851 expected below. The frame has 18 bytes and its sum
// byte is 19H.
const Bytes kRead9010 = meterFrame(0x81, "43 C3 69 84 7B 53");

// The read of btnDb for meter 000000000001 as the station sends it.
Bytes read9010Request() { return hexBytes("68 01 00 00 00 00 00 68 01 02 43 C3 DA 16"); }

class Receive645 : public Dlt645Station {
 protected:
  // One received-data event carrying bytes.
  void arrive(const Bytes& bytes) {
    // Appending keeps what an earlier call left behind, as in a real split answer. The decoder is
    // called directly, past the window's dispatch, so an exception raised while showing an answer
    // would reach the test itself.
    RunState& s = f().state;
    s.RecvBuf.insert(s.RecvBuf.end(), bytes.begin(), bytes.end());
    Decode645Answer(f());
  }
};

}  // namespace

TEST_F(Receive645, SplitAnswerIsAcceptedOnTheEventThatCompletesIt) {
  f().state.SentFrame = read9010Request();
  dlt645Controls(f()).lblTxzt.setCaption("进行中");
  // Nine bytes end right after the control byte 81, before the length byte, so the decoder cannot
  // yet tell how long the answer will be. The second part lacks just the closing 16.
  const Bytes first(kRead9010.begin(), kRead9010.begin() + 9);
  const Bytes second(kRead9010.begin() + 9, kRead9010.end() - 1);
  arrive(first);
  arrive(second);
  EXPECT_FALSE(f().state.AnswerOk);
  // An unfinished answer must stay in the buffer unchanged; dropping any of the 17 bytes would
  // make the last one useless.
  EXPECT_EQ(f().state.RecvBuf, first + second);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "进行中");
  arrive({kRead9010.back()});
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_TRUE(f().state.RecvBuf.empty());
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
  EXPECT_EQ(p().edtDs.text(), "204851");
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "1/1");
  EXPECT_EQ(f().state.LastMeterAddress, "000000000001");
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.color(), colors::Green);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.bg(), colors::SkyBlue);
}

// SentFrame holds the request without its preamble, while the echo brings FE FE FE with it. The
// answer has no preamble of its own, so the one expected in edtR can come from nowhere but the
// echo.
TEST_F(Receive645, EchoOfTheRequestIsRemovedAndItsPreambleShown) {
  f().state.SentFrame = read9010Request();
  // A two-wire converter gives back the whole request, preamble included.
  arrive(with645Preamble(read9010Request()) + kRead9010);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().edtR.text(), "FE FE FE " + hexText(kRead9010));
  // The flag is cleared with the answer, so it cannot carry over into the next exchange.
  EXPECT_FALSE(f().state.PreambleSeen);
  EXPECT_EQ(p().edtDs.text(), "204851");
}

TEST_F(Receive645, WholeRestOfTheBufferIsShownButNotDecoded) {
  arrive(kRead9010 + hexBytes("AA BB"));
  // hexText ends its text with a space, which is why the two parts join without a separator.
  EXPECT_EQ(f().edtR.text(), hexText(kRead9010) + "AA BB ");
  EXPECT_EQ(p().edtDs.text(), "204851");
}

TEST_F(Receive645, AnswerBehindABadCheckByteIsFoundOnTheEventThatCompletesIt) {
  Bytes bad = kRead9010;
  // The last byte but one is the sum: 19H becomes 59H. Length and closing 16 stay right, so the
  // sum alone gives the frame away.
  bad[bad.size() - 2] ^= 0x40;
  arrive(bad);
  arrive(Bytes(kRead9010.begin(), kRead9010.end() - 1));
  EXPECT_FALSE(f().state.AnswerOk);
  arrive({kRead9010.back()});
  EXPECT_TRUE(f().state.AnswerOk);
  // The text begins at the good frame; the rejected bytes before it are not shown.
  EXPECT_EQ(f().edtR.text(), hexText(kRead9010));
  EXPECT_EQ(p().edtDs.text(), "204851");
  EXPECT_TRUE(f().state.RecvBuf.empty());
}

TEST_F(Receive645, NothingWithoutA68IsAnAnswer) {
  // A line break reads as zero bytes, which pass the length and sum tests.
  arrive(Bytes(12, 0x00));
  arrive(Bytes(30, 0x00));
  EXPECT_FALSE(f().state.AnswerOk);
  // Read as a frame, zeros give length 0, so 12 bytes, and their sum 00 matches the sum byte. The
  // missing 68 is what rules them out, and the 12 + 30 bytes stay in the buffer.
  EXPECT_EQ(f().state.RecvBuf.size(), 42u);
}

// The same zeros as the answer to a real request: they must not end the exchange, which fails at
// the time-out and counts in the total but not as a success, 1/0.
TEST_F(Receive645, ZerosFromALineBreakAreNotAnAnswer) {
  answerNext(Bytes(12, 0x00));
  f().click(p().btnDb);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "失败");
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "1/0");
}

TEST_F(Receive645, AnswerBehindNoiseOrACorruptedAnswerEndsTheRead) {
  dlt645Controls(f()).edtDz.setText("000000000001");
  Bytes bad = kRead9010;
  bad[bad.size() - 2] ^= 0x40;
  ScriptedReply powerUp(kRead9010);
  // The 68 in the noise looks like the start of a frame, so the search has to go on past it to the
  // real one.
  powerUp.noiseFirst = hexBytes("68 00 11");
  struct Case {
    const char* what;
    std::vector<ScriptedReply> replies;
  };
  // In the second case the answers come at 30 ms and 230 ms, both inside the 500 ms time-out, so
  // the bad one must leave the exchange open for the good one.
  const std::vector<Case> cases{
      {"converter power-up noise holding 68H", {powerUp}},
      {"answer 200 ms after one with a bad check byte", {ScriptedReply(bad, 30), ScriptedReply(kRead9010, 230)}},
  };
  int reads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.port.responder = [&c](const Bytes&) { return c.replies; };
    // Emptied so that the reading of the previous case cannot pass for this one's.
    p().edtDs.setText("");
    f().click(p().btnDb);
    ++reads;
    EXPECT_TRUE(f().state.AnswerOk);
    EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
    EXPECT_EQ(p().edtDs.text(), "204851");
    EXPECT_EQ(f().edtR.text(), hexText(kRead9010));
    EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), std::to_string(reads) + "/" + std::to_string(reads));
  }
}

TEST_F(Receive645, EchoedExchangeThroughThePort) {
  dlt645Controls(f()).edtDz.setText("000000000001");
  // The answer comes after 30 ms in 4 pieces, behind the echo of the written bytes, so removing
  // the echo and joining the pieces are tested together.
  ScriptedReply r(kRead9010, 30, 4);
  r.echoFirst = true;
  st.port.answerNext(r);
  f().click(p().btnDb);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().edtR.text(), "FE FE FE " + hexText(kRead9010));
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
}

TEST_F(Receive645, NonDecimalReadingIsShownAndTheBufferEmptied) {
  // Less 33H the reading is 00 0A 48 20, low byte first, so the digits are 20480A.00. The 0A is no
  // decimal byte; it must show as it is instead of raising a conversion error.
  arrive(meterFrame(0x81, "43 C3 33 3D 7B 53"));
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(p().edtDs.text(), "20480A");
  EXPECT_TRUE(f().state.RecvBuf.empty());
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

TEST_F(Receive645, NodeAnswerGoesToTheNodeBox) {
  f().state.NodeCommandActive = true;
  // The address is on the wire low byte first, so 09 00 00 10 00 00 reads 000010000009.
  // NodeCommandActive sends it to the node's box and leaves the meter's address box alone.
  arrive(meterFrame(0x84, "", {0x09, 0x00, 0x00, 0x10, 0x00, 0x00}));
  EXPECT_EQ(p().edJAddress645.text(), "000010000009");
  EXPECT_EQ(dlt645Controls(f()).edtDz.text(), "000000000000");
}

TEST_F(Receive645, RefusalTurnsTheStatusRedAndKeepsAnUnknownErrorsText) {
  dlt645Controls(f()).lblTxzt.setCaption("进行中");
  // The error byte 37 less 33H is 04, which has the text 密码错.
  arrive(meterFrame(0xC4, "37"));
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "密码错");
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.color(), colors::Black);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.bg(), colors::Red);
  // 3F less 33H is 0C, an error with no text here, so the caption of the refusal before it stays.
  arrive(meterFrame(0xC4, "3F"));
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "密码错");
  // A refusal is an answer, not a read: nothing is counted.
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "0/0");
}

TEST_F(Receive645, ARefusedReadCountsInTotalOnlyAndOtherRefusalsKeepTheirTexts) {
  struct Case {
    Control& button;
    Bytes answer;
    const char* status;
    std::int32_t total;  // Dlt645Counts after the exchange; Ok stays 0
  };
  // The cases share one station and the totals add up, so their order matters: two refused reads
  // bring the total to 2, and the two address commands leave it there.
  const std::vector<Case> cases{
      {p().btnDb, meterFrame(0xC1, "35"), "读表失败", 1},
      {p().btnDb, meterFrame(0xC4, "37"), "密码错", 2},
      // Refusals of the commands the page does not count; one without a
      // text of its own still ends the exchange as a failure.
      {p().btnDdz, meterFrame(0xC1, "35"), "操作失败", 2},
      {p().btnXdz, meterFrame(0xC4, "37"), "密码错", 2},
  };
  dlt645Controls(f()).edtDz.setText("000000000001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button.name() + " " + hexText(c.answer));
    answerNext(c.answer);
    f().click(c.button);
    // A refusal still counts as an answer and ends the wait; AnswerRefused is what tells it from a
    // success.
    EXPECT_TRUE(f().state.AnswerOk);
    EXPECT_TRUE(f().state.AnswerRefused);
    EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), c.status);
    EXPECT_EQ(dlt645Controls(f()).lblTxzt.color(), colors::Black);
    EXPECT_EQ(dlt645Controls(f()).lblTxzt.bg(), colors::Red);
    EXPECT_EQ(dlt645Controls(f()).Dlt645Counts.Total, c.total);
    EXPECT_EQ(dlt645Controls(f()).Dlt645Counts.Ok, 0);
    EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), dlt645Controls(f()).Dlt645Counts.text());
  }
}

TEST_F(Receive645, PasswordAnswerReplacesThePasswordBox) {
  // Less 33H the data is 11 22 33 44, shown in the order of arrival and not reversed as addresses
  // and readings are.
  arrive(meterFrame(0x8F, "44 55 66 77"));
  EXPECT_EQ(p().edtOm.text(), "11223344");
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "出厂密码设置成功");
}

TEST_F(Receive645, ValveAndReadingRowsOnOneFrame) {
  // Less 33H the data is 03 05 00 04 01 00 00 00. The last four bytes, low byte first, are
  // 00000001, the reading 0.01. One frame fills both the valve label and the reading box, yet
  // counts as one read.
  arrive(meterFrame(0x91, "36 38 33 37 34 33 33 33"));
  EXPECT_EQ(p().lblFzt.caption(), "01");
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
  EXPECT_EQ(p().edtDs.text(), "0.01");
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "1/1");
}

TEST_F(Receive645, AnswerWhoseShowingFailsIsUsedUpAndShownOnce) {
  // The rate answer switches the port through rgpBaud's click; a port that
  // refuses the rate raises inside the received-data event.
  f().state.SentFrame = hexBytes("68 01 00 00 00 00 00 68 0C 01 54 32 16");
  f().rgpBaud.onClick = [](Control*) { throw PortError("rate refused by the port"); };
  openExchange(f(), f().state.SentFrame);
  f().state.RecvBuf = meterFrame(0x8C, "54");
  // As the port's received-data event runs: through the window's dispatch.
  auto event = [this] { f().dispatch([this] { KorvRS232RxChar(f(), 0); }); };
  event();
  EXPECT_TRUE(f().state.AnswerOk);
  // The buffer must be emptied although showing the answer failed; otherwise the second event
  // would decode it again and raise a second box.
  EXPECT_TRUE(f().state.RecvBuf.empty());
  ASSERT_EQ(defaultErrorBoxes().size(), 1u);
  // The next event finds nothing left to show again.
  event();
  EXPECT_EQ(defaultErrorBoxes().size(), 1u);
}
