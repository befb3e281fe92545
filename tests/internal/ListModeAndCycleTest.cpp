// The read and self-test over the checked meter list, and the automatic
// cycle that fires them: period and time-out from setTime, the busy rule,
// the counting of time-outs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "protocols/internal/InternalCommands.h"
#include "engine/AutoCycle.h"
#include "tests/internal/CommandTestSupport.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Ten data bytes of a reading answer: type, status, four count bytes and four password bytes, the
// same values that readingData(0x43, 0x00) gives by default.
const Bytes kReadAnswerData{0x43, 0x00, 0x34, 0x12, 0x00, 0x00, 0x35, 0x78, 0x78, 0x78};

// Fixture with list mode on and a port that never answers, so an exchange here can only end by
// time-out, error or closing. seen and busyDuringWait gain one element per write.
class ListMode : public ::testing::Test {
 protected:
  void SetUp() override {
    f().ckAssignSelectedMeterList.setChecked(true);
    internalControls(f()).ckBroadcast.setChecked(true);  // ignored in list mode
    // Runs at the moment of a write. It notes the address shown and the busy flag then, since both
    // can have changed by the time the click returns. The empty vector means no reply.
    st.port.responder = [this](const Bytes&) {
      seen.push_back(internalControls(f()).edtAddress.text());
      busyDuringWait.push_back(f().state.CommandBusy);
      return std::vector<ScriptedReply>{};
    };
  }
  TFrmMain& f() { return st.f(); }
  InternalCommandStation st;
  std::vector<std::string> seen;
  std::vector<bool> busyDuringWait;
};

}  // namespace

TEST_F(ListMode, CheckedEntriesArePaddedShownAndSentInListOrder) {
  // The first argument replaces entry texts by zero-based index, the second names the checked
  // indexes. An entry that is not replaced holds its index plus one, so index 22 is 00000023. The
  // indexes are given as 22, 0 to show that the pass follows the list and not the order of
  // checking.
  st.setMeterList({{0, "1"}}, {22, 0});
  std::vector<std::pair<int, std::string>> outcomes;  // list entry, address sent
  // The outcome numbers list entries from 1, so index 0 is reported as 1 and index 22 as 23. The
  // short text "1" must arrive padded to eight digits.
  f().outcomeListeners.push_back([&](const ExchangeOutcome& o) { outcomes.emplace_back(o.listEntry, o.addressSent); });
  f().click(internalControls(f()).btnReadMeter);
  EXPECT_EQ(outcomes, (std::vector<std::pair<int, std::string>>{{1, "00000001"}, {23, "00000023"}}));
  // The address goes out with its last two digits first: 00000023 becomes 23 00 00 00, followed by
  // the command byte 52H, 'R'.
  EXPECT_EQ(st.payloads(), (std::vector<Bytes>{{0x01, 0x00, 0x00, 0x00, 0x52}, {0x23, 0x00, 0x00, 0x00, 0x52}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"00000001", "00000023"}));
  EXPECT_EQ(busyDuringWait, (std::vector<bool>{true, true}));
  EXPECT_FALSE(f().state.CommandBusy);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].title, "提示窗口");
  EXPECT_EQ(st.dialogs.boxes[0].text, "您确定需要对指定的多个表号进行读表吗？");
}

// Index 4 is meter 00000005, and 54H is 'T'. The click and the direct call must send the same
// payload, so the only difference between them is the question.
TEST_F(ListMode, SelfTestAsksItsOwnQuestionOnAClickAndNothingOnATick) {
  st.setMeterList({}, {4});
  f().click(internalControls(f()).btnMeterTest);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text, "您确定需要对指定的多个表号进行自检吗？");

  // A null sender stands for the timer. The box count stays at the one box the click raised.
  btnMeterTestClick(f(), nullptr);
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.payloads(), (std::vector<Bytes>(2, Bytes{0x05, 0x00, 0x00, 0x00, 0x54})));
}

