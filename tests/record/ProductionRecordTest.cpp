// The record on the assembled station: what an exchange's outcome becomes,
// and a record that cannot be written (the station tests on and says so once).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <sqlite3.h>

#include <csignal>
#include <filesystem>

#include <memory>
#include <string>

#include "model/ExchangeOutcome.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "tests/store/TempFolder.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Moves the WAL into the file itself, as a closed station's file is.
void sqlite3Checkpoint(RecordDatabase& db) { sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr); }

// Builds what the line would report for one exchange. Only an answered one carries an answering
// address and answer bytes; the other verdicts leave both empty, as when no meter spoke.
ExchangeOutcome outcome(ExchangeVerdict verdict, const std::string& address = "00012345") {
  ExchangeOutcome o;
  o.protocol = 0;  // the lead page, the first registered
  o.verdict = verdict;
  o.command = "btnMeterTest";
  o.automatic = true;
  o.listEntry = 3;
  o.addressSent = address;
  o.addressAnswered = verdict == ExchangeVerdict::Answered ? address : "";
  o.request = {0xFE, 0xFE, 0xFE, 0x42};
  if (verdict == ExchangeVerdict::Answered) o.answer = {0x53, 0x53};
  o.sentAt = {2026, 12, 20, 9, 30, 0};
  o.endedAt = {2026, 12, 20, 9, 30, 1};
  // Differs on purpose from the one second between sentAt and endedAt: the row must show 640, so a
  // duration worked out from the two clock times would be noticed.
  o.durationMs = 640;
  return o;
}

// Calls the listeners directly, with no exchange on the line. A ProductionRecord must already
// exist for the outcome to reach it, and whatever it takes from the page is what the page shows
// during this call.
void tell(TFrmMain& f, const ExchangeOutcome& o) {
  for (auto& listener : f.outcomeListeners) listener(o);
}

class RecordOnStation : public ::testing::Test {
 protected:
  ProductionRecord::Options options(const std::string& path) {
    ProductionRecord::Options o;
    o.path = path;
    o.stationId = "line-3";
    // A fixed offset in minutes keeps the UTC times the same on every host, whatever its time
    // zone.
    o.utcOffset = [](const LocalDateTime&) { return 480; };
    return o;
  }
  // Declared before the station, so the folder is destroyed after it; the records are locals of
  // the tests and end before both.
  TempFolder folder;
  Station station;
};

