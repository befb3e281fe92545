// The FRM01 page on the scripted port: what each button writes, what an
// answer shows, when an exchange fails, and the history line of an address
// change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/AutoCycle.h"
#include "platform/StationError.h"
#include "protocols/frm01/Frm01Decoder.h"
#include "protocols/frm01/Frm01Frame.h"
#include "tests/frm01/Frm01Station.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The folders and the file name carry the date of the station's clock, so this path holds only
// while the fixture keeps that clock.
const std::string kHistoryFile = "/station/HistoryDaily/2026/12/历史日志2026年12月20日_0.txt";

// BBH and the block twice.
Bytes answer(const std::string& block) {
  // A block of seven bytes gives the full answer of 15: one for BB and twice seven. The length is
  // not checked here, so callers must pass whole blocks.
  const Bytes b = hexBytes(block);
  Bytes out{0xBB};
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The default of 100 ms lets tests tell an answer from a time-out: an exchange that ended by the
// answer is over before 400 ms.
ScriptedReply replyAfter(Bytes bytes, int delayMs = 100) {
  ScriptedReply r;
  r.bytes = std::move(bytes);
  r.delayMs = delayMs;
  return r;
}

// Holds one station per test. Tests that run through a table build a station for each case
// instead, so that counters, dialogs and writes start fresh.
class Frm01Page : public ::testing::Test {
 protected:
  TFrmMain& f() { return st.f(); }
  Frm01Controls& c() { return st.page(); }
  std::vector<std::string> history() { return f().logMemo.lines(); }
  Frm01Station st;
};

}  // namespace