// Both ways in are tried, the click and the tick's null sender. An empty pass must still leave
// CommandBusy clear, or later ticks would find the station busy.
TEST_F(ListMode, NoEntryCheckedSendsNothingAndIsNotBusy) {
  st.setMeterList({}, {});
  f().click(internalControls(f()).btnReadMeter);
  btnReadMeterClick(f(), nullptr);
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_FALSE(f().state.CommandBusy);
}

TEST_F(ListMode, DeclinedPassSendsNothingAndTheTickStillWorks) {
  st.setMeterList({}, {1});
  st.dialogs.answerOk = false;
  f().click(internalControls(f()).btnReadMeter);
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_FALSE(f().state.CommandBusy);

  // The tick comes at 2000 ms and its request leaves 50 ms later, so 2100 ms covers exactly one
  // write. answerOk is still false here, so a question asked by the tick would be declined and no
  // payload would appear.
  f().setTime.setValue(2);
  f().cbxTest.setChecked(true);
  f().click(f().cbxTest);
  st.loop.runFor(2100);
  EXPECT_EQ(st.payloads(), (std::vector<Bytes>{{0x02, 0x00, 0x00, 0x00, 0x52}}));
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);  // the tick asks nothing
}

// Index 0 is sent, index 1 fails when its text is converted, and index 2 is never reached. The
// failing entry leaves no trace in seen, because seen grows only on a write.
TEST_F(ListMode, NonHexEntryStopsThePassWithTheConversionErrorAndFreesTheStation) {
  st.setMeterList({{1, "0000000G"}}, {0, 1, 2});
  f().click(internalControls(f()).btnReadMeter);
  EXPECT_EQ(seen, std::vector<std::string>{"00000001"});
  const auto boxes = st.errorBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, kAppTitle);
  EXPECT_NE(boxes[0].text.find("is not a valid integer value"), std::string::npos);
  EXPECT_FALSE(f().state.CommandBusy);

  // The next tick starts a new pass instead of finding the station busy.
  f().dispatch([this] { TestTimeTimer(f()); });
  // The second pass gets as far as the first one did. Had CommandBusy stayed set after the error,
  // seen would still hold one address.
  EXPECT_EQ(seen, (std::vector<std::string>{"00000001", "00000001"}));
}

// The error comes inside a timer tick here, and the box keeps the loop running while it is open.
// The cycle therefore has to be stopped before the box is shown and not after it is answered.
TEST_F(ListMode, TicksWhileTheErrorBoxIsOpenRaiseNoFurtherBox) {
  st.setMeterList({{1, "0000000G"}}, {0, 1, 2});
  f().setTime.setValue(2);
  f().cbxTest.setChecked(true);
  f().click(f().cbxTest);
  // The operator leaves the first box open for ten seconds of ticks.
  bool answered = false;
  // The hook runs the loop from within the open box, long enough for five periods of 2000 ms. The
  // answered flag keeps a second box from nesting another ten seconds inside the first.
  st.dialogs.whileWarningOpen = [&] {
    if (answered) return;
    answered = true;
    st.loop.runFor(10000);
  };
  // This reaches the tick at 2000 ms. Its pass writes at 2050, times out at 3850 and then meets
  // the bad entry.
  st.loop.runFor(2000);
  EXPECT_EQ(st.errorBoxes().size(), 1u);
  EXPECT_EQ(seen, std::vector<std::string>{"00000001"});
  EXPECT_FALSE(f().state.CommandBusy);
  // Once answered, the cycle stays stopped: no further pass, no further box.
  st.loop.runFor(2000);
  EXPECT_EQ(st.errorBoxes().size(), 1u);
}

