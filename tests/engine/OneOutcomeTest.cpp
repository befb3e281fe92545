// Every request ends exactly once: counted once, one monitor line, at most
// one history line, one outcome for the listeners. Bytes after the outcome
// belong to no request; the automatic tick never nests in a waiting exchange.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Exchange.h"
#include "engine/DecoderContract.h"
#include "engine/Transaction.h"
#include "model/OperatorActions.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/frm01/Frm01Frame.h"
#include "tests/cjt188/Cjt188Station.h"
#include "tests/dlt645/Dlt645TestFrames.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const Bytes kRead188 = meter188Answer(0x10, kMeter2, 0x81, hexBytes("90 1F 00 45 23 01 00 00 00"));
const Bytes kRead645 = meterFrame(0x81, "43 C3 69 84 7B 53");        // 9010: 204851.36
const Bytes kOtherRead645 = meterFrame(0x81, "43 C3 33 33 34 33");   // 9010: 000100.00

struct OutcomeLog {
  explicit OutcomeLog(TFrmMain& f) {
    // The listener keeps this, so a log must stay at its address and outlive each exchange it
    // records.
    f.outcomeListeners.push_back([this](const ExchangeOutcome& o) { seen.push_back(o); });
  }
  std::vector<ExchangeVerdict> verdicts() const {
    std::vector<ExchangeVerdict> v;
    for (const auto& o : seen) v.push_back(o.verdict);
    return v;
  }
  std::vector<ExchangeOutcome> seen;
};

class OneOutcome188 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both kinds of monitor line are on, so a count of one line also rules out a second line of
    // the other kind.
    f().ckLogOKMeterRead.setChecked(true);
    f().ckLogErrorMeterRead.setChecked(true);
    f().DelayTimer1.setInterval(800);
  }
  TFrmMain& f() { return st.f(); }
  Cjt188Station st;
  // Declared after st because its initializer registers the listener on st's window.
  OutcomeLog log{st.f()};
};

}  // namespace

TEST_F(OneOutcome188, AnAnswerAfterTheTimeOutIsDroppedAndTheFailureStands) {
  // 930 ms is past the 800 ms time-out, so the click returns with the failure already decided, and
  // the further run lets the bytes arrive with no exchange waiting for them.
  st.port.answerNext(after(kRead188, 930));
  f().click(st.c().btnDs188);
  st.loop.runFor(500);  // the late answer arrives after the outcome

  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(cjt188Controls(f()).lblTxzt188.caption(), "失败");
  EXPECT_EQ(cjt188Controls(f()).lblCount188.caption(), "1/0");
  ASSERT_EQ(f().Memo3.lines().size(), 1u);
  EXPECT_NE(f().Memo3.lines()[0].find(" 读表失败"), std::string::npos);
  EXPECT_EQ(log.verdicts(), std::vector<ExchangeVerdict>{ExchangeVerdict::TimedOut});
}

TEST_F(OneOutcome188, ALateAddressAcknowledgementNeitherSucceedsNorWritesHistory) {
  st.dialogs.answerOk = true;
  cjt188Controls(f()).edtDz188.setText("00000805000002");
  st.port.answerNext(after(meter188Answer(0x10, kMeter2, 0x95, hexBytes("A0 18 00")), 930));
  f().click(st.c().btnXd188);
  st.loop.runFor(500);
  EXPECT_EQ(cjt188Controls(f()).lblTxzt188.caption(), "失败");
  // The late acknowledgement must not record an address change that the page reports as failed.
  EXPECT_TRUE(f().logMemo.lines().empty());
  EXPECT_EQ(log.verdicts(), std::vector<ExchangeVerdict>{ExchangeVerdict::TimedOut});
}

TEST_F(OneOutcome188, StrayBytesAfterAnAcceptedAnswerAddNoSecondSuccess) {
  st.port.answerNext(after(kRead188, 100));
  // The stray bytes arrive as two events after the answer at 100 ms. If the accepted frame were
  // still open to decoding, either event could count it again.
  st.port.arriveAt(300, {0x00});
  st.port.arriveAt(320, {0x16});
  f().click(st.c().btnDs188);
  st.loop.runFor(500);
  EXPECT_EQ(cjt188Controls(f()).lblTxzt188.caption(), "读表数据成功");
  EXPECT_EQ(cjt188Controls(f()).lblCount188.caption(), "1/1");
  EXPECT_EQ(f().Memo3.lines().size(), 1u);
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0].verdict, ExchangeVerdict::Answered);
  EXPECT_EQ(log.seen[0].answer, kRead188);
  EXPECT_EQ(log.seen[0].command, "btnDs188");
  EXPECT_FALSE(log.seen[0].automatic);
}