// A frame is a block sent twice: a code, an address and zeros. Set address carries the new address
// and ignores the meter's (EE 00 57), while change address carries the old one and then the new
// one (CC 12 34 00 57). The valve and alarm blocks have eight bytes instead of seven.
TEST_F(Frm01Page, EachButtonWritesItsFrameAndAsksWhereItChangesTheMeter) {
  struct Case {
    const char* name;
    const char* meter;
    const char* newAddress;
    // A function rather than a pointer, because the same button has to be found on two stations:
    // the one that agrees and the one that declines.
    Control* (*button)(Frm01Controls&);
    const char* frame;
    const char* question;  // "" for commands that only read
  };
  const Case cases[] = {
      {"read address", "1234", "0000", [](Frm01Controls& c) { return &c.btnKLMddz; },
       "AA 00 00 00 00 00 00 AA 00 00 00 00 00 00", ""},
      {"read data", "1234", "0000", [](Frm01Controls& c) { return &c.btnKLMdsj; },
       "DD 12 34 00 00 00 00 DD 12 34 00 00 00 00", ""},
      {"set address", "1234", "0057", [](Frm01Controls& c) { return &c.btnKLMsdz; },
       "EE 00 57 00 00 00 00 EE 00 57 00 00 00 00", "确定需要设置表地址吗？"},
      {"change address", "1234", "0057", [](Frm01Controls& c) { return &c.btnKLMgdz; },
       "CC 12 34 00 57 00 00 CC 12 34 00 57 00 00", "确定需要修改表地址吗？"},
      {"valve open", "0012", "0057", [](Frm01Controls& c) { return &c.btnKLMkf; },
       "AE 00 12 00 00 00 00 00 AE 00 12 00 00 00 00 00", "确定需要打开阀门吗？"},
      {"valve close", "0012", "0057", [](Frm01Controls& c) { return &c.btnKLMgf; },
       "EA 00 12 00 00 00 00 00 EA 00 12 00 00 00 00 00", "确定需要关闭阀门吗？"},
      {"set alarm", "0012", "0057", [](Frm01Controls& c) { return &c.btnKLMsbj; },
       "CD 00 12 00 00 00 00 00 CD 00 12 00 00 00 00 00", "确定需要设置报警吗？"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Frm01Station s;
    frm01Controls(s.f()).edtKLMbdz.setText(k.meter);
    s.page().edtKLMxdz.setText(k.newAddress);
    s.f().click(*k.button(s.page()));
    ASSERT_EQ(s.port.writes().size(), 1u);
    EXPECT_EQ(s.port.writes()[0], hexBytes(k.frame));
    EXPECT_EQ(s.f().state.SentFrame, hexBytes(k.frame));
    // Each byte is shown followed by a space, the last one too.
    EXPECT_EQ(s.f().edtS.text(), std::string(k.frame) + " ");
    EXPECT_EQ(frm01Controls(s.f()).lblKLMtxzt.caption(), "失败");  // nobody answered
    // Tests the first character, so the empty question stands for a command that must open no
    // dialog at all.
    if (*k.question) {
      ASSERT_EQ(s.dialogs.boxes.size(), 1u);
      EXPECT_EQ(s.dialogs.boxes[0].kind, "confirm");
      EXPECT_EQ(s.dialogs.boxes[0].title, "提示窗口");
      EXPECT_EQ(s.dialogs.boxes[0].text, k.question);

      // Cancel sends nothing.
      Frm01Station declined;
      // Set before the click, as the question is asked during it. Declining must also leave no
      // error box behind.
      declined.dialogs.answerOk = false;
      frm01Controls(declined.f()).edtKLMbdz.setText(k.meter);
      declined.f().click(*k.button(declined.page()));
      EXPECT_TRUE(declined.port.writes().empty());
      EXPECT_TRUE(declined.errorBoxes().empty());
    } else {
      EXPECT_TRUE(s.dialogs.boxes.empty());
    }
  }
}

// The box holds 1234, yet the frames sent on each tick carry address 0000. One second between
// ticks and 2.5 seconds of running give at least two reads, and each unanswered one must be
// counted once.
TEST_F(Frm01Page, AutomaticReadAsksAddressZeroOnEveryTick) {
  frm01Controls(f()).edtKLMbdz.setText("1234");
  f().setTime.setValue(1);
  f().cbxTest.setChecked(true);
  // The test calls the click handler itself after changing the check mark, both to start the cycle
  // and to stop it.
  cbxTestClick(f());
  st.loop.runFor(2500);
  f().cbxTest.setChecked(false);
  cbxTestClick(f());
  const Bytes tickRead = hexBytes("DD 00 00 00 00 00 00 DD 00 00 00 00 00 00");
  // Without this the loop below would pass on an empty list.
  ASSERT_GE(st.port.writes().size(), 2u);
  for (const Bytes& w : st.port.writes()) EXPECT_EQ(w, tickRead);
  // Failures count on this page.
  EXPECT_EQ(frm01Controls(f()).Frm01Counts.Total, static_cast<std::int32_t>(st.port.writes().size()));
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");

  // Automatic mode reads the box's address on another page's behalf: only
  // this page shown makes the read a broadcast.
  Frm01Station other;
  frm01Controls(other.f()).edtKLMbdz.setText("1234");
  // Only the check mark is set here and the handler is not called, so no cycle starts and the
  // single write comes from the button.
  other.f().cbxTest.setChecked(true);
  other.f().setActivePage(tabNamed(other.f(), "tsMode"));
  other.f().click(other.page().btnKLMdsj);
  ASSERT_EQ(other.port.writes().size(), 1u);
  EXPECT_EQ(other.port.writes()[0], hexBytes("DD 12 34 00 00 00 00 DD 12 34 00 00 00 00"));
}

// The last two bytes of the block, 05 67, become the reading 0567, and bytes two and three become
// the address.
TEST_F(Frm01Page, ReadDataAnswerShowsAddressReadingAndCounts) {
  const Bytes a = hexBytes("BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67");
  st.port.answerNext(replyAfter(a));
  frm01Controls(f()).edtKLMbdz.setText("1234");
  ASSERT_EQ(frm01Controls(f()).lblCountklm.caption(), "0/0");
  f().click(c().btnKLMdsj);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "读表数据成功");
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.color(), colors::Green);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.bg(), colors::SkyBlue);
  EXPECT_EQ(frm01Controls(f()).edtKLMbdz.text(), "1234");
  EXPECT_EQ(c().lblKLMds.caption(), "0567");
  // The total stands first and the answered exchanges second, so one good read gives 1/1 where a
  // failed one gives 1/0.
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/1");
  EXPECT_EQ(f().edtR.text(), "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67 ");
  EXPECT_TRUE(f().state.RecvBuf.empty());
  // The exchange ended with the answer, not with the time-out.
  EXPECT_LT(st.loop.nowMs(), 400);
}