TEST_F(RecordOnStation, AnOutcomeBecomesOneRecordWithWhatThePageShowed) {
  TFrmMain& f = station.f();
  station.show();
  ProductionRecord record(f, options(folder / "r.sqlite"));
  internalControls(f).lblStatus.setCaption("自检成功");
  internalControls(f).lblValue.setCaption("123.45");
  internalControls(f).lblMStatus.setCaption("阀开");
  internalControls(f).lblg.setCaption("0 0-1");
  internalControls(f).lbls.setVisible(false);
  tell(f, outcome(ExchangeVerdict::Answered));
  // Changed between the two outcomes and before any flush: the first row must still say 自检成功, so
  // the page's values have to be taken when the outcome is told, not when the row is written.
  internalControls(f).lblStatus.setCaption("失败");
  tell(f, outcome(ExchangeVerdict::TimedOut, "00012346"));
  record.flush();

  RecordDatabase db(record.path(), RecordDatabase::Mode::ReadOnly);
  const auto rows = db.after(0, 10);
  ASSERT_EQ(rows.size(), 2u);
  const RecordEntry& good = rows[0];
  EXPECT_EQ(good.stationId, "line-3");
  EXPECT_EQ(good.page, "tsLB");
  EXPECT_EQ(good.localTime, "2026-12-20 09:30:00");
  // 480 minutes are 8 hours: 09:30 local becomes 01:30 UTC on the same day.
  EXPECT_EQ(good.timeUtc, "2026-12-20T01:30:00Z");
  EXPECT_EQ(good.utcOffsetMinutes, 480);
  EXPECT_EQ(good.command, "btnMeterTest");
  EXPECT_TRUE(good.automatic);
  EXPECT_EQ(good.listEntry, 3);
  EXPECT_EQ(good.outcome, "answered");
  EXPECT_EQ(good.request, (Bytes{0xFE, 0xFE, 0xFE, 0x42}));
  EXPECT_EQ(good.answer, (Bytes{0x53, 0x53}));
  EXPECT_EQ(good.durationMs, 640);
  // Gives "(none)" for a control that has no entry, which keeps it apart from one recorded with an
  // empty text.
  auto value = [](const RecordEntry& e, const std::string& name) -> std::string {
    for (const auto& [n, v] : e.values) {
      if (n == name) return v;
    }
    return "(none)";
  };
  EXPECT_EQ(value(good, "lblStatus"), "自检成功");
  EXPECT_EQ(value(good, "lblValue"), "123.45");
  EXPECT_EQ(value(good, "lblMStatus"), "阀开");
  EXPECT_EQ(value(good, "lblg"), "0 0-1");
  EXPECT_EQ(value(good, "lbls"), "(none)");  // hidden: not a wheel of this meter

  // A failed exchange keeps its status, not the previous meter's values.
  const RecordEntry& failed = rows[1];
  EXPECT_EQ(failed.outcome, "timeout");
  EXPECT_EQ(failed.addressSent, "00012346");
  // The page still shows 123.45 and 阀开 from the meter before. Comparing the whole list, not just
  // the status, catches any of them slipping into this row.
  EXPECT_EQ(failed.values, (RecordValues{{"lblStatus", "失败"}}));
  EXPECT_TRUE(f.statusPanels[0].find("记录") == std::string::npos) << f.statusPanels[0];
}

TEST_F(RecordOnStation, AStationIdAndServerComeFromTheSettingsAndAreNeverWritten) {
  station.ini.disk["/station/velmora.ini"]["Record"]["StationId"] = "三号线";
  station.show();
  TFrmMain& f = station.f();
  const RecordSettings s = readRecordSettings(f);
  EXPECT_EQ(s.stationId, "三号线");
  EXPECT_EQ(s.server, "");
  f.FormClose();
  const auto& record = station.ini.disk["/station/velmora.ini"]["Record"];
  // The server was read as empty because its key is absent. A size of 1 shows that neither that
  // reading nor the closing of the window added the key to the section.
  EXPECT_EQ(record.size(), 1u);
  EXPECT_EQ(record.at("StationId"), "三号线");
  // Without a setting the host's name stands for the station.
  ProductionRecord::Options o = options(folder / "r.sqlite");
  o.stationId.clear();
  ProductionRecord own(f, o);
  // The host's name differs from machine to machine, so the test can only ask that there is one.
  EXPECT_FALSE(own.stationId().empty());
}

