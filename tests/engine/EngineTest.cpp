// The transaction engine on virtual time, driven through the FRM01 routine,
// which writes its frames unchanged, with a small decoder installed for the
// page: it accepts AA <len> <len bytes> 55 at the start of its work copy.
#include <gtest/gtest.h>

#include "protocols/frm01/Frm01Frame.h"
#include "engine/DecoderContract.h"
#include "engine/Transaction.h"
#include "tests/support/StationFixture.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const Bytes kRequest{0x10, 0x20, 0x30, 0x40};
const Bytes kAnswer{0xAA, 0x02, 0x01, 0x02, 0x55};

void acceptFramedAnswer(TFrmMain& f) {
  Bytes work = decoderWorkCopy(f.state);
  if (work.size() < 2 || work[0] != 0xAA) return;
  const std::size_t n = work[1] + 3u;
  if (work.size() < n) return;
  acceptAnswer(f, Bytes(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(n)), false);
  showSuccess(frm01Controls(f).lblKLMtxzt, "读表成功");
  frm01Controls(f).Frm01Counts.countAnswered();
  frm01Controls(f).lblCountklm.setCaption(frm01Controls(f).Frm01Counts.text());
  f.state.RecvBuf.clear();
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st.show();
    setDecoder(st.f(), st.f().pageEntry<Frm01Controls>().protocol, acceptFramedAnswer);
    choosePage(st.f(), "tsKLM");
    ASSERT_EQ(st.f().state.ActiveProtocol, st.f().pageEntry<Frm01Controls>().protocol);
    st.f().DelayTimer1.setInterval(1000);
    // Both port policies off unless a test says otherwise.
    st.f().ckOpenCloseCommportWhenRead.setChecked(false);
    st.f().ckOpenCommportOnlyWhenTelecomm.setChecked(false);
    ASSERT_TRUE(st.port.connected());
  }
  TFrmMain& f() { return st.f(); }
  Station st;
};

}  // namespace

TEST_F(EngineTest, AnswerSplitOverEventsIsAcceptedOnTheEventThatCompletesIt) {
  st.port.answerNext({kAnswer, 100, 5, 10});  // one byte every 10 ms from t+100
  std::vector<std::size_t> bufferSeen;
  for (long long t : {105, 125, 135}) st.loop.schedule(t, [&] { bufferSeen.push_back(f().state.RecvBuf.size()); });

  SendFrm01Frame(f(), kRequest);

  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(bufferSeen, (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_EQ(st.loop.nowMs(), 140);  // returned with the fifth byte
  EXPECT_EQ(f().edtS.text(), "10 20 30 40 ");
  EXPECT_EQ(f().edtR.text(), "AA 02 01 02 55 ");
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "读表成功");
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/1");
  EXPECT_TRUE(f().state.RecvBuf.empty());
}

TEST_F(EngineTest, EchoOfTheRequestIsRemovedBeforeDecoding) {
  ScriptedReply reply{kAnswer, 80, 3};
  reply.echoFirst = true;
  st.port.answerNext(reply);
  // Left by an earlier exchange of another page: not this answer's preamble.
  f().state.PreambleSeen = true;
  SendFrm01Frame(f(), kRequest);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().state.SentFrame, kRequest);
  EXPECT_EQ(f().edtR.text(), "AA 02 01 02 55 ");
  EXPECT_FALSE(f().state.PreambleSeen);
}

TEST_F(EngineTest, ClosedPortWritesNothingWaitsTheWholeTimeoutAndFails) {
  f().KorvRS232.setConnected(false);
  SendFrm01Frame(f(), kRequest);
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_EQ(st.loop.nowMs(), 50 + 1000);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.bg(), colors::Red);
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/0");
}

TEST_F(EngineTest, AnswerWithinTheSettleTimeEndsTheExchangeWithoutAFailure) {
  st.port.answerNext({kAnswer, 20});  // a fast meter answers before the 50 ms settle wait ends
  SendFrm01Frame(f(), kRequest);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 50);
  EXPECT_FALSE(f().DelayTimer1.isEnabled());
  st.loop.runFor(3000);  // no late time-out turns the success into a failure
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "读表成功");
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/1");
}

TEST_F(EngineTest, AnswerAcceptedBeforeTheWriteOfTheInternalRoutineDoesNotEndItsWait) {
  // The internal routine settles before it writes: a late answer to the
  // previous request that lands then must not stand for this request's own.
  RoutineOptions settleFirst;
  settleFirst.statusLabels = {&frm01Controls(f()).lblKLMtxzt};
  settleFirst.settleBeforeStatus = true;
  const Bytes late{0xAA, 0x01, 0x77, 0x55};
  st.port.arriveAt(20, late);
  st.port.answerNext({kAnswer, 100});
  runTransaction(f(), settleFirst, kRequest, kRequest);
  EXPECT_EQ(st.port.writes(), std::vector<Bytes>{kRequest});
  EXPECT_EQ(st.loop.nowMs(), 50 + 100);  // ended by the answer to its own write
  EXPECT_EQ(f().edtR.text(), "AA 02 01 02 55 ");
  // The late answer belongs to no request: only this one is counted.
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/1");
}