// The button is the same in every case, so the text must follow the code in the answer and not the
// command sent.
TEST_F(Frm01Page, EachAnswerCodeShowsItsTextAndAddressOnlyReadDataCounts) {
  struct Case {
    const char* block;
    const char* text;
  };
  const Case cases[] = {
      {"AA 00 07 00 00 00 00", "读表地址成功"}, {"CC 00 57 12 34 00 00", "改表地址成功"},
      {"EE 00 57 00 00 00 00", "设表地址成功"}, {"AE 43 21 00 00 00 00", "阀门打开成功"},
      {"EA 43 21 00 00 00 00", "阀门关闭成功"}, {"CD 43 21 00 00 00 00", "设置报警成功"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.block);
    Frm01Station s;
    // A marker value: if one of these answers touched the reading, 9999 would be gone.
    s.page().lblKLMds.setCaption("9999");
    s.port.answerNext(replyAfter(answer(k.block)));
    s.f().click(s.page().btnKLMddz);
    EXPECT_TRUE(s.f().state.AnswerOk);
    EXPECT_EQ(frm01Controls(s.f()).lblKLMtxzt.caption(), k.text);
    // Cuts the address out of the block's text: in "AA 00 07 ..." positions 3 and 6 hold "00" and
    // "07", which gives 0007. For the CC answer this is 0057, the first of its two addresses.
    EXPECT_EQ(frm01Controls(s.f()).edtKLMbdz.text(), std::string(k.block).substr(3, 2) + std::string(k.block).substr(6, 2));
    EXPECT_EQ(s.page().lblKLMds.caption(), "9999");
    EXPECT_EQ(frm01Controls(s.f()).lblCountklm.caption(), "0/0");
    EXPECT_EQ(frm01Controls(s.f()).Frm01Counts.text(), "0/0");
  }
}

// The copies agree, so the answer is accepted and the wait ends, but no text belongs to code 5A.
// The label therefore keeps the progress text, and the address stays as it was.
TEST_F(Frm01Page, UnknownCodeEndsTheExchangeAsAnsweredAndChangesNothingElse) {
  st.port.answerNext(replyAfter(answer("5A 12 34 00 00 05 67")));
  f().click(c().btnKLMddz);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "进行中");
  EXPECT_EQ(frm01Controls(f()).edtKLMbdz.text(), "0000");
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "0/0");
  EXPECT_EQ(f().edtR.text(), "BB 5A 12 34 00 00 05 67 5A 12 34 00 00 05 67 ");
  EXPECT_LT(st.loop.nowMs(), 400);
}

TEST_F(Frm01Page, AnswerInPiecesIsAcceptedOnTheEventThatBringsItsFifteenthByte) {
  // Nothing is clicked in this test, so the state a sent command leaves behind is built by hand:
  // active protocol, request and running timer.
  f().state.ActiveProtocol = f().pageEntry<Frm01Controls>().protocol;
  const Bytes a = hexBytes("BB AA 00 07 00 00 00 00 AA 00 07 00 00 00 00");
  f().state.SentFrame = frm01ReadAddressRequest();
  f().DelayTimer1.setTimerEnabled(true);
  f().state.RecvBuf.assign(a.begin(), a.end() - 1);
  DecodeFrm01Answer(f());
  EXPECT_FALSE(f().state.AnswerOk);
  // The 14 bytes must stay in the buffer untouched; if the decoder dropped them, the last byte
  // would arrive alone and the answer would never be complete.
  EXPECT_EQ(f().state.RecvBuf, Bytes(a.begin(), a.end() - 1));
  EXPECT_EQ(frm01Controls(f()).edtKLMbdz.text(), "0000");

  f().state.RecvBuf.push_back(a.back());
  DecodeFrm01Answer(f());
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_FALSE(f().DelayTimer1.isEnabled());
  EXPECT_TRUE(f().state.RecvBuf.empty());
  EXPECT_EQ(frm01Controls(f()).edtKLMbdz.text(), "0007");
}

// Noise, echo and answer arrive in five pieces that need not match their borders. The shown text
// is searched rather than compared whole: noise and trailing bytes must appear in it, the echoed
// request must not.
TEST_F(Frm01Page, NoiseEchoAndTrailingBytesDoNotPreventAcceptanceAndShowInTheAnswerText) {
  ScriptedReply r = replyAfter(hexBytes("BB AA 00 07 00 00 00 00 AA 00 07 00 00 00 00 55 66"));
  r.echoFirst = true;
  r.noiseFirst = hexBytes("01 02");
  r.pieces = 5;
  st.port.answerNext(r);
  f().click(c().btnKLMddz);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).edtKLMbdz.text(), "0007");
  const std::string shown = f().edtR.text();
  EXPECT_NE(shown.find("BB AA 00 07 00 00 00 00 AA 00 07 00 00 00 00 55 66 "), std::string::npos) << shown;
  EXPECT_NE(shown.find("01 02 "), std::string::npos) << shown;
  // The echo is gone from the shown bytes.
  EXPECT_EQ(shown.find("AA 00 00 00 00 00 00 AA"), std::string::npos) << shown;
}