namespace {

class OneOutcome645 : public ::testing::Test {
 protected:
  void SetUp() override {
    st.show();
    if (!st.port.connected()) st.port.setConnected(true);
    choosePage(f(), "ts645");
    f().DelayTimer1.setInterval(500);
  }
  TFrmMain& f() { return st.f(); }
  Dlt645Controls& p() { return f().pageControls<Dlt645Controls>(); }
  Station st;
};

}  // namespace

TEST_F(OneOutcome645, ASecondAnswerToOneReadIsNeitherShownNorCounted) {
  OutcomeLog log(f());
  st.port.answerNext(ScriptedReply(kRead645, 30));
  // Lands at 210 ms on the loop, well after the first answer at 30 ms has ended the exchange.
  st.port.arriveAt(30 + 50 + 130, kOtherRead645);
  f().click(p().btnDb);
  st.loop.runFor(500);
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "1/1");
  // The second frame carries 000100.00, so this box would change if that frame were decoded.
  EXPECT_EQ(p().edtDs.text(), "204851");
  EXPECT_EQ(log.seen.size(), 1u);
}

namespace {

// A meter that answers every second request only (the first, the third, ...).
std::function<std::vector<ScriptedReply>(const Bytes&)> everyOtherRequest(Bytes answer, int* requests) {
  // The count is taken before it is raised: 0 answers, 1 stays silent, 2 answers. The closure owns
  // the answer but only points at the caller's counter, which must therefore live as long as the
  // responder is in use.
  return [answer = std::move(answer), requests](const Bytes&) {
    const bool answers = (*requests)++ % 2 == 0;
    return answers ? std::vector<ScriptedReply>{ScriptedReply(answer, 100)} : std::vector<ScriptedReply>{};
  };
}

// Automatic mode at setTime 2, then changed to 1: an 800 ms period under an
// 1800 ms time-out, so ticks keep falling inside waiting exchanges.
void runOverlappingCycle(TFrmMain& f, VirtualLoop& loop) {
  operatorAction::setValue(f, f.setTime, 2);
  f.cbxTest.setChecked(true);
  f.click(f.cbxTest);
  operatorAction::setValue(f, f.setTime, 1);
  // These two checks pin the overlap the tests depend on: a silent request waits 1800 ms, so ticks
  // 800 ms apart fall inside its wait. A failed ASSERT leaves just this helper, and the calling
  // test goes on.
  ASSERT_EQ(f.TestTime.interval(), 800);
  ASSERT_EQ(f.DelayTimer1.interval(), 1800);
  loop.runFor(60000);
  f.cbxTest.setChecked(false);
  f.click(f.cbxTest);
  loop.runFor(3000);  // the last exchange ends
}

}  // namespace

TEST_F(OneOutcome645, TicksNeverNestSoEveryUnansweredReadIsCounted) {
  OutcomeLog log(f());
  int requests = 0;
  st.port.responder = everyOtherRequest(kRead645, &requests);
  runOverlappingCycle(f(), st.loop);

  const auto& s = dlt645Controls(f()).Dlt645Counts;
  // Keeps the equalities below from passing on a cycle that hardly ran.
  ASSERT_GT(requests, 10);
  EXPECT_EQ(s.Total, requests);
  // The odd-numbered requests are answered, so the half is rounded up: of 11 requests, numbers 1,
  // 3, 5, 7, 9 and 11 give (11 + 1) / 2 = 6.
  EXPECT_EQ(s.Ok, (requests + 1) / 2);
  EXPECT_EQ(static_cast<int>(log.seen.size()), requests);
  for (const auto& o : log.seen) {
    EXPECT_TRUE(o.automatic);
    // None was given up for a request nested in its wait.
    EXPECT_TRUE(o.verdict == ExchangeVerdict::Answered || o.verdict == ExchangeVerdict::TimedOut)
        << verdictName(o.verdict);
  }
}