#ifndef _WIN32
TEST_F(RecordOnStation, AFileThatCannotBeWrittenIsSaidOnceAndTheStationTestsOn) {
  TFrmMain& f = station.f();
  station.show();
  f.statusPanels[0] = "打开串口COM1成功";
  // Mode 0555 stops only a process bound by permission bits, which root is not. The guard lives to
  // the end of the test.
  ObeyFilePermissions obey;
  const std::string closed = folder / "closed";
  std::filesystem::create_directories(closed);
  ::chmod(closed.c_str(), 0555);
  ProductionRecord record(f, options(closed + "/r.sqlite"));
  EXPECT_FALSE(record.open());
  EXPECT_FALSE(record.openError().empty());
  EXPECT_EQ(f.statusPanels[0], "打开串口COM1成功");  // said when the testing begins
  // No flush comes between this and the check of the panel: the operator must be told by the time
  // the listener returns, without waiting for the writer.
  tell(f, outcome(ExchangeVerdict::Answered));
  // With the reason, as the file could not be opened.
  EXPECT_EQ(f.statusPanels[0], std::string(kRecordCannotWrite) + "（" + record.openError() + "）");
  // Another message takes the panel, so a second warning would show itself by overwriting it.
  f.statusPanels[0] = "串口COM1丢失";
  tell(f, outcome(ExchangeVerdict::TimedOut));
  EXPECT_EQ(f.statusPanels[0], "串口COM1丢失");  // once only
  record.flush();
  ASSERT_NE(record.writer(), nullptr);  // a writer that tries again
  EXPECT_EQ(record.writer()->lost(), 2u);

  // The folder made writable again: the next record makes the file.
  ::chmod(closed.c_str(), 0755);
  // The same record object is used on, with no reopening by the test: telling it an outcome must
  // be enough to make the file.
  tell(f, outcome(ExchangeVerdict::Answered, "00000003"));
  record.flush();
  EXPECT_TRUE(record.open());
  RecordDatabase db(record.path(), RecordDatabase::Mode::ReadOnly);
  const auto rows = db.after(0, 10);
  // The two lost outcomes are not written afterwards; the new file begins with the one told after
  // the folder opened up.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].addressSent, "00000003");
  EXPECT_EQ(f.statusPanels[0], "串口COM1丢失");
}
#endif

// A file that is no record (garbage, truncated) is kept under a name that
// says why, a new one takes the records, and the operator is told why.
TEST_F(RecordOnStation, AnUnusableFileIsSetAsideAndANewOneTakesTheRecords) {
  // A whole record of 3,000 rows, as the truncated cases' source.
  const std::string whole = folder / "whole.sqlite";
  {
    RecordDatabase db(whole);
    std::vector<RecordEntry> batch;
    for (int i = 0; i < 3000; ++i) {
      RecordEntry e;
      e.localTime = "2026-12-19 08:00:00";
      // Fifty addresses, 10000000 to 10000049, with 60 rows each.
      e.addressSent = std::to_string(10000000 + i % 50);
      e.outcome = "answered";
      e.values = {{"lblValue", std::string(100, 'x')}};
      batch.push_back(e);
    }
    db.append(batch);
    sqlite3Checkpoint(db);
  }
  // Takes the main file alone, so rows still in the WAL would be missing. Even a tenth of it must
  // keep the SQLite header at the start, or that case would count as "not-a-database" instead of
  // "damaged".
  const std::string source = readText(whole);
  struct Case {
    const char* what;
    std::string bytes;
    const char* word;  // in the name of the file set aside
  };
  const std::vector<Case> cases{
      {"garbage", "this is the history, not a database\r\n" + std::string(5000, 'g'), "not-a-database"},
      {"truncated to half", source.substr(0, source.size() / 2), "damaged"},
      {"truncated to a tenth", source.substr(0, source.size() / 10), "damaged"},
  };
  for (const Case& c : cases) {
    TempFolder home;
    const std::string path = home / "velmora-record.sqlite";
    writeText(path, c.bytes);
    TFrmMain& f = station.f();
    f.statusPanels[0] = "打开串口COM1成功";
    std::vector<std::string> reported;
    ProductionRecord::Options o = options(path);
    o.report = [&](const std::string& text) { reported.push_back(text); };
    // Fixes the time in the new name: 2027-01-04 00:15:00 becomes the ending "-20270104-001500".
    o.now = [] { return LocalDateTime{2027, 1, 4, 0, 15, 0}; };
    {
      // The inner block ends the record before its files are read back, and before the next case
      // puts another record on the same window.
      ProductionRecord record(f, o);
      tell(f, outcome(ExchangeVerdict::Answered, "00000001"));
      record.flush();
      tell(f, outcome(ExchangeVerdict::Answered, "00000002"));
      record.flush();
      EXPECT_TRUE(record.open()) << c.what;
      EXPECT_EQ(record.writer()->lost(), 0u) << c.what;
    }
    const std::string aside = path + "." + c.word + "-20270104-001500";
    ASSERT_TRUE(std::filesystem::exists(aside)) << c.what;
    EXPECT_EQ(readText(aside), c.bytes) << c.what << ": kept as it was";
    RecordDatabase db(path, RecordDatabase::Mode::ReadOnly);
    const auto rows = db.after(0, 10);
    ASSERT_EQ(rows.size(), 2u) << c.what;
    // The new file numbers its rows from 1 again.
    EXPECT_EQ(rows[0].seq, 1) << c.what;
    EXPECT_EQ(rows[0].addressSent, "00000001") << c.what;
    // Told once, with the reason and the name it now has; the status bar too.
    ASSERT_EQ(reported.size(), 1u) << c.what;
    EXPECT_NE(reported[0].find(kRecordSetAside), std::string::npos) << reported[0];
    EXPECT_NE(reported[0].find("velmora-record.sqlite." + std::string(c.word) + "-20270104-001500"), std::string::npos)
        << reported[0];
    // The word is a C string; wrapping one side in std::string makes this compare the text and not
    // two pointers.
    EXPECT_NE(reported[0].find(c.word == std::string("damaged") ? "malformed" : "not a database"), std::string::npos)
        << reported[0];
    EXPECT_EQ(f.statusPanels[0], reported[0]) << c.what;
  }
}