// The error must both uncheck cbxTest and disable TestTime, so that the switch shown and the timer
// agree. Ten seconds would otherwise allow further passes and further boxes.
TEST_F(ListMode, BadEntryStopsTheAutomaticCycleAndLeavesTheStationUsable) {
  st.setMeterList({{1, "0000000G"}}, {0, 1, 2});
  f().setTime.setValue(2);
  f().cbxTest.setChecked(true);
  f().click(f().cbxTest);
  st.loop.runFor(10000);

  EXPECT_EQ(st.errorBoxes().size(), 1u);
  EXPECT_EQ(seen, std::vector<std::string>{"00000001"});
  EXPECT_FALSE(f().cbxTest.checked());
  EXPECT_FALSE(f().TestTime.isEnabled());
  EXPECT_FALSE(f().state.CommandBusy);

  // A manual read of one meter goes out at once.
  f().ckAssignSelectedMeterList.setChecked(false);
  // The fixture checked broadcast, which list mode ignored. With list mode off it has to be
  // cleared as well, or the read would not go to the address typed below.
  internalControls(f()).ckBroadcast.setChecked(false);
  internalControls(f()).edtAddress.setText("00000007");
  f().click(internalControls(f()).btnReadMeter);
  EXPECT_EQ(st.payloads().back(), (Bytes{0x07, 0x00, 0x00, 0x00, 0x52}));
  EXPECT_EQ(st.errorBoxes().size(), 1u);
}

namespace {

// Meter 00000002 answers 200 ms after its time-out, inside the exchange
// with 00000005, which answers (or not) on its own.
struct LateAnswerCase {
  const char* name;
  bool fifthAnswers;
  // lblCount caption, exchanges counted before the slash and successful ones after it.
  const char* count;
  const char* status;
  // Found by GoogleTest through the argument type, so a failing case is printed by its name and
  // not as raw bytes.
  friend void PrintTo(const LateAnswerCase& c, std::ostream* os) { *os << c.name; }
};

class LateAnswerInAListPass : public ::testing::TestWithParam<LateAnswerCase> {
 protected:
  TFrmMain& f() { return st.f(); }
  InternalCommandStation st;
};

}  // namespace

// Without a check of the address, the late answer of 00000002 would be credited to 00000005. The
// second entry must end by its own answer or by its own time-out.
TEST_P(LateAnswerInAListPass, CountsOnlyTheServedEntrysOwnAnswer) {
  const LateAnswerCase& c = GetParam();
  f().ckAssignSelectedMeterList.setChecked(true);
  f().setTime.setValue(2);
  st.setMeterList({}, {1, 4});
  int written = 0;
  st.port.responder = [&](const Bytes&) {
    ++written;
    std::vector<ScriptedReply> replies;
    // Read at the write, so that the late reply is placed against the time-out in force for this
    // wait.
    const int timeout = f().DelayTimer1.interval();
    // The second request leaves 50 ms after the first wait ends, so this reply arrives 150 ms into
    // the second wait.
    if (written == 1) replies.push_back(replyAfter(meterAnswer({0x02, 0x00, 0x00, 0x00}, 0x52, kReadAnswerData), timeout + 200));
    // 400 ms after the second write is 250 ms after the late answer, so the wait must survive the
    // foreign answer to receive this one.
    if (written == 2 && c.fifthAnswers) {
      replies.push_back(replyAfter(meterAnswer({0x05, 0x00, 0x00, 0x00}, 0x52, kReadAnswerData), 400));
    }
    return replies;
  };
  btnReadMeterClick(f(), nullptr);

  ASSERT_EQ(written, 2);
  EXPECT_EQ(internalControls(f()).lblCount.caption(), c.count);
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), c.status);
  // The late answer must not replace the address shown, unlike in a single exchange, where the
  // answering meter's address is taken over.
  EXPECT_EQ(internalControls(f()).edtAddress.text(), "00000005");
}