// The same cycle on the 188 page, judged by its counters alone. The 800 ms time-out from SetUp
// does not apply here, as the helper asserts 1800 ms.
TEST_F(OneOutcome188, TicksNeverNestSoEveryUnansweredReadIsCounted) {
  int requests = 0;
  st.port.responder = everyOtherRequest(kRead188, &requests);
  runOverlappingCycle(f(), st.loop);
  ASSERT_GT(requests, 10);
  EXPECT_EQ(cjt188Controls(f()).Cjt188Counts.Total, requests);
  EXPECT_EQ(cjt188Controls(f()).Cjt188Counts.Ok, (requests + 1) / 2);
}

TEST_F(OneOutcome645, AnOperatorsClickStillNestsAndTheRequestItReplacesFailsOnce) {
  OutcomeLog log(f());
  st.loop.schedule(200, [&] {
    // The request takes 78 ms on the line at 2400 baud; the meter answers after it.
    st.port.answerNext(ScriptedReply(kRead645, 100));
    f().click(p().btnDb);
  });
  f().click(p().btnDb);  // unanswered
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "2/1");
  EXPECT_EQ(log.verdicts(), (std::vector<ExchangeVerdict>{ExchangeVerdict::Abandoned, ExchangeVerdict::Answered}));
}

namespace {

// The started station on the 645 page, for tests that need one per case.
struct Line645 {
  Line645() {
    st.show();
    if (!st.port.connected()) st.port.setConnected(true);
    choosePage(f(), "ts645");
  }
  TFrmMain& f() { return st.f(); }
  Dlt645Controls& p() { return f().pageControls<Dlt645Controls>(); }
  Station st;
};

}  // namespace

// The operator clicks again while a slow meter is about to answer: the
// answer of the request given up arrives in the new request's exchange,
// before the meter can have heard the new request (17 bytes, 78 ms at 2400
// baud 8N2, and the 3.5 characters of silence that end it, 16 ms), or as
// the rest of a burst under way at the click. It is not the new request's
// answer; the new request's own answer is.
TEST(OneOutcomeAbandoned, TheAbandonedRequestsAnswerIsNotTheNextRequestsAnswer) {
  const struct {
    const char* name;
    bool oldAnswers;
    int oldDelayMs;  // after the first write, at 0
    int oldPieces;
  } cases[] = {
      {"old answer while the new request is on the line", true, 230, 1},
      {"old answer in pieces across the new write", true, 185, 8},
      // The new request is heard whole 78 + 16 ms after its write.
      {"old answer just before the new request is heard", true, 290, 4},
      {"the old meter stays silent", false, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Line645 fresh;
    TFrmMain& w = fresh.f();
    w.DelayTimer1.setInterval(1000);
    OutcomeLog log(w);
    int written = 0;
    fresh.st.port.responder = [&](const Bytes&) {
      ++written;
      std::vector<ScriptedReply> replies;
      if (written == 1 && k.oldAnswers) {
        ScriptedReply r(kRead645, k.oldDelayMs, k.oldPieces);
        r.pieceGapMs = 5;
        replies.push_back(r);
      }
      if (written == 2) replies.push_back(ScriptedReply(kOtherRead645, 78 + 120));
      return replies;
    };
    fresh.st.loop.schedule(200, [&] { w.click(fresh.p().btnDb); });
    w.click(fresh.p().btnDb);
    fresh.st.loop.runFor(2000);
    ASSERT_EQ(written, 2);
    EXPECT_EQ(fresh.p().edtDs.text(), "100");
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0].verdict, ExchangeVerdict::Abandoned);
    EXPECT_EQ(log.seen[1].verdict, ExchangeVerdict::Answered);
    EXPECT_EQ(log.seen[1].answer, kOtherRead645);
    EXPECT_EQ(dlt645Controls(w).lblCount645.caption(), "2/1");
  }
}