// Two copies that differ are a damaged answer: the time-out ends the
// exchange as corrupt. A BBH in noise, or a damaged answer in front, does
// not hide a good answer behind it.
TEST_F(Frm01Page, DifferingCopiesEndAsCorruptAndAGoodAnswerBehindABadBbhIsFound) {
  // The first two cases fail on a single differing byte, 67 against 68 and DD against DE. In the
  // last one the damaged answer takes 15 bytes and the good one starts right behind it.
  const struct {
    const char* bytes;
    ExchangeVerdict verdict;
  } cases[] = {
      {"BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 68", ExchangeVerdict::Corrupt},
      {"BB DD 12 34 00 00 05 67 DE 12 34 00 00 05 67 00 00", ExchangeVerdict::Corrupt},
      {"BB 01 BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", ExchangeVerdict::Answered},
      {"BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 68 BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67",
       ExchangeVerdict::Answered},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bytes);
    Frm01Station s;
    std::vector<ExchangeOutcome> outcomes;
    // Listens for the outcome because the window cannot tell a damaged answer from silence: both
    // end with the same failure text.
    s.f().outcomeListeners.push_back([&outcomes](const ExchangeOutcome& o) { outcomes.push_back(o); });
    s.port.answerNext(replyAfter(hexBytes(k.bytes)));
    frm01Controls(s.f()).edtKLMbdz.setText("1234");
    s.f().click(s.page().btnKLMdsj);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].verdict, k.verdict) << verdictName(outcomes[0].verdict);
    const bool answered = k.verdict == ExchangeVerdict::Answered;
    EXPECT_EQ(s.f().state.AnswerOk, answered);
    EXPECT_EQ(frm01Controls(s.f()).lblKLMtxzt.caption(), answered ? "读表数据成功" : "失败");
    EXPECT_EQ(frm01Controls(s.f()).lblCountklm.caption(), answered ? "1/1" : "1/0");
    EXPECT_EQ(s.page().lblKLMds.caption(), answered ? "0567" : "");
    // A damaged answer does not reach the answer box; its raw bytes are found only in the reported
    // outcome.
    if (!answered) {
      EXPECT_EQ(s.f().edtR.text(), "");
      EXPECT_EQ(outcomes[0].answer, hexBytes(k.bytes));
    }
  }
}

// Addresses are written in hex frames but stepped as decimal numbers: 0099 becomes 0100, not 009A.
// 9999 wraps to 0000, and a short "12" is filled up to four digits.
TEST_F(Frm01Page, StepButtonCountsTheNewAddressInDecimal) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"0099", "0100"}, {"9999", "0000"}, {"12", "0013"}}) {
    c().edtKLMxdz.setText(from);
    f().click(c().btnKLMadd);
    EXPECT_EQ(c().edtKLMxdz.text(), to);
  }
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_TRUE(st.dialogs.boxes.empty());

  // A is a hex digit but not a decimal one, so the step is refused with a message and the box
  // keeps its text.
  c().edtKLMxdz.setText("00A1");
  f().click(c().btnKLMadd);
  EXPECT_EQ(c().edtKLMxdz.text(), "00A1");
  ASSERT_EQ(st.errorBoxes().size(), 1u);
  EXPECT_EQ(st.errorBoxes()[0].text, "'00A1' is not a valid integer value");
}

// The message names G0 and not G057, because the address is converted two digits at a time and the
// first pair already fails. This happens before anything is written to the port.
TEST_F(Frm01Page, NewAddressThatIsNotHexSendsNothing) {
  c().edtKLMxdz.setText("G057");
  f().click(c().btnKLMsdz);
  EXPECT_TRUE(st.port.writes().empty());
  ASSERT_EQ(st.errorBoxes().size(), 1u);
  EXPECT_EQ(st.errorBoxes()[0].text, "'G0' is not a valid integer value");
  EXPECT_TRUE(history().empty());
}