TEST_F(EngineTest, LateAnswerBeforeTheInternalWriteIsNotThisRequestsOutcome) {
  RoutineOptions settleFirst;
  settleFirst.statusLabels = {&frm01Controls(f()).lblKLMtxzt};
  settleFirst.settleBeforeStatus = true;
  f().ckLogErrorMeterRead.setChecked(true);
  st.port.arriveAt(20, {0xAA, 0x01, 0x77, 0x55});  // the previous request's answer
  st.port.arriveAt(40, {0xAA, 0x02});              // and the start of another late one
  st.port.answerNext({kAnswer, 100, 1});
  runTransaction(f(), settleFirst, kRequest, kRequest);
  // Bytes of before the write do not spoil this request's own answer.
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().edtR.text(), "AA 02 01 02 55 ");

  // With no answer of its own the request fails and says so.
  st.port.arriveAt(st.loop.nowMs() + 20, {0xAA, 0x01, 0x77, 0x55});
  runTransaction(f(), settleFirst, kRequest, kRequest);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");
  ASSERT_FALSE(f().Memo3.lines().empty());
  EXPECT_NE(f().Memo3.lines().back().find(" 读表失败"), std::string::npos);
}

TEST_F(EngineTest, UncheckingOnlyWhenCommunicatingDuringTheWaitLeavesThePortOpen) {
  f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  f().KorvRS232.setConnected(false);
  st.loop.schedule(300, [&] {
    f().ckOpenCommportOnlyWhenTelecomm.setChecked(false);
    f().click(f().ckOpenCommportOnlyWhenTelecomm);  // opens the port for good
  });
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.loop.nowMs(), 1050);
  EXPECT_TRUE(st.port.connected());
  // The next exchange finds the port open and writes.
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.port.writes().size(), 2u);
}

TEST_F(EngineTest, OnlyWhenCommunicatingOpensJustBeforeTheWriteAndClosesAfterTheWait) {
  f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  f().KorvRS232.setConnected(false);
  st.port.log.clear();
  st.port.answerNext({kAnswer, 100});
  SendFrm01Frame(f(), kRequest);
  ASSERT_EQ(st.port.log.size(), 3u);
  EXPECT_EQ(st.port.log[0].what, "open");
  EXPECT_EQ(st.port.log[1].what, "write");
  EXPECT_EQ(st.port.log[0].at, st.port.log[1].at);
  EXPECT_EQ(st.port.log[2].what, "close");
  EXPECT_EQ(st.port.log[2].at, 100);  // after the answer ended the wait
  EXPECT_FALSE(st.port.connected());
}

TEST_F(EngineTest, OpenCloseEveryExchangeReopensBeforeTheStatusAndWrite) {
  f().ckOpenCloseCommportWhenRead.setChecked(true);
  st.port.log.clear();
  SendFrm01Frame(f(), kRequest);
  ASSERT_GE(st.port.log.size(), 3u);
  EXPECT_EQ(st.port.log[0].what, "close");
  EXPECT_EQ(st.port.log[1].what, "open");
  EXPECT_EQ(st.port.log[2].what, "write");
  EXPECT_TRUE(st.port.connected());
}

TEST_F(EngineTest, ReopenFailureUnderThePoliciesShowsFailureAtOnce) {
  showSuccess(frm01Controls(f()).lblKLMtxzt, "读表成功");
  f().ckOpenCloseCommportWhenRead.setChecked(true);
  st.port.failOpen = true;  // the adapter was unplugged
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.loop.nowMs(), 0);
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/0");
}

TEST_F(EngineTest, OpeningFailureAroundTheWriteReachesTheDefaultErrorBox) {
  f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  f().KorvRS232.setConnected(false);
  st.port.failOpen = true;
  f().dispatch([&] { SendFrm01Frame(f(), kRequest); });
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].title, "Velmora");
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(st.loop.nowMs(), 0);
}

TEST_F(EngineTest, WriteFailureOfTheFrm01RoutineStillWaitsAndTimesOut) {
  st.port.failWrite = true;
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.loop.nowMs(), 1050);
  EXPECT_EQ(frm01Controls(f()).lblKLMtxzt.caption(), "失败");
}

