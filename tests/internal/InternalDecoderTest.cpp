// Where the internal decoder finds an answer: header search, length by
// command byte, CRC, and what it does with the received bytes, on the
// scripted port and virtual time.
#include <gtest/gtest.h>

#include <memory>

#include "tests/internal/InternalStation.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Valve opened, meter 00000001: 53 53 53 53 42 01 00 00 00 4B 37 7B 45.
const Bytes kValveAck{0x53, 0x53, 0x53, 0x53, 0x42, 0x01, 0x00, 0x00, 0x00, 0x4B, 0x37, 0x7B, 0x45};

Bytes withSwappedCrc(Bytes frame) {
  std::swap(frame[frame.size() - 3], frame[frame.size() - 2]);
  return frame;
}

// A version answer of n bytes; fill decides the text bytes.
Bytes versionAnswer(std::size_t n, std::uint8_t fill = 'v') {
  return internalAnswer(kMeter1, 'F', Bytes(n - 13, fill));
}

// The locator on exactly the given bytes, in a block of their own size so
// that a read past the end is caught by the sanitizers.
InternalLocation locateExact(const Bytes& bytes, int wheels = 4) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return locateInternalAnswer(copy.get(), bytes.size(), wheels, 5);
}

}  // namespace

TEST(InternalLocator, FrameChecks) {
  const Bytes read = internalAnswer(kMeter1, 'R', readingData(0x43, 0x10));
  const Bytes version45 = versionAnswer(45);
  struct Case {
    const char* what;
    Bytes bytes;
    InternalMatch match;
    std::size_t start, length;
  };
  const std::vector<Case> cases{
      {"nothing", {}, InternalMatch::NeedMore, 0, 0},
      {"no header", bytesOf("SSSB SSSA"), InternalMatch::NeedMore, 0, 0},
      {"header only", bytesOf("SSSSB"), InternalMatch::NeedMore, 0, 0},
      {"nine bytes from the header", Bytes(kValveAck.begin(), kValveAck.begin() + 9), InternalMatch::NeedMore, 0, 0},
      {"command byte, nothing after it", Bytes(kValveAck.begin(), kValveAck.begin() + 10), InternalMatch::NeedMore, 0, 0},
      {"acknowledgement", kValveAck, InternalMatch::Accepted, 0, 13},
      {"one byte short", Bytes(kValveAck.begin(), kValveAck.end() - 1), InternalMatch::NeedMore, 0, 0},
      {"swapped CRC", withSwappedCrc(kValveAck), InternalMatch::Dropped, 0, 13},
      {"noise and preamble before", Bytes{0x00, 0xFE, 'S', 0xFE, 0xFE, 0xFE} + kValveAck, InternalMatch::Accepted, 6, 13},
      {"bytes behind the frame", kValveAck + Bytes{1, 2, 3}, InternalMatch::Accepted, 0, 13},
      {"end byte not E", Bytes(kValveAck.begin(), kValveAck.end() - 1) + Bytes{0x00}, InternalMatch::Accepted, 0, 13},
      {"reading", read, InternalMatch::Accepted, 0, 23},
      {"unknown command", internalAnswer(kMeter1, 'X'), InternalMatch::UnknownCommand, 0, 0},
      // Past a header that starts no frame or fails, the next one is tried.
      {"behind an unknown command", internalAnswer(kMeter1, 'X') + kValveAck, InternalMatch::Accepted, 13, 13},
      {"behind a bad CRC", withSwappedCrc(kValveAck) + kValveAck, InternalMatch::Accepted, 13, 13},
      {"behind noise holding the header", bytesOf("SSSSB") + Bytes{0x01, 0x02} + kValveAck, InternalMatch::Accepted, 7, 13},
      {"inside a frame claimed by noise", bytesOf("SSSSB") + Bytes{1, 2, 3, 4, 'T'} + kValveAck, InternalMatch::Accepted, 10, 13},
      // Behind noise a frame must also end with "E".
      {"behind noise, end byte not E", internalAnswer(kMeter1, 'X') + Bytes(kValveAck.begin(), kValveAck.end() - 1) + Bytes{0x00},
       InternalMatch::UnknownCommand, 0, 0},
      {"behind a bad CRC, not all in", withSwappedCrc(kValveAck) + Bytes(kValveAck.begin(), kValveAck.end() - 1),
       InternalMatch::Dropped, 0, 13},
      {"version 45", versionAnswer(45), InternalMatch::Accepted, 0, 45},
      {"version 141", versionAnswer(141), InternalMatch::Accepted, 0, 141},
      {"version 169", versionAnswer(169), InternalMatch::Accepted, 0, 169},
      {"version, bad CRC, waits", withSwappedCrc(versionAnswer(141, 'w')), InternalMatch::NeedMore, 0, 0},
      {"version, 44 bytes", Bytes(version45.begin(), version45.end() - 1), InternalMatch::NeedMore, 0, 0},
  };
  for (const Case& c : cases) {
    const InternalLocation at = locateExact(c.bytes);
    EXPECT_EQ(at.match, c.match) << c.what;
    if (c.match == InternalMatch::Accepted || c.match == InternalMatch::Dropped) {
      EXPECT_EQ(at.start, c.start) << c.what;
      EXPECT_EQ(at.length, c.length) << c.what;
    }
  }
}