// The last argument turns the case name into the test name, so a name may hold only letters,
// digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    ListMode, LateAnswerInAListPass,
    ::testing::Values(LateAnswerCase{"SilentEntryStaysFailed", false, "2/0", "失败"},
                      LateAnswerCase{"EntryAnswersAfterTheLateOne", true, "2/1", "读表成功"}),
    [](const ::testing::TestParamInfo<LateAnswerCase>& i) { return std::string(i.param.name); });

namespace {

// Entry 2's meter answers after its time-out, inside entry 3's exchange;
// behind its late answer, in the same burst of 4-byte pieces 10 ms apart,
// comes what entry 3's meter sends.
struct BurstCase {
  const char* name;
  bool thirdAnswers;
  ExchangeVerdict thirdVerdict;
  const char* count;
  friend void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }
};

class LateAnswerInOneBurst : public ::testing::TestWithParam<BurstCase> {
 protected:
  TFrmMain& f() { return st.f(); }
  InternalCommandStation st;
};

}  // namespace

TEST_P(LateAnswerInOneBurst, TheEntrysOwnAnswerCountsAndTheOtherMetersBytesAreNotItsAnswer) {
  const BurstCase& c = GetParam();
  f().ckAssignSelectedMeterList.setChecked(true);
  f().setTime.setValue(2);
  st.setMeterList({}, {1, 2});
  const Bytes late = meterAnswer({0x02, 0x00, 0x00, 0x00}, 0x52, kReadAnswerData);
  const Bytes own = meterAnswer({0x03, 0x00, 0x00, 0x00}, 0x52, kReadAnswerData);
  int written = 0;
  st.port.responder = [&](const Bytes&) {
    std::vector<ScriptedReply> replies;
    if (++written != 2) return replies;
    Bytes burst = late;
    if (c.thirdAnswers) burst.insert(burst.end(), own.begin(), own.end());
    ScriptedReply r = replyAfter(burst, 40);
    r.pieces = static_cast<int>((burst.size() + 3) / 4);
    r.pieceGapMs = 10;
    replies.push_back(r);
    return replies;
  };
  std::vector<ExchangeOutcome> outcomes;
  f().outcomeListeners.push_back([&outcomes](const ExchangeOutcome& o) { outcomes.push_back(o); });
  btnReadMeterClick(f(), nullptr);

  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].verdict, ExchangeVerdict::TimedOut);
  EXPECT_EQ(outcomes[1].listEntry, 3);
  EXPECT_EQ(outcomes[1].verdict, c.thirdVerdict) << verdictName(outcomes[1].verdict);
  // Meter 2's bytes are not entry 3's answer, neither shown nor recorded.
  EXPECT_EQ(findBytes(outcomes[1].answer, late), npos);
  if (c.thirdAnswers) EXPECT_EQ(outcomes[1].answer, own);
  EXPECT_EQ(internalControls(f()).lblCount.caption(), c.count);
  EXPECT_EQ(internalControls(f()).edtAddress.text(), "00000003");
}

INSTANTIATE_TEST_SUITE_P(
    ListMode, LateAnswerInOneBurst,
    ::testing::Values(BurstCase{"OwnAnswerBehindTheLateOne", true, ExchangeVerdict::Answered, "2/1"},
                      BurstCase{"SilentEntryBehindTheLateOne", false, ExchangeVerdict::TimedOut, "2/0"}),
    [](const ::testing::TestParamInfo<BurstCase>& i) { return std::string(i.param.name); });

// Counterpart to the list pass: outside list mode an answer from another meter is accepted.
// 00000005 is asked, 00000002 answers, and the exchange counts as a success with the field changed
// to match.
TEST(SingleMeterExchange, TakesTheAnsweringMetersAddress) {
  InternalCommandStation st;
  TFrmMain& f = st.f();
  internalControls(f).ckBroadcast.setChecked(false);
  internalControls(f).edtAddress.setText("00000005");
  st.port.answerNext(replyAfter(meterAnswer({0x02, 0x00, 0x00, 0x00}, 0x52, kReadAnswerData), 100));
  f.click(internalControls(f).btnReadMeter);
  EXPECT_EQ(internalControls(f).edtAddress.text(), "00000002");
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "读表成功");
  EXPECT_EQ(internalControls(f).lblCount.caption(), "1/1");
}

