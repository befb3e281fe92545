// The line trace: one line per frame in the file, with the port's time,
// the direction, the page, the bytes and the exchange's outcome; daily
// beside the history when the settings ask for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "station/FrameTrace.h"
#include "tests/dlt645/Dlt645Station.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const Bytes kRead645 = meterFrame(0x81, "43 C3 69 84 7B 53");

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TraceOn645 : public Dlt645Station {
 protected:
  void SetUp() override {
    Dlt645Station::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("velmora-trace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "trace.txt").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(TraceOn645, EachFrameALineInTheOrderOfTheLineOnceItsOutcomeIsKnown) {
  FrameTrace trace(f(), [this](const LocalDateTime&) { return path; });
  const long long t0 = st.loop.nowMs();
  answerNext(kRead645, 40, 2);
  f().click(p().btnDb);
  // Nothing answers the second read (the address the first answer showed);
  // noise comes after its time-out.
  f().click(p().btnDb);
  const long long t1 = st.loop.nowMs();
  st.port.arriveAt(t1 + 100, hexBytes("00 11"));
  st.loop.runFor(300);
  std::string request = hexText(st.port.writes().front());
  request.pop_back();
  std::string second = hexText(st.port.writes().back());
  second.pop_back();
  std::string answer = hexText(kRead645);
  answer.pop_back();
  const std::vector<std::string> lines = linesOf(path);
  ASSERT_EQ(lines.size(), 3u) << "the stray bytes wait until a frame follows them or the trace ends";
  EXPECT_EQ(lines[0], formatTimeStampMs(ScriptedPort::stampAt(t0)) + " TX ts645 " + request + " answered");
  EXPECT_EQ(lines[1], formatTimeStampMs(ScriptedPort::stampAt(t0 + 40)) + " RX ts645 " + answer + " answered");
  EXPECT_EQ(lines[2].substr(24), "TX ts645 " + second + " timeout");
  trace.flush();
  const std::vector<std::string> all = linesOf(path);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3], formatTimeStampMs(ScriptedPort::stampAt(t1 + 100)) + " RX ts645 00 11 stray");
}

TEST_F(TraceOn645, AnExchangeStillOpenIsWrittenAsOpenWhenTheTraceEnds) {
  {
    FrameTrace trace(f(), [this](const LocalDateTime&) { return path; });
    // The trace ends while the exchange waits: its frames are written all the same.
    f().frames.written(ScriptedPort::stampAt(5), 5, 1, 99, hexBytes("01"));
  }
  const std::vector<std::string> lines = linesOf(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "2027-01-04 00:00:00.005 TX ts645 01 open");
}

TEST_F(TraceOn645, AFileThatCannotBeOpenedIsReportedAndTheStationGoesOn) {
  FrameTrace trace(f(), [this](const LocalDateTime&) { return (dir / "no-such-folder" / "t.txt").string(); });
  answerNext(kRead645, 40);
  f().click(p().btnDb);
  EXPECT_TRUE(trace.failed());
  EXPECT_EQ(p().lblTxzt.caption(), "读表成功");
}

TEST(DailyTrace, BesideTheHistoryInTheMonthFolderOnlyWhenTheSettingsAskForIt) {
  {
    Station st;
    st.show();
    EXPECT_FALSE(st.f().lineTraceDaily);
    st.f().FormClose();
    for (const auto& [file, sections] : st.ini.disk) {
      if (sections.count("Comm")) {
        EXPECT_FALSE(sections.at("Comm").count("LineTrace")) << "never written";
      }
    }
  }
  Station st;
  st.ini.disk["/station/velmora.ini"]["Comm"]["LineTrace"] = "1";
  st.show();
  EXPECT_TRUE(st.f().lineTraceDaily);
  const FrameTrace::PathFor pathFor = dailyTraceBesideHistory(st.f());
  EXPECT_EQ(pathFor(LocalDateTime{2027, 1, 4, 23, 59, 59, 999}),
            "/station/HistoryDaily/2027/01/通讯跟踪2027年01月04日.txt");
  EXPECT_TRUE(st.files.exists("/station/HistoryDaily/2027/01"));
  EXPECT_EQ(pathFor(LocalDateTime{2027, 2, 1, 0, 0, 0, 0}), "/station/HistoryDaily/2027/02/通讯跟踪2027年02月01日.txt");
  EXPECT_TRUE(st.files.exists("/station/HistoryDaily/2027/02"));
}

}  // namespace