// A reader in the middle of a read holds the file open, and Windows renames
// no open file: the set-aside tries again a few times within a second, and
// then says the file cannot be set aside and keeps it as it is.
TEST_F(RecordOnStation, AFileAReaderHoldsIsSetAsideWhenItLetsGoAndNeverWaitedForLong) {
#ifdef _WIN32
  const bool renamesOpenFiles = false;
#else
  const bool renamesOpenFiles = true;
#endif
  // Of the four pairings of platform and reader, only a reader that never lets go on Windows keeps
  // the file from being set aside.
  for (const bool letsGo : {true, false}) {
    SCOPED_TRACE(letsGo ? "the reader lets go at the first wait" : "the reader never lets go");
    TempFolder home;
    const std::string path = home / "velmora-record.sqlite";
    const std::string garbage = "this is the history, not a database\r\n" + std::string(5000, 'g');
    writeText(path, garbage);
    sqlite3* reader = nullptr;
    // SQLite opens even garbage without an error, as it checks the content only at first use. The
    // open handle is all that is needed here.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<int> waits;
    ProductionRecord::Options o = options(path);
    o.now = [] { return LocalDateTime{2027, 1, 4, 0, 15, 0}; };
    // Stands in for the real wait, so the test does not sleep, and gives the reader a moment to
    // let go between two attempts.
    o.waitToSetAside = [&](int ms) {
      waits.push_back(ms);
      if (letsGo && reader) {
        sqlite3_close(reader);
        // Cleared so that neither a later wait nor the close after the block closes it a second
        // time.
        reader = nullptr;
      }
    };
    TFrmMain& f = station.f();
    const std::string aside = path + ".not-a-database-20270104-001500";
    {
      ProductionRecord record(f, o);
      // Copied before any outcome is told, so waits from later attempts do not count towards those
      // of the start.
      const std::vector<int> atStart = waits;
      int waited = 0;
      for (const int ms : atStart) waited += ms;
      EXPECT_LE(waited, 1000);
      if (letsGo || renamesOpenFiles) {
        EXPECT_TRUE(record.open()) << record.openError();
        // Where open files can be renamed the first attempt succeeds, with no wait. On Windows the
        // first fails, the reader closes during the one wait and the second succeeds.
        EXPECT_EQ(atStart.size(), renamesOpenFiles ? 0u : 1u);
        tell(f, outcome(ExchangeVerdict::Answered, "00000001"));
        record.flush();
        EXPECT_EQ(record.writer()->lost(), 0u);
      } else {
        EXPECT_FALSE(record.open());
        EXPECT_NE(record.openError().find("it cannot be set aside"), std::string::npos) << record.openError();
        // Each wait doubles the last: 50 + 100 + 200 + 400 = 750 ms, under the limit of 1000
        // checked above.
        EXPECT_EQ(atStart, (std::vector<int>{50, 100, 200, 400}));
        // The operator is told why.
        tell(f, outcome(ExchangeVerdict::Answered, "00000001"));
        EXPECT_NE(f.statusPanels[0].find("it cannot be set aside"), std::string::npos) << f.statusPanels[0];
        record.flush();
      }
    }
    // Still open if no wait was asked for or the reader never let go.
    if (reader) sqlite3_close(reader);
    if (letsGo || renamesOpenFiles) {
      EXPECT_EQ(readText(aside), garbage) << "kept as it was";
      RecordDatabase db(path, RecordDatabase::Mode::ReadOnly);
      EXPECT_EQ(db.after(0, 10).size(), 1u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(aside));
      EXPECT_EQ(readText(path), garbage) << "left as it was";
    }
  }
}