TEST(InternalLocator, SelfTestLengthFollowsTheWheelCount) {
  for (int wheels : {4, 5, 6}) {
    const std::size_t n = 23 + 5 * static_cast<std::size_t>(wheels);
    const Bytes answer = internalAnswer(kMeter1, 'T', readingData(0x43, 0) + Bytes(5 * static_cast<std::size_t>(wheels), 0));
    ASSERT_EQ(answer.size(), n);
    EXPECT_EQ(locateExact(answer, wheels).length, n) << wheels;
    EXPECT_EQ(locateExact(Bytes(answer.begin(), answer.end() - 1), wheels).match, InternalMatch::NeedMore) << wheels;
    // Measured with one wheel fewer, the frame is cut short and fails its CRC.
    EXPECT_EQ(locateExact(answer, wheels - 1).match, InternalMatch::Dropped) << wheels;
  }
}

// A long version answer whose head would pass a shorter check is shown at
// its full length; with the long CRC broken the shorter frame is taken.
TEST(InternalLocator, VersionLengthsAreTriedLongestFirst) {
  Bytes both = versionAnswer(45, 'a');
  both.pop_back();  // the end byte of the short frame becomes text
  Bytes tail(169 - 3 - both.size(), 'b');
  Bytes body(both.begin() + 5, both.end());
  body.insert(body.end(), tail.begin(), tail.end());
  const std::uint16_t crc = InternalCrc16(body);
  both.insert(both.end(), tail.begin(), tail.end());
  both.push_back(static_cast<std::uint8_t>(crc >> 8));
  both.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  both.push_back('E');
  ASSERT_EQ(both.size(), 169u);

  EXPECT_EQ(locateExact(both).length, 169u);
  EXPECT_EQ(locateExact(Bytes(both.begin(), both.begin() + 168)).length, 45u);
  EXPECT_TRUE(locateExact(both).keepsReceived);
  EXPECT_EQ(locateExact(withSwappedCrc(both)).length, 45u);
}


TEST_F(InternalStation, AnswerOneBytePerEventIsAcceptedOnItsLastByte) {
  const Bytes answer = internalAnswer(kMeter1, 'R', readingData(0x43, 0x10));
  ASSERT_EQ(answer.size(), 23u);
  ScriptedReply r = reply(answer, 30, 23);
  r.pieceGapMs = 2;  // bytes at 80, 82, ..., 124
  std::vector<std::pair<std::size_t, bool>> seen;
  for (long long t : {81, 101, 123}) {
    st.loop.schedule(t, [&] { seen.emplace_back(f().state.RecvBuf.size(), f().state.AnswerOk); });
  }
  exchange(r);
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, bool>>{{1, false}, {11, false}, {22, false}}));
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 124);
  EXPECT_EQ(f().edtR.text(), hexText(answer));
  EXPECT_TRUE(f().state.RecvBuf.empty());
}