// The address change and its history line: old address, new address, the
// reading shown.
class Frm01History : public Frm01Page {
 protected:
  // Sets the three values that the line must contain. They belong to the fixture's own station; a
  // second station in a test has to repeat them.
  void SetUp() override {
    frm01Controls(f()).edtKLMbdz.setText("1234");
    c().edtKLMxdz.setText("0057");
    c().lblKLMds.setCaption("0567");
  }
  // After the leading number and the time stamp come the old address, the new address and the
  // reading.
  const std::string line = "0001,2026-12-20 09:30:00,1234,0057,0567";
};

// The answer overwrites the address box with 0057, yet the line must still say 1234. The old
// address therefore has to be taken before the answer is decoded. The file gets the line with CR
// LF, the memo without.
TEST_F(Frm01History, SetAddressAcknowledgedByTheMeterWritesTheLine) {
  st.port.answerNext(replyAfter(answer("EE 00 57 00 00 00 00")));
  f().click(c().btnKLMsdz);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "设表地址成功");
  EXPECT_EQ(frm01Controls(f()).edtKLMbdz.text(), "0057");
  EXPECT_EQ(history(), std::vector<std::string>{line});
  // Checked first, since indexing a map with a missing key would add an empty entry.
  ASSERT_TRUE(st.files.files.count(kHistoryFile));
  EXPECT_EQ(st.files.files[kHistoryFile], line + "\r\n");
}

// Only the first address in this answer is filled in; the zeros behind it, where the old address
// could stand, do not keep the line from being written.
TEST_F(Frm01History, ChangeAddressAcknowledgedByTheMeterWritesTheLine) {
  st.port.answerNext(replyAfter(answer("CC 00 57 00 00 00 00")));
  f().click(c().btnKLMgdz);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "改表地址成功");
  EXPECT_EQ(history(), std::vector<std::string>{line});
}

// No reply is scripted, so the exchange runs into the time-out. Neither the memo nor the file may
// get a line.
TEST_F(Frm01History, TimeOutWritesNoLine) {
  f().click(c().btnKLMsdz);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(st.files.files.count(kHistoryFile));
}

// Acceptance alone is not enough: the answer's code has to match the command. DD after set address
// and EE after change address are both accepted, and neither writes a line.
TEST_F(Frm01History, AnotherAcceptedAnswerWritesNoLine) {
  // A valid answer, but a read-data one: no proof of the change.
  st.port.answerNext(replyAfter(answer("DD 12 34 00 00 05 67")));
  f().click(c().btnKLMsdz);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_TRUE(history().empty());
  // The same for the change command answered with another code.
  st.port.answerNext(replyAfter(answer("EE 00 57 00 00 00 00")));
  f().click(c().btnKLMgdz);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_TRUE(history().empty());
}

TEST_F(Frm01History, AnswerThatEqualsTheRequestOnALineWithoutEchoIsAccepted) {
  // BB followed by exactly the 14 request bytes: no echo to remove here.
  ScriptedReply r = replyAfter(hexBytes("BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"));
  // Three pieces, so the decoder also sees the answer half complete. Taking the 14 bytes behind BB
  // for an echo would leave only BB and the exchange would fail.
  r.pieces = 3;
  st.port.answerNext(r);
  f().click(c().btnKLMsdz);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "设表地址成功");
  EXPECT_EQ(f().edtR.text(), "BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00 ");
  EXPECT_EQ(history(), std::vector<std::string>{line});

  // The same answer behind the converter's echo.
  Frm01Station echoed;
  frm01Controls(echoed.f()).edtKLMbdz.setText("1234");
  echoed.page().edtKLMxdz.setText("0057");
  echoed.page().lblKLMds.setCaption("0567");
  ScriptedReply e = replyAfter(hexBytes("BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"));
  // The request's bytes now arrive twice, first as the echo and then inside the answer. Only the
  // first may be removed, so the answer box must show exactly the 15 bytes from BB on.
  e.echoFirst = true;
  echoed.port.answerNext(e);
  echoed.f().click(echoed.page().btnKLMsdz);
  EXPECT_EQ(frm01Controls(echoed.f()).lblKLMtxzt.caption(), "设表地址成功");
  EXPECT_EQ(echoed.f().edtR.text(), "BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00 ");
  EXPECT_EQ(echoed.f().logMemo.lines(), std::vector<std::string>{line});
}
