// Every frame on the line in the frame log: its time from the port, its
// exchange and that exchange's outcome; bytes of no exchange as frames of
// their own; the oldest frames go at the limit.
#include <gtest/gtest.h>

#include "model/FrameLog.h"
#include "tests/dlt645/Dlt645Station.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const Bytes kRead645 = meterFrame(0x81, "43 C3 69 84 7B 53");  // 9010: 204851.36

class FrameLogOn645 : public Dlt645Station {
 protected:
  const FrameLog& log() { return f().frames; }
  std::string outcomes() {
    std::string out;
    for (std::size_t i = 0; i < log().size(); ++i) {
      const LineFrame& fr = log().at(i);
      out += std::string(fr.tx ? "TX " : "RX ") + frameOutcomeName(fr) + ";";
    }
    return out;
  }
};

TEST_F(FrameLogOn645, AReadIsOneFrameEachWayStampedByThePortWithTheExchangesOutcome) {
  const long long before = st.loop.nowMs();
  answerNext(kRead645, 40, 3);  // three pieces, 2 ms apart
  f().click(p().btnDb);
  ASSERT_EQ(log().size(), 2u);
  const LineFrame& tx = log().at(0);
  const LineFrame& rx = log().at(1);
  EXPECT_TRUE(tx.tx);
  EXPECT_FALSE(rx.tx);
  EXPECT_EQ(tx.bytes, st.port.writes().back());
  EXPECT_EQ(rx.bytes, kRead645) << "the three pieces are one frame";
  EXPECT_EQ(tx.exchange, rx.exchange);
  EXPECT_NE(tx.exchange, 0u);
  EXPECT_EQ(outcomes(), "TX answered;RX answered;");
  EXPECT_EQ(tx.protocol, st.entry().protocol);
  // The port's clock, not the window's fixed one; the answer's first piece
  // 40 ms after the write.
  EXPECT_EQ(formatTimeStampMs(tx.at), formatTimeStampMs(ScriptedPort::stampAt(before)));
  EXPECT_EQ(formatTimeStampMs(rx.at), formatTimeStampMs(ScriptedPort::stampAt(before + 40)));
  EXPECT_NE(formatTimeStampMs(rx.at), formatTimeStampMs(st.clock.now()));
}

TEST_F(FrameLogOn645, BytesOfNoExchangeAreKeptAsStrayFrames) {
  const struct {
    const char* what;
    int delayMs;        // the answer after the write
    long long extraAt;  // another burst this long after the write; 0: none
    const char* expected;
  } cases[] = {
      {"an answer after the time-out", 700, 0, "TX timeout;RX stray;"},
      {"a second copy after the answer", 40, 300, "TX answered;RX answered;RX stray;"},
      {"silence", 0, 0, "TX timeout;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f().frames.clear();
    const long long start = st.loop.nowMs();
    if (c.delayMs) answerNext(kRead645, c.delayMs);
    if (c.extraAt) st.port.arriveAt(start + 50 + c.extraAt, kRead645);
    f().click(p().btnDb);
    st.loop.runFor(1000);
    EXPECT_EQ(outcomes(), c.expected);
  }
}

TEST_F(FrameLogOn645, StrayBurstsJoinWhileCloseAndSplitWhenApart) {
  const long long t = st.loop.nowMs();
  st.port.arriveAt(t + 10, hexBytes("00 01"));
  st.port.arriveAt(t + 20, hexBytes("02"));
  st.port.arriveAt(t + 500, hexBytes("03"));
  st.loop.runFor(1000);
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log().at(0).bytes, hexBytes("00 01 02"));
  EXPECT_EQ(log().at(1).bytes, hexBytes("03"));
  EXPECT_EQ(frameOutcomeName(log().at(1)), "stray");
}

struct Seen : FrameLogListener {
  void frameAdded(const LineFrame& f) override { events += "add" + std::to_string(f.seq) + ";"; }
  void frameGrew(const LineFrame& f) override { events += "grow" + std::to_string(f.seq) + ";"; }
  void exchangeEnded(unsigned, ExchangeVerdict v, std::uint64_t first, std::uint64_t last) override {
    events += std::string("end:") + verdictName(v) + ":" + std::to_string(first) + "-" + std::to_string(last) + ";";
  }
  void framesDropped(std::uint64_t through) override { events += "drop" + std::to_string(through) + ";"; }
  std::string events;
};

TEST(FrameLog, TheOldestGoAtTheLimitAndTheListenersHearEachStep) {
  FrameLog log(3);
  Seen seen;
  log.addListener(&seen);
  const LocalDateTime t{};
  log.written(t, 0, 1, 7, {0x01});
  log.received(t, 10, 1, 7, {0x02});
  log.received(t, 20, 1, 7, {0x03});
  log.exchangeEnded(7, ExchangeVerdict::Answered);
  log.written(t, 30, 1, 8, {0x04});
  log.written(t, 40, 1, 9, {0x05});
  log.received(t, 50, 1, 0, {0x06});
  // A view removes the oldest rows before it adds the new one.
  EXPECT_EQ(seen.events, "add1;add2;grow2;end:answered:1-2;add3;drop1;add4;drop2;add5;");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.at(0).seq, 3u);
  EXPECT_EQ(log.bySeq(2), nullptr);
  EXPECT_EQ(log.bySeq(4)->bytes, Bytes{0x05});
  log.exchangeEnded(8, ExchangeVerdict::TimedOut);
  EXPECT_EQ(frameOutcomeName(*log.bySeq(3)), "timeout");
  EXPECT_EQ(frameOutcomeName(*log.bySeq(4)), "open");
  EXPECT_EQ(frameOutcomeName(*log.bySeq(5)), "stray");
  // An exchange whose frames are all gone tells nobody.
  seen.events.clear();
  log.exchangeEnded(7, ExchangeVerdict::Answered);
  EXPECT_EQ(seen.events, "");
  log.clear();
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(log.lastSeq(), 5u);
}

}  // namespace