TEST_F(InternalStation, WhatStandsAroundTheAnswer) {
  const Bytes pre{0xFE, 0xFE, 0xFE};
  struct Case {
    const char* what;
    bool echo;
    Bytes before, after;
    bool preambleShown;
  };
  const std::vector<Case> cases{
      {"bare", false, {}, {}, false},
      {"echo of the request", true, {}, {}, false},
      {"preamble", false, pre, {}, true},
      {"echo, stray bytes and preamble", true, Bytes{0x00, 0x53, 0x53, 0x42, 0x7F} + pre, {}, true},
      {"bytes behind the frame", false, {}, Bytes{0x11, 0x22, 'S', 'S', 'S', 'S', 'B'}, false},
  };
  for (const Case& c : cases) {
    ScriptedReply r = reply(c.before + kValveAck + c.after, 30, 3);
    r.echoFirst = c.echo;
    const long long start = st.loop.nowMs();
    exchange(r);
    EXPECT_TRUE(f().state.AnswerOk) << c.what;
    EXPECT_EQ(f().edtR.text(), (c.preambleShown ? "FE FE FE " : "") + hexText(kValveAck)) << c.what;
    EXPECT_FALSE(f().state.PreambleSeen) << c.what;
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), "阀门打开成功") << c.what;
    EXPECT_LT(st.loop.nowMs() - start, 1000) << c.what;  // ended by the answer, not by the time-out
    st.loop.runFor(100);
  }
}

TEST_F(InternalStation, AnyEndByteIsAccepted) {
  for (std::uint8_t end : {0x00, 0x45, 0xFF}) {
    Bytes answer = kValveAck;
    answer.back() = end;
    exchange(reply(answer));
    EXPECT_TRUE(f().state.AnswerOk) << int(end);
    EXPECT_EQ(f().edtR.text(), hexText(answer));
  }
}

// The echo of a request that itself holds "SSSSB" is not taken for an answer.
TEST_F(InternalStation, EchoHoldingTheAnswerHeaderIsRemovedFirst) {
  const Bytes payload{'S', 'S', 'S', 'S', 'B'};
  ScriptedReply r = reply(kValveAck, 30, 2);
  r.echoFirst = true;
  exchange(r, payload);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().edtR.text(), hexText(kValveAck));
}

TEST_F(InternalStation, APreambleOfAFailedAnswerIsNotShownWithTheNextOne) {
  // The preamble arrives, the frame never completes: the request fails.
  exchange(reply(Bytes{0xFE, 0xFE, 0xFE} + Bytes(kValveAck.begin(), kValveAck.begin() + 8)));
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_TRUE(f().state.PreambleSeen);
  // The next answer has none of its own: edtR shows what arrived.
  exchange(reply(kValveAck));
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().edtR.text(), hexText(kValveAck));
  EXPECT_FALSE(f().state.PreambleSeen);
}

TEST_F(InternalStation, BadCrcIsDroppedAndTheRequestTimesOut) {
  std::size_t afterDrop = 99;
  st.loop.schedule(90, [&] { afterDrop = f().state.RecvBuf.size(); });
  exchange(reply(withSwappedCrc(kValveAck)));
  EXPECT_EQ(afterDrop, 0u);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 50 + 1000);
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), "失败");
}

TEST_F(InternalStation, GoodFrameAfterADroppedOneIsAccepted) {
  st.port.responder = [&](const Bytes&) {
    return std::vector<ScriptedReply>{reply(withSwappedCrc(kValveAck), 30), reply(kValveAck, 200)};
  };
  SendInternalFrame(f(), kReadBroadcast);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 250);
}

TEST_F(InternalStation, UnknownCommandKeepsWaitingAndTheAnswerBehindItIsFound) {
  const Bytes unknown = internalAnswer(kMeter1, 'X');
  exchange(reply(unknown));
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(f().state.RecvBuf, unknown);
  EXPECT_EQ(st.loop.nowMs(), 1050);
  exchange(reply(unknown + kValveAck, 30, 2));
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 1050 + 50 + 30 + 2);
}

