// The line trace: one line per frame in the file, with the port's time,
// the direction, the page, the bytes and the exchange's outcome; daily
// beside the history when the settings ask for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Version.h"
#include "station/FrameTrace.h"
#include "tests/dlt645/Dlt645Station.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const Bytes kRead645 = meterFrame(0x81, "43 C3 69 84 7B 53");

// Every line of the file, the comment lines that open a program's part included.
std::vector<std::string> allLinesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The frames' lines, as a reader of the trace takes them.
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  for (std::string& line : allLinesOf(path)) {
    if (line.rfind("#", 0) != 0) lines.push_back(std::move(line));
  }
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

// Each program that opens the file (a daily file goes on over several
// runs, perhaps of several versions) first names itself and its version as
// --version prints them.
TEST_F(TraceOn645, EachOpeningOfAFileBeginsWithTheProgramAndItsVersion) {
  ASSERT_FALSE(stationVersion().empty());
  const std::string later = (dir / "later.txt").string();
  const auto readOnce = [this] {
    answerNext(kRead645, 40);
    f().click(p().btnDb);
  };
  {
    FrameTrace trace(f(), [this](const LocalDateTime&) { return path; }, {"velmora-cli", {}});
    readOnce();
  }
  {
    // A new file when the day (here: the second) changes.
    FrameTrace trace(f(), [&](const LocalDateTime& at) { return at.second < 3 ? path : later; }, {"velmora", {}});
    readOnce();
    st.loop.runFor(3000);
    readOnce();
  }
  const std::string version(stationVersion());
  const std::vector<std::string> first = allLinesOf(path);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[0], "# velmora-cli " + version);
  EXPECT_EQ(first[1].substr(24, 9), "TX ts645 ");
  EXPECT_EQ(first[3], "# velmora " + version);
  EXPECT_EQ(first[5].substr(24, 9), "RX ts645 ");
  const std::vector<std::string> second = allLinesOf(later);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], "# velmora " + version);
  EXPECT_EQ(traceHeading("velmora-sim"), "# velmora-sim " + version);
}

// A file that cannot be written is said once, in the status bar and to the
// report (the runner's standard error), with the file and why; the reads go
// on and every later frame is tried again without a word.
TEST_F(TraceOn645, AFileThatCannotBeWrittenIsSaidOnceAndTheStationGoesOn) {
  std::ofstream(dir / "plain") << "a file, not a folder";
  const struct {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"no such folder", (dir / "no-such-folder" / "t.txt").string(), "路径不存在"},
#ifdef _WIN32
      // Windows finds no such path where POSIX finds a file in the way.
      {"a file in the folder's place", (dir / "plain" / "t.txt").string(), "路径不存在"},
#else
      {"a file in the folder's place", (dir / "plain" / "t.txt").string(), "路径中有一项不是文件夹"},
      {"a full disk", "/dev/full", "磁盘已满"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> reports;
    FrameTrace trace(f(), [&c](const LocalDateTime&) { return c.path; },
                     {"velmora", [&reports](const std::string& text) { reports.push_back(text); }});
    f().statusPanels[0].clear();
    for (int i = 0; i < 3; ++i) {
      p().lblTxzt.setCaption("");
      answerNext(kRead645, 40);
      f().click(p().btnDb);
      EXPECT_EQ(p().lblTxzt.caption(), "读表成功");
    }
    EXPECT_TRUE(trace.failed());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(std::string(kTraceCannotWrite) + "：" + c.path + "：" + c.reason, 0), 0u) << reports[0];
    EXPECT_EQ(f().statusPanels[0], reports[0]);
  }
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