TEST_F(EngineTest, NestedTransactionRunsInsideTheWaitAndTheOuterSeesItsOutcome) {
  const Bytes inner{0x99};
  std::vector<ExchangeOutcome> outcomes;
  f().outcomeListeners.push_back([&](const ExchangeOutcome& o) { outcomes.push_back(o); });
  st.loop.schedule(300, [&] {
    st.port.answerNext({kAnswer, 100});
    SendFrm01Frame(f(), inner);
  });
  SendFrm01Frame(f(), kRequest);  // unanswered itself
  EXPECT_EQ(st.port.writes(), (std::vector<Bytes>{kRequest, inner}));
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().state.SentFrame, inner);
  EXPECT_EQ(st.loop.nowMs(), 400);  // the outer finished with the inner answer
  // The outer request, given up unanswered, is counted once as a failure.
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "2/1");
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].request, kRequest);
  EXPECT_EQ(outcomes[0].verdict, ExchangeVerdict::Abandoned);
  EXPECT_EQ(outcomes[1].request, inner);
  EXPECT_EQ(outcomes[1].verdict, ExchangeVerdict::Answered);
  EXPECT_EQ(outcomes[1].answer, kAnswer);
}

TEST_F(EngineTest, EnablingARunningAnswerTimerDoesNotRestartIt) {
  st.loop.schedule(600, [&] { f().DelayTimer1.setTimerEnabled(true); });
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.loop.nowMs(), 1050);
}

TEST_F(EngineTest, PageChangeDuringTheWaitHandsTheRestToTheNewPagesDecoder) {
  int modbusCalls = 0;
  setDecoder(f(), f().pageEntry<ModbusControls>().protocol, [&](TFrmMain&) { ++modbusCalls; });
  st.port.answerNext({kAnswer, 100, 5, 20});
  st.loop.schedule(130, [&] { choosePage(f(), "tsMODBUS"); });
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(f().state.ActiveProtocol, f().pageEntry<ModbusControls>().protocol);
  EXPECT_EQ(modbusCalls, 3);  // the pieces at 140, 160 and 180
  EXPECT_FALSE(f().state.AnswerOk);
}

TEST_F(EngineTest, ClosingDuringTheWaitShutsDownAndStartsNothingAfterwards) {
  st.loop.schedule(200, [&] { f().FormClose(); });
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.loop.nowMs(), 1050);  // the current wait ends by its time-out
  EXPECT_FALSE(st.port.connected());
  f().state.AnswerOk = true;  // as left by an answered step of a longer command
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(st.port.writes().size(), 1u);
  EXPECT_FALSE(st.port.connected());
  EXPECT_FALSE(f().state.AnswerOk);  // the step that did not run was not answered
}

TEST_F(EngineTest, AnAcceptedAnswerWritesOneSuccessLineWhateverArrivesAfterIt) {
  f().ckLogOKMeterRead.setChecked(true);
  st.port.answerNext({kAnswer, 100});
  SendFrm01Frame(f(), kRequest);
  ASSERT_EQ(f().Memo3.lines(), std::vector<std::string>{"2026-12-20 09:30:00 0000 读表成功"});
  st.port.arriveAt(st.loop.nowMs() + 10, {0x00});  // stray bytes before the next send
  st.port.arriveAt(st.loop.nowMs() + 20, {0x00});
  st.port.arriveAt(st.loop.nowMs() + 30, kAnswer);  // and a second copy of the answer
  st.loop.runFor(50);
  EXPECT_EQ(f().Memo3.lines().size(), 1u);
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "1/1");
}

TEST_F(EngineTest, ThousandthLineIsWrittenThenTheMonitorIsEmptied) {
  f().ckLogOKMeterRead.setChecked(true);
  f().ckClearMemoWhenLog1000.setChecked(true);
  for (int i = 0; i < 998; ++i) f().Memo3.addLine("x");
  st.port.answerNext({kAnswer, 100});
  SendFrm01Frame(f(), kRequest);
  EXPECT_EQ(f().Memo3.lines().size(), 999u);
  st.port.answerNext({kAnswer, 100});
  SendFrm01Frame(f(), kRequest);
  EXPECT_TRUE(f().Memo3.lines().empty());
}

TEST_F(EngineTest, ReceiveBufferKeepsOnlyTheNewestBytesOfANoisyLine) {
  Bytes noise(10000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i);
  st.port.arriveAt(100, noise, 20);
  Bytes held;
  st.loop.schedule(900, [&] { held = f().state.RecvBuf; });
  SendFrm01Frame(f(), kRequest);  // noise, no answer, during the wait
  ASSERT_EQ(held.size(), kRecvBufCap);
  EXPECT_EQ(held.back(), noise.back());
  EXPECT_EQ(held.front(), noise[noise.size() - kRecvBufCap]);
}

TEST_F(EngineTest, BytesBetweenExchangesAnswerNoRequest) {
  st.port.arriveAt(10, kAnswer);
  st.loop.runFor(100);
  EXPECT_TRUE(f().state.RecvBuf.empty());
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(frm01Controls(f()).lblCountklm.caption(), "0/0");
}