// What fails in front of an answer in the same burst does not hide it: a
// frame with a bad CRC, noise holding "SSSSB", a header whose claimed length
// reaches into the answer. The exchange ends answered.
TEST_F(InternalStation, AnAnswerBehindWhatFailsInTheSameBurstIsAccepted) {
  const Bytes read = internalAnswer(kMeter1, 'R', readingData(0x43, 0x10));
  const struct {
    const char* name;
    Bytes before;
    int pieces;
  } cases[] = {
      {"a frame with a bad CRC", withSwappedCrc(read), 1},
      {"a frame with a bad CRC, in pieces", withSwappedCrc(read), 9},
      {"noise holding the header", bytesOf("SSSSB") + Bytes{0x00, 0x13}, 1},
      {"noise claiming a self-test", bytesOf("SSSSB") + Bytes{1, 2, 3, 4, 'T'}, 4},
      {"noise claiming a reading", bytesOf("SSSSB") + Bytes{1, 2, 3, 4, 'R', 0x00}, 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    PageStation<InternalControls> fresh;
    setDecoder(fresh.f(), fresh.entry().protocol, DecodeInternalAnswer);
    std::vector<ExchangeOutcome> outcomes;
    fresh.f().outcomeListeners.push_back([&outcomes](const ExchangeOutcome& o) { outcomes.push_back(o); });
    fresh.port.answerNext(reply(k.before + read, 30, k.pieces));
    SendInternalFrame(fresh.f(), kReadBroadcast);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].verdict, ExchangeVerdict::Answered) << verdictName(outcomes[0].verdict);
    EXPECT_EQ(outcomes[0].answer, read);
    EXPECT_EQ(internalControls(fresh.f()).lblStatus.caption(), "读表成功");
    EXPECT_EQ(fresh.f().edtR.text(), hexText(read));
  }
}

// Nine bytes from the header on: the command byte has not arrived, and the
// decoder waits instead of reading beyond the received bytes.
TEST_F(InternalStation, HeaderWithoutItsCommandByteWaits) {
  ScriptedReply r = reply(Bytes(kValveAck.begin(), kValveAck.begin() + 9));
  std::size_t held = 0;
  st.loop.schedule(150, [&] { held = f().state.RecvBuf.size(); });
  st.port.arriveAt(300, Bytes(kValveAck.begin() + 9, kValveAck.end()));
  exchange(r);
  EXPECT_EQ(held, 9u);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 300);
}

TEST_F(InternalStation, VersionAnswersKeepTheReceivedBytes) {
  for (std::size_t n : {169u, 141u, 45u}) {
    const Bytes answer = versionAnswer(n);
    exchange(reply(answer, 30, 4), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'F'});
    EXPECT_TRUE(f().state.AnswerOk) << n;
    EXPECT_EQ(f().edtR.text(), hexText(answer)) << n;
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), "读版本成功") << n;
    EXPECT_EQ(f().state.RecvBuf, answer) << n;
  }
}

// A 169-byte version answer arriving in pieces: its first 45 and 141 bytes
// fail the shorter checks and are kept until the whole answer is there.
TEST_F(InternalStation, LongVersionAnswerIsAcceptedWhenComplete) {
  const Bytes answer = versionAnswer(169, 'L');
  ScriptedReply r = reply(answer, 30, 13);  // 13 bytes per event
  r.pieceGapMs = 10;
  bool okAfter141 = true;
  st.loop.schedule(80 + 11 * 10 + 1, [&] { okAfter141 = f().state.AnswerOk; });
  exchange(r, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'F'});
  EXPECT_FALSE(okAfter141);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(st.loop.nowMs(), 80 + 12 * 10);
  EXPECT_EQ(f().edtR.text(), hexText(answer));
}

TEST_F(InternalStation, VersionAnswerWithABadCrcIsKeptAndTimesOut) {
  const Bytes bad = withSwappedCrc(versionAnswer(141));
  exchange(reply(bad), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'F'});
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_EQ(f().state.RecvBuf, bad);
}

// The echo's removal can join the parts of a header; the answer is then
// found as if the echo had never been on the line.
TEST_F(InternalStation, HeaderJoinedByTheEchoRemovalIsFound) {
  const Bytes answer = internalAnswer(kMeter1, 'K');
  st.port.responder = [&](const Bytes& written) {
    ScriptedReply r = reply(Bytes(answer.begin(), answer.begin() + 2) + written + Bytes(answer.begin() + 2, answer.end()));
    r.pieces = 4;
    return std::vector<ScriptedReply>{r};
  };
  SendInternalFrame(f(), kReadBroadcast);
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(f().edtR.text(), hexText(answer));
}