// The close is scheduled before the click because the click returns only when the pass is over.
// The 50 ms settle time plus half the time-out falls after the first write and before its
// time-out.
TEST_F(ListMode, ClosingTheWindowEndsThePass) {
  st.setMeterList({}, {0, 1, 2});
  // Inside the first meter's wait.
  st.loop.schedule(50 + f().DelayTimer1.interval() / 2, [this] { f().FormClose(); });
  f().click(internalControls(f()).btnReadMeter);
  EXPECT_EQ(seen, std::vector<std::string>{"00000001"});
  EXPECT_EQ(internalControls(f()).edtAddress.text(), "00000001");  // the pass went no further
  EXPECT_FALSE(f().state.CommandBusy);
}

namespace {

// Automatic mode with setTime 2 on a meter that answers only where asked.
class AutoCycle : public ::testing::Test {
 protected:
  // Broadcast reads with test mode 0, the read. Only the write numbers listed in answerWrites get
  // a reply, 100 ms after the write, and the rest run into the time-out.
  void SetUp() override {
    internalControls(f()).ckBroadcast.setChecked(true);
    f().rgLBTestMode.setItemIndex(0);
    st.port.responder = [this](const Bytes&) {
      writtenAt.push_back(st.loop.nowMs());
      std::vector<ScriptedReply> replies;
      // The write was noted just above, so size() is already its 1-based number.
      if (answerWrites.count(static_cast<int>(writtenAt.size()))) {
        replies.push_back(replyAfter(meterAnswer({0x01, 0x00, 0x00, 0x00}, 0x52, kReadAnswerData), 100));
      }
      return replies;
    };
    // Wraps the time-out handler to note the moment and then calls the original, so that the wait
    // still ends as it does without the test.
    auto timeout = f().DelayTimer1.timer().onTimer;
    f().DelayTimer1.timer().onTimer = [this, timeout] {
      timedOutAt.push_back(st.loop.nowMs());
      timeout();
    };
    f().setTime.setValue(2);
  }
  void switchOn() {
    f().cbxTest.setChecked(true);
    f().click(f().cbxTest);
  }
  // Runs the onChange handler through dispatch once the value is set, as a turn of the spin
  // control would.
  void changeSetTime(int v) {
    f().setTime.setValue(v);
    f().dispatch([this] { f().setTime.onChange(&f().setTime); });
  }
  // Differences between neighbouring times: 2050, 4050, 6050 give 2000, 2000. Fewer than two times
  // give an empty result.
  static std::vector<long long> gaps(const std::vector<long long>& at) {
    std::vector<long long> out;
    for (std::size_t i = 1; i < at.size(); ++i) out.push_back(at[i] - at[i - 1]);
    return out;
  }
  TFrmMain& f() { return st.f(); }
  InternalCommandStation st;
  std::set<int> answerWrites;  // 1-based numbers of the writes that are answered
  // Loop clock in ms, one element per write and one per time-out. Equal indexes belong to the same
  // exchange as long as no write is answered.
  std::vector<long long> writtenAt, timedOutAt;
};

}  // namespace