#ifndef _WIN32
// A full disk, as the process sees it: no file may grow.
class FullDisk {
 public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Writing past the limit raises SIGXFSZ, which would end the process by default. Ignored, it
    // lets the write fail with an error the writer can report. It stays ignored after the
    // destructor.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved_;
    // Lowers the soft limit alone; the hard one stays, so the destructor may raise the soft one
    // again. The limit holds for every file the process writes, so keep the object's scope short.
    full.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &full);
  }
  ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(RecordOnStation, ADiskThatFillsIsSaidOnceAndLaterRecordsAreKeptAgain) {
  TFrmMain& f = station.f();
  station.show();
  ProductionRecord record(f, options(folder / "r.sqlite"));
  ASSERT_TRUE(record.open());
  tell(f, outcome(ExchangeVerdict::Answered, "00000001"));
  record.flush();
  f.statusPanels[0] = "打开串口COM1成功";
  {
    FullDisk full;
    tell(f, outcome(ExchangeVerdict::Answered, "00000002"));
    // Flushed while the limit still holds; otherwise the row might be written after it is lifted.
    record.flush();
    tell(f, outcome(ExchangeVerdict::Answered, "00000003"));
    record.flush();
  }
  // The file did open, so the reason comes from the writer's last error and not from openError().
  EXPECT_EQ(f.statusPanels[0], std::string(kRecordCannotWrite) + "（" + record.writer()->lastError() + "）");
  EXPECT_FALSE(record.writer()->lastError().empty());
  // How many of the two are lost is left open; the sum at the end accounts for them.
  EXPECT_GE(record.writer()->lost(), 1u);
  f.statusPanels[0] = "串口COM1丢失";
  tell(f, outcome(ExchangeVerdict::Answered, "00000004"));
  record.flush();
  EXPECT_EQ(f.statusPanels[0], "串口COM1丢失");

  RecordDatabase db(record.path(), RecordDatabase::Mode::ReadOnly);
  const auto rows = db.after(0, 10);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().addressSent, "00000001");
  EXPECT_EQ(rows.back().addressSent, "00000004");
  // Each of the four outcomes is either a row or counted as lost, never both: with two lost, rows
  // 1 and 4 remain; with one lost, three rows.
  EXPECT_EQ(rows.size() + record.writer()->lost(), 4u);
}
#endif

// The programs end the record before the window: outcomes after that do nothing.
TEST_F(RecordOnStation, TheWindowMayOutliveTheRecord) {
  TFrmMain& f = station.f();
  {
    ProductionRecord record(f, options(folder / "r.sqlite"));
  }
  // The window is still there to tell its listeners, and nothing of the ended record may be
  // touched by it.
  tell(f, outcome(ExchangeVerdict::Answered));
  RecordDatabase db(folder / "r.sqlite", RecordDatabase::Mode::ReadOnly);
  // The file was made without any outcome, and must still hold no row.
  EXPECT_EQ(db.count({}), 0);
}

}  // namespace