// A pause inside an answer longer than the page's limit (500 ms on the 645
// page) ends it: the bytes before it are a broken answer, never joined to
// what follows.
TEST(OneOutcomeGap, APauseOfMoreThanTheLimitInsideAnAnswerEndsIt) {
  const struct {
    int pauseMs;
    ExchangeVerdict verdict;
  } cases[] = {{400, ExchangeVerdict::Answered}, {500, ExchangeVerdict::Answered}, {600, ExchangeVerdict::Corrupt},
               {1500, ExchangeVerdict::Corrupt}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pauseMs);
    Line645 fresh;
    fresh.f().DelayTimer1.setInterval(3000);
    OutcomeLog log(fresh.f());
    const auto half = kRead645.begin() + 9;
    fresh.st.port.answerNext(ScriptedReply(Bytes(kRead645.begin(), half), 100));
    fresh.st.port.arriveAt(100 + k.pauseMs, Bytes(half, kRead645.end()));
    fresh.f().click(fresh.p().btnDb);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].verdict, k.verdict) << verdictName(log.seen[0].verdict);
  }
}

TEST_F(OneOutcome645, AStopEndsTheWaitAtOnce) {
  OutcomeLog log(f());
  // Far longer than the test needs, so that a clock of 300 ms at the end can only mean the stop
  // ended the wait, not the time-out.
  f().DelayTimer1.setInterval(8800);
  st.loop.schedule(300, [&] {
    // FormClose alone leaves a running wait to its time-out, so the waits are ended first.
    endWaitsForStop(f());
    f().FormClose();
  });
  f().click(p().btnDb);  // a silent meter
  EXPECT_EQ(st.loop.nowMs(), 300);
  EXPECT_EQ(log.verdicts(), std::vector<ExchangeVerdict>{ExchangeVerdict::Abandoned});
  // Unlike a request replaced by an operator's click, one abandoned by a stop leaves the counters
  // alone, though listeners still hear of it.
  EXPECT_EQ(dlt645Controls(f()).lblCount645.caption(), "0/0");
}

TEST_F(OneOutcome645, TicksWaitWhileTheDefaultErrorBoxIsOpen) {
  // Opening the port for each exchange fails: each tick's read raises the
  // toolkit's box. While the operator leaves it open, no tick raises another.
  f().ckOpenCommportOnlyWhenTelecomm.setChecked(true);
  f().click(f().ckOpenCommportOnlyWhenTelecomm);
  st.port.failOpen = true;
  // Stays -1 if the callback never runs, which keeps that case apart from the expected 0.
  int boxesWhileOpen = -1;
  bool answered = false;
  st.dialogs.whileWarningOpen = [&] {
    // Later boxes call this again; only the first may run the loop and set the result.
    if (answered) return;
    answered = true;
    const auto before = st.dialogs.boxes.size();
    // Keeps the box open for 10 s of virtual time, long enough for several ticks to fall due.
    // Comparing against before leaves the box already open out of the count.
    st.loop.runFor(10000);
    boxesWhileOpen = static_cast<int>(st.dialogs.boxes.size() - before);
  };
  f().setTime.setValue(2);
  f().cbxTest.setChecked(true);
  f().click(f().cbxTest);
  st.loop.runFor(2500);
  EXPECT_TRUE(answered);
  EXPECT_EQ(boxesWhileOpen, 0);
}

TEST(OneOutcomeRefusal, ARefusalEndsTheExchangeAsRefusedWithAFailureLine) {
  Station st;
  st.show();
  TFrmMain& f = st.f();
  choosePage(f, "tsKLM");
  f.ckLogOKMeterRead.setChecked(true);
  f.ckLogErrorMeterRead.setChecked(true);
  setDecoder(f, f.pageEntry<Frm01Controls>().protocol, [](TFrmMain& w) {
    if (w.state.RecvBuf.empty()) return;
    acceptAnswer(w, w.state.RecvBuf, false);
    noteRefusal(w);
  });
  OutcomeLog log(f);
  st.port.answerNext(ScriptedReply({0xEE}, 30));
  SendFrm01Frame(f, {0x01});
  ASSERT_EQ(log.verdicts(), std::vector<ExchangeVerdict>{ExchangeVerdict::Refused});
  ASSERT_EQ(f.Memo3.lines().size(), 1u);
  EXPECT_NE(f.Memo3.lines()[0].find(" 读表失败"), std::string::npos);
}