// Switching on with 2 gives a period of 2 * 1000 and a time-out 200 ms shorter. A later change
// sets only the period, and to 200 ms less than the full seconds: 3 gives 2800 and 1 gives 800.
TEST_F(AutoCycle, PeriodFollowsSwitchingOnThenTheChangedSpinTimeOutStays) {
  switchOn();
  EXPECT_EQ(f().TestTime.interval(), 2000);
  EXPECT_EQ(f().DelayTimer1.interval(), 1800);
  st.loop.runFor(6500);
  // Each tick's request leaves after the 50 ms settle time.
  EXPECT_EQ(writtenAt, (std::vector<long long>{2050, 4050, 6050}));

  const long long changedAt = st.loop.nowMs();
  changeSetTime(3);
  EXPECT_EQ(f().TestTime.interval(), 2800);
  EXPECT_EQ(f().DelayTimer1.interval(), 1800);
  st.loop.runFor(6000);
  ASSERT_EQ(writtenAt.size(), 5u);
  // The change restarts the period, so the next tick comes a full 2800 ms after it and not at the
  // old 2000 ms mark.
  EXPECT_EQ(writtenAt[3], changedAt + 2800 + 50);
  EXPECT_EQ(gaps(writtenAt), (std::vector<long long>{2000, 2000, writtenAt[3] - 6050, 2800}));
  // The fifth request leaves 5650 ms after the change and times out 1800 ms later, beyond the 6000
  // ms asked for. runFor still sees that wait to its end.
  ASSERT_EQ(timedOutAt.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(timedOutAt[i] - writtenAt[i], 1800) << i;

  changeSetTime(1);
  EXPECT_EQ(f().TestTime.interval(), 800);
  f().cbxTest.setChecked(false);
  f().click(f().cbxTest);
  EXPECT_FALSE(f().TestTime.isEnabled());
}

// Three ticks, of which only the second is answered, give 3/1. Status and colour belong to the
// last exchange, which timed out.
TEST_F(AutoCycle, InternalPageCountsTimeOutsAndAnswers) {
  answerWrites = {2};
  switchOn();
  st.loop.runFor(6100);
  EXPECT_EQ(writtenAt.size(), 3u);
  EXPECT_EQ(internalControls(f()).lblCount.caption(), "3/1");
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), "失败");
  EXPECT_EQ(internalControls(f()).lblStatus.bg(), colors::Red);
}

TEST_F(AutoCycle, ModePageFiresTheInternalSelfTestAndCountsItsTimeOuts) {
  f().rgLBTestMode.setItemIndex(1);
  choosePage(f(), "tsMode");
  switchOn();
  st.loop.runFor(4100);
  EXPECT_EQ(st.payloads(), (std::vector<Bytes>(2, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x54})));
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), "失败");
  EXPECT_EQ(internalControls(f()).lblCount.caption(), "2/0");
  EXPECT_EQ(internalControls(f()).InternalCounts.Total, 2);
}

// The second write follows from the first: 2050 + 1800 time-out + 50 settle = 3900. All four
// time-outs are counted, giving 4/0, and the skipped ticks add nothing.
TEST_F(AutoCycle, TicksDuringAListPassDoNothing) {
  f().ckAssignSelectedMeterList.setChecked(true);
  st.setMeterList({}, {1, 4});
  switchOn();
  st.loop.runFor(8000);
  // The pass from the tick at 2000 serves both meters until 5700; the tick
  // at 4000 finds the station busy; the next pass starts at 6000.
  EXPECT_EQ(writtenAt, (std::vector<long long>{2050, 3900, 6050, 7900}));
  EXPECT_EQ(st.payloads()[0], (Bytes{0x02, 0x00, 0x00, 0x00, 0x52}));
  EXPECT_EQ(st.payloads()[1], (Bytes{0x05, 0x00, 0x00, 0x00, 0x52}));
  EXPECT_EQ(internalControls(f()).lblCount.caption(), "4/0");
}

// The setup sends four requests that all time out uncounted. The suppression must end with the
// command, or the read after it would stay at 0/0.
TEST_F(AutoCycle, FactorySetupTimeOutsAreUncountedButTheNextReadCountsAgain) {
  f().click(f().btnSetBaud);
  EXPECT_EQ(timedOutAt.size(), 4u);
  EXPECT_EQ(internalControls(f()).lblCount.caption(), "0/0");
  f().click(internalControls(f()).btnReadMeter);
  EXPECT_EQ(internalControls(f()).lblCount.caption(), "1/0");
}
