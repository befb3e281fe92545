// The record sent to a real PostgreSQL server, which the script around this
// program starts (VELMORA_PG_SERVER; VELMORA_PG_STOP and VELMORA_PG_START
// stop and start it, VELMORA_PG_FREEZE and VELMORA_PG_THAW SIGSTOP and
// SIGCONT its processes; the password in the PGPASSFILE it names): every
// local record on the server exactly once, whatever the server, the files
// or the texts do.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>
#include <memory>
#include <string>
#include <thread>

#include "model/FrmMain.h"
#include "record/MeterTestRecord.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "record/RecordOutbox.h"
#include "record/plant/PlantOutbox.h"
#include "record/plant/ServerText.h"
#include "station/Plan.h"
#include "station/PlanRunner.h"
#include "tests/store/TempFolder.h"
#include "tests/support/OpenConnections.h"
#include "tests/support/PlanRig.h"
#ifdef VELMORA_CLI_BINARY
#include "tests/sim/ChildProcess.h"
#endif
#include "tests/support/PlanRig.h"
#include "tests/support/SimStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Waits in real time (the outbox is a thread) until done() or the time is up.
template <class Done>
bool within(int ms, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string query(const std::string& server, const std::string& sql) {
  PGconn* c = PQconnectdb(server.c_str());
  std::string out = "(no connection)";
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : PQerrorMessage(c);
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

// Runs sql on the server; "" when it went, else the server's reason.
std::string run(const std::string& server, const std::string& sql) {
  PGconn* c = PQconnectdb(server.c_str());
  std::string out = PQerrorMessage(c);
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    out = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK ? "" : PQerrorMessage(c);
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

// What an outbox told (the runner's standard error), also printed.
class Told {
 public:
  OutboxReport report() {
    return [this](const std::string& line) {
      std::fprintf(stderr, "outbox: %s\n", line.c_str());
      std::lock_guard lock(m_);
      lines_.push_back(line);
    };
  }
  int starting(const std::string& prefix) {
    std::lock_guard lock(m_);
    int n = 0;
    for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

// n records of one station, numbered from first in their address, written
// to the file at path.
void appendRecords(const std::string& path, const std::string& station, int first, int n,
                   const std::string& tag = "A") {
  RecordDatabase db(path);
  std::vector<RecordEntry> batch;
  for (int i = first; i < first + n; ++i) {
    RecordEntry e;
    e.stationId = station;
    e.timeUtc = "2026-12-20T01:00:00Z";
    e.localTime = "2026-12-20 09:00:00";
    e.outcome = "answered";
    e.addressSent = tag + std::to_string(10000000 + i);
    e.request = {0xFE, 0x42, static_cast<std::uint8_t>(i)};
    batch.push_back(e);
  }
  db.append(batch);
}

std::string fileIdOf(const std::string& path) {
  RecordDatabase db(path);
  return db.fileId();
}

bool hasNotice(PlantOutbox& outbox, OutboxNotice::Kind kind, std::vector<OutboxNotice>& seen) {
  for (auto& n : outbox.takeNotices()) seen.push_back(n);
  for (const auto& n : seen) {
    if (n.kind == kind) return true;
  }
  return false;
}

const PlantOutbox::Timing kQuick{50, 200, 8, 20000, 10};
// Looks 200 ms apart: long enough to see the file free between two of them.
const PlantOutbox::Timing kLooksApart{200, 200, 8, 20000, 10};

sim::SimConfig goodAndSilent() {
  sim::SimConfig config;
  sim::InternalMeterConfig good;
  good.address = "00000001";
  sim::InternalMeterConfig silent = good;
  silent.address = "00000002";
  silent.faults.silentEvery = 1;
  config.devices = {good, silent};
  return config;
}

class PlantRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    server = env("VELMORA_PG_SERVER");
    if (server.empty()) GTEST_SKIP() << "needs a server: run through tests/record/plant/plant_roundtrip.sh";
  }
  // A station's record at path sending to the server; outbox is the
  // outbox the record makes, with these timings.
  ProductionRecord::Options withOutbox(const std::string& path, const std::string& station, PlantOutbox::Timing timing,
                                       PlantOutbox*& outbox) {
    ProductionRecord::Options o;
    o.path = path;
    o.stationId = station;
    o.server = server;
    o.makeOutbox = [&outbox, timing](const std::string& file, const std::string& url, const std::string&,
                                     const OutboxReport&) {
      auto made = std::make_unique<PlantOutbox>(file, url, timing);
      outbox = made.get();
      return made;
    };
    return o;
  }
  std::string server;
};

TEST_F(PlantRoundTrip, EveryRecordArrivesOnceThoughTheServerStopsMidPass) {
  TempFolder folder;
  SimStation st(goodAndSilent());
  TFrmMain& f = st.f();
  PlantOutbox* outbox = nullptr;
  const ProductionRecord::Options o =
      withOutbox(folder / "velmora-record.sqlite", "line-3", PlantOutbox::Timing{50, 200, 7}, outbox);
  ProductionRecord record(f, o);
  ASSERT_NE(outbox, nullptr);
  f.ckAssignSelectedMeterList.setChecked(true);
  for (int i = 0; i < 25; ++i) f.cklbMeterList.setItemChecked(i, i < 2);
  f.cbxTest.setChecked(true);
  f.click(f.cbxTest);

  auto pass = [&](long long ms) {
    st.loop.runFor(ms);
    record.flush();
  };
  pass(20000);
  ASSERT_TRUE(within(20000, [&] { return outbox->sentUpTo() == record.writer()->lastSeq(); }))
      << outbox->sentUpTo() << " of " << record.writer()->lastSeq();
  const std::int64_t beforeStop = record.writer()->lastSeq();

  ASSERT_EQ(std::system(env("VELMORA_PG_STOP").c_str()), 0);
  pass(20000);
  outbox->wake();
  ASSERT_TRUE(within(10000, [&] { return outbox->unreachable(); }));
  pass(4000);  // the next outcome tells the operator
  EXPECT_EQ(f.statusPanels[0], kRecordServerUnreachable);
  EXPECT_GT(record.writer()->lastSeq(), beforeStop);  // the station tested on
  EXPECT_EQ(outbox->sentUpTo(), beforeStop);

  ASSERT_EQ(std::system(env("VELMORA_PG_START").c_str()), 0);
  pass(20000);
  f.cbxTest.setChecked(false);
  f.click(f.cbxTest);
  pass(5000);
  const std::int64_t last = record.writer()->lastSeq();
  ASSERT_TRUE(within(30000, [&] { return outbox->sentUpTo() == last; })) << outbox->sentUpTo() << " of " << last;
  EXPECT_FALSE(outbox->unreachable());

  RecordDatabase local(o.path, RecordDatabase::Mode::ReadOnly);
  const std::int64_t count = local.count({});
  EXPECT_EQ(count, last);
  const std::string mine = "FROM velmora_records WHERE station_id = 'line-3'";
  EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine), std::to_string(count));
  EXPECT_EQ(query(server, "SELECT COUNT(DISTINCT seq) " + mine), std::to_string(count));
  EXPECT_EQ(query(server, "SELECT MIN(seq) " + mine), "1");
  EXPECT_EQ(query(server, "SELECT MAX(seq) " + mine), std::to_string(last));
  EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine + " AND outcome = 'timeout'"),
            std::to_string(local.count([] {
              RecordFilter failed;
              failed.outcome = RecordFilter::Outcome::Failed;
              return failed;
            }())));
  // The bytes on the line arrive as they were written.
  const RecordEntry first = local.after(0, 1).front();
  EXPECT_EQ(query(server, "SELECT upper(encode(request, 'hex')) " + mine + " AND seq = 1"),
            [&] {
              std::string hex = hexText(first.request);
              std::string packed;
              for (char c : hex) {
                if (c != ' ') packed += c;
              }
              return packed;
            }());
}

TEST_F(PlantRoundTrip, ABatchSentAgainAfterALostMarkArrivesOnce) {
  TempFolder folder;
  Told told;
  const std::string path = folder / "velmora-record.sqlite";
  {
    RecordDatabase db(path);
    std::vector<RecordEntry> batch;
    for (int i = 0; i < 30; ++i) {
      RecordEntry e;
      e.stationId = "line-9";
      e.timeUtc = "2026-12-20T01:00:00Z";
      e.localTime = "2026-12-20 09:00:00";
      e.outcome = "answered";
      e.addressSent = std::to_string(10000000 + i);
      batch.push_back(e);
    }
    db.append(batch);
  }
  for (int round = 0; round < 2; ++round) {
    {
      PlantOutbox outbox(path, server, PlantOutbox::Timing{50, 200, 8}, "", told.report());
      ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 30; }));
    }
    // What a crash between the server's commit and the local mark leaves.
    RecordDatabase db(path);
    db.setSentUpTo(withoutPassword(server), 0);
  }
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'line-9'"), "30");
}

// Plants clone one PC image onto every station, StationId and all; and a
// station's new file (a new disk) numbers its records from 1 again.
TEST_F(PlantRoundTrip, TwoFilesOfOneStationIdEachDeliverEveryRecord) {
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "two stations at once" : "a station's new file");
    const std::string station = atOnce ? "SAME-ID-TWO" : "SAME-ID-NEW";
    TempFolder a, b;
    const std::string first = a / "velmora-record.sqlite", second = b / "velmora-record.sqlite";
    appendRecords(first, station, 1, 11, "A");
    appendRecords(second, station, 1, 11, "B");
    Told told;
    {
      auto one = std::make_unique<PlantOutbox>(first, server, kQuick, station, told.report());
      if (!atOnce) {
        ASSERT_TRUE(within(20000, [&] { return one->sentUpTo() == 11; }));
        one.reset();
      }
      PlantOutbox two(second, server, kQuick, station, told.report());
      ASSERT_TRUE(within(20000, [&] { return (!one || one->sentUpTo() == 11) && two.sentUpTo() == 11; }));
    }
    const std::string mine = "FROM velmora_records WHERE station_id = '" + station + "'";
    EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine), "22");
    EXPECT_EQ(query(server, "SELECT COUNT(DISTINCT address_sent) " + mine), "22");
    EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine + " AND file_id = '" + fileIdOf(second) + "'"), "11");
    EXPECT_EQ(told.starting(kRecordServerConflict), 0);
  }
}

// A record file found unusable in use is set aside under another name, with
// its journal, and a new file takes the name (as the writer does): the
// outbox sends what the old file still held and then the new file's
// records, without waiting for anything else to open the file again.
// Between its looks (every poll, 200 ms here) the outbox keeps no
// connection to the file: the station must be free to set the file aside,
// and Windows renames no file that is open.
TEST_F(PlantRoundTrip, BetweenItsLooksTheOutboxKeepsNoConnectionToTheFile) {
  TempFolder a;
  const std::string path = a / "velmora-record.sqlite";
  appendRecords(path, "LETS-GO", 1, 3, "A");
  Told told;
  PlantOutbox outbox(path, server, kLooksApart, "LETS-GO", told.report());
  ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 3; }));
  EXPECT_TRUE(within(5000, [&] { return openConnectionsTo(path) == 0; })) << openConnectionsTo(path);
  appendRecords(path, "LETS-GO", 4, 2, "A");
  ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 5; }));
  EXPECT_TRUE(within(5000, [&] { return openConnectionsTo(path) == 0; })) << openConnectionsTo(path);
}

TEST_F(PlantRoundTrip, AfterAFileSwapTheOutboxSendsTheOldFilesRestAndFollowsTheNewFile) {
  TempFolder a;
  const std::string path = a / "velmora-record.sqlite";
  const std::string station = "SWAPPED-FILE";
  appendRecords(path, station, 1, 3, "A");
  const std::string oldId = fileIdOf(path);
  Told told;
  PlantOutbox outbox(path, server, kLooksApart, station, told.report());
  ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 3; }));
  // Two more in the old file, then at once the swap: the outbox had no
  // time to send them.
  appendRecords(path, station, 4, 2, "A");
  const std::string aside = path + ".damaged-20270104-001500";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::rename(path + suffix, aside + suffix, ignored);
  }
  appendRecords(path, station, 1, 4, "B");
  const std::string newId = fileIdOf(path);
  ASSERT_NE(newId, oldId);
  const std::string mine = "SELECT COUNT(*) FROM velmora_records WHERE station_id = '" + station + "' AND file_id = '";
  EXPECT_TRUE(within(20000, [&] { return query(server, mine + newId + "'") == "4"; }))
      << "the new file's records on the server: " << query(server, mine + newId + "'");
  EXPECT_EQ(query(server, mine + oldId + "'"), "5");
  EXPECT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 4; }));
  EXPECT_EQ(told.starting(kRecordServerConflict), 0);
}

// A record file copied with an image onto a second station: the same id,
// and from the copy on, other records under the same keys.
TEST_F(PlantRoundTrip, ADifferentRecordUnderAKeyTheServerHoldsIsALoudErrorAndSetAside) {
  TempFolder a, b;
  const std::string original = a / "velmora-record.sqlite", copy = b / "velmora-record.sqlite";
  appendRecords(original, "CLONED", 1, 5, "A");
  std::filesystem::copy_file(original, copy);
  appendRecords(original, "CLONED", 6, 3, "A");
  appendRecords(copy, "CLONED", 6, 3, "B");
  ASSERT_EQ(fileIdOf(original), fileIdOf(copy));
  Told told;
  {
    PlantOutbox outbox(original, server, kQuick, "CLONED", told.report());
    ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 8; }));
  }
  PlantOutbox outbox(copy, server, kQuick, "CLONED", told.report());
  ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 8; }));
  std::vector<OutboxNotice> seen;
  EXPECT_TRUE(hasNotice(outbox, OutboxNotice::Kind::Conflict, seen));
  EXPECT_EQ(outbox.setAside(), 3u);  // 6 to 8; 1 to 5 are the same records
  EXPECT_EQ(told.starting(kRecordServerConflict), 3);
  EXPECT_FALSE(outbox.unreachable());
  // The server keeps what it had.
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'CLONED'"), "8");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'CLONED' AND address_sent LIKE 'B%'"),
            "0");
}

// The server loses rows it had committed: the table dropped in the middle
// of a pass, or the server restored from a copy older than the station's
// mark (rows 5 to 9 gone, and the server restarted).
TEST_F(PlantRoundTrip, ADroppedTableOrARestoredServerGetsEveryRecordBack) {
  struct Case {
    const char* name;
    std::string station, damage;
    bool restart;
    std::uint64_t resent;
  };
  for (const Case& c : {Case{"dropped table", "LOSES-TABLE", "DROP TABLE velmora_records", false, 30},
                        Case{"restored from an earlier copy", "LOSES-ROWS",
                             "DELETE FROM velmora_records WHERE station_id = 'LOSES-ROWS' AND seq BETWEEN 5 AND 9",
                             true, 5}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder / "velmora-record.sqlite";
    appendRecords(path, c.station, 1, 30);
    Told told;
    PlantOutbox outbox(path, server, kQuick, c.station, told.report());
    ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 30; }));
    ASSERT_EQ(run(server, c.damage), "");
    if (c.restart) {
      ASSERT_EQ(std::system(env("VELMORA_PG_STOP").c_str()), 0);
      ASSERT_EQ(std::system(env("VELMORA_PG_START").c_str()), 0);
    }
    appendRecords(path, c.station, 31, 5);
    outbox.wake();
    const std::string mine = "FROM velmora_records WHERE station_id = '" + c.station + "'";
    EXPECT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 35 && query(server, "SELECT COUNT(*) " + mine) == "35"; }))
        << query(server, "SELECT COUNT(*) " + mine);
    EXPECT_EQ(query(server, "SELECT COUNT(DISTINCT seq) " + mine), "35");
    EXPECT_EQ(outbox.resent(), c.resent);
    std::vector<OutboxNotice> seen;
    EXPECT_TRUE(hasNotice(outbox, OutboxNotice::Kind::Resent, seen));
    EXPECT_EQ(told.starting(kRecordServerResent), 1);
  }
}

// GBK typed into the runner, a byte no code page has, and a file written
// before every text was made UTF-8.
TEST_F(PlantRoundTrip, ATextThatIsNotUtf8NeitherBlocksNorCorrupts) {
  TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  appendRecords(path, "NOT-UTF8", 1, 3);
  {
    RecordDatabase db(path);
    RecordEntry e;
    e.stationId = "NOT-UTF8";
    e.timeUtc = "2026-12-20T01:00:00Z";
    e.localTime = "2026-12-20 09:00:00";
    e.outcome = "answered";
    e.values = {{"lblMStatus", "\xB7\xA7\xBF\xAA"}};  // GBK
    e.command = "btn\xFF";
    std::vector<RecordEntry> batch{e, e};
    db.append(batch);
    // As an older station wrote it: GBK in the file itself.
    sqlite3_exec(db.handle(), "UPDATE records SET page = CAST(x'B7A7BFAA' AS TEXT) WHERE seq = 5", nullptr, nullptr,
                 nullptr);
  }
  appendRecords(path, "NOT-UTF8", 6, 8);
  Told told;
  PlantOutbox outbox(path, server, kQuick, "NOT-UTF8", told.report());
  ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 13; })) << outbox.sentUpTo() << " of 13";
  const std::string mine = "FROM velmora_records WHERE station_id = 'NOT-UTF8'";
  EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine), "13");
  EXPECT_EQ(query(server, "SELECT value_texts " + mine + " AND seq = 4"), "{\"lblMStatus\":\"阀开\"}");
  EXPECT_EQ(query(server, "SELECT command " + mine + " AND seq = 4"), "btn\xEF\xBF\xBD");
  EXPECT_EQ(query(server, "SELECT page " + mine + " AND seq = 5"), "阀开");
  EXPECT_EQ(outbox.setAside(), 0u);
}

// A record the server refuses whatever its text (here a time the server
// cannot read) is set aside with the reason; the others go on, and the
// connection is not blamed.
TEST_F(PlantRoundTrip, ARecordTheServerRefusesIsSetAsideWithItsReasonAndTheOthersGoOn) {
  TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  appendRecords(path, "REFUSED", 1, 2);
  {
    RecordDatabase db(path);
    RecordEntry e;
    e.stationId = "REFUSED";
    e.timeUtc = "not a time";
    e.localTime = "2026-12-20 09:00:00";
    e.outcome = "answered";
    std::vector<RecordEntry> batch{e};
    db.append(batch);
  }
  appendRecords(path, "REFUSED", 4, 7);
  Told told;
  {
    PlantOutbox outbox(path, server, kQuick, "REFUSED", told.report());
    ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 10; })) << outbox.sentUpTo() << " of 10";
    EXPECT_EQ(outbox.setAside(), 1u);
    EXPECT_FALSE(outbox.unreachable());
    std::vector<OutboxNotice> seen;
    ASSERT_TRUE(hasNotice(outbox, OutboxNotice::Kind::Refused, seen));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_NE(seen.front().text.find("第 3 条"), std::string::npos) << seen.front().text;
    EXPECT_NE(seen.front().text.find("not a time"), std::string::npos) << seen.front().text;
  }
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'REFUSED'"), "9");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'REFUSED' AND seq = 3"), "0");
  // Kept aside with its reason in the file; the next run sends nothing again.
  {
    RecordDatabase db(path);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT seq, reason FROM outbox_aside", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), 3);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).find("not a time"),
              std::string::npos);
    sqlite3_finalize(s);
  }
  PlantOutbox again(path, server, kQuick, "REFUSED", told.report());
  appendRecords(path, "REFUSED", 11, 1);
  again.wake();
  ASSERT_TRUE(within(20000, [&] { return again.sentUpTo() == 11; }));
  EXPECT_EQ(again.setAside(), 0u);
  EXPECT_EQ(told.starting(kRecordServerRefused), 1);
}

// A server that still holds the table of before the file id, keyed
// (station_id, seq): it is migrated in place, and the rows a station sent
// then are not stored twice when it sends them again under its file's id.
TEST_F(PlantRoundTrip, ATableOfBeforeTheFileIdKeepsEachRecordOnce) {
  TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  appendRecords(path, "LEGACY-1", 1, 6);
  ASSERT_EQ(run(server, "DROP TABLE IF EXISTS velmora_records;"
                        "CREATE TABLE velmora_records(station_id text NOT NULL, seq bigint NOT NULL,"
                        " time_utc timestamptz NOT NULL, utc_offset_min integer NOT NULL, local_time text NOT NULL,"
                        " protocol integer NOT NULL, page text NOT NULL, command text NOT NULL,"
                        " automatic boolean NOT NULL, list_entry integer NOT NULL, address_sent text NOT NULL,"
                        " address_answered text NOT NULL, outcome text NOT NULL, value_texts text NOT NULL,"
                        " request bytea NOT NULL, answer bytea NOT NULL, duration_ms bigint NOT NULL,"
                        " PRIMARY KEY (station_id, seq))"),
            "");
  // What the station sent then (records 1 to 4), and record 5 of a clone
  // that took the key first.
  for (int i = 1; i <= 5; ++i) {
    const std::string address = i == 5 ? "OTHER" : "A" + std::to_string(10000000 + i);
    char request[16];
    std::snprintf(request, sizeof request, "\\xfe42%02x", i);  // as appendRecords makes it
    ASSERT_EQ(run(server, "INSERT INTO velmora_records VALUES('LEGACY-1', " + std::to_string(i) +
                              ", '2026-12-20T01:00:00Z', 0, '2026-12-20 09:00:00', 0, '', '', false, 0, '" + address +
                              "', '', 'answered', '{}', '" + request + "', '\\x', 0)"),
              "");
  }
  Told told;
  {
    PlantOutbox outbox(path, server, kQuick, "LEGACY-1", told.report());
    ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 6; })) << outbox.sentUpTo();
  }
  const std::string mine = "FROM velmora_records WHERE station_id = 'LEGACY-1'";
  EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine + " AND file_id = '" + fileIdOf(path) + "'"), "6");
  EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine), "7");
  EXPECT_EQ(query(server, "SELECT address_sent " + mine + " AND file_id = 'legacy:LEGACY-1'"), "OTHER");
  EXPECT_EQ(query(server, "SELECT string_agg(a.attname, ',' ORDER BY array_position(i.indkey, a.attnum))"
                          " FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)"
                          " WHERE i.indrelid = 'velmora_records'::regclass AND i.indisprimary"),
            "file_id,seq");
  EXPECT_EQ(told.starting(kRecordServerError), 0);
}

// The runner stopped while the server is stopped (every process of it
// SIGSTOPped, so that connections hang rather than fail): it ends within
// 5 s, and what the server did not commit stays in the file for next time.
TEST_F(PlantRoundTrip, TheRunnerEndsWithinFiveSecondsOfSigtermWhileTheServerIsStopped) {
#ifndef VELMORA_CLI_BINARY
  GTEST_SKIP() << "needs the runner (the UI build)";
#else
  TempFolder home;
  const std::string path = home / "velmora-record.sqlite";
  {
    std::ofstream ini(home / "velmora.ini");
    ini << "[Record]\nStationId=TERM-1\nServer=" << server << "\n";
  }
  sim::test::ChildProcess runner(VELMORA_CLI_BINARY, {"--sim", "--port", "sim", "--home", home.path(), "--record",
                                                      path, "cbxTest=1", "show:cbxTest", "wait:60000"});
  ASSERT_EQ(runner.line(sim::test::inSeconds(20)), "cbxTest=1") << runner.output();
  const std::string mine = "FROM velmora_records WHERE station_id = 'TERM-1'";
  ASSERT_TRUE(within(20000, [&] { return std::atoi(query(server, "SELECT COUNT(*) " + mine).c_str()) >= 3; }));
  // The plant's DBA sees which station a connection is.
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'TERM-1'"), "1");

  ASSERT_EQ(std::system(env("VELMORA_PG_FREEZE").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // new records wait for the frozen server
  const int status = runner.finish(SIGTERM, sim::test::inSeconds(5));
  ASSERT_EQ(std::system(env("VELMORA_PG_THAW").c_str()), 0);
  ASSERT_NE(status, -1) << "still running 5 s after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

  std::int64_t local = 0;
  {
    RecordDatabase db(path, RecordDatabase::Mode::ReadOnly);
    local = db.count({});
  }
  ASSERT_GT(local, 0);
  PlantOutbox next(path, server, kQuick, "TERM-1");
  EXPECT_TRUE(within(20000, [&] { return next.sentUpTo() == local; })) << next.sentUpTo() << " of " << local;
  EXPECT_EQ(query(server, "SELECT COUNT(*) " + mine), std::to_string(local));
  EXPECT_EQ(query(server, "SELECT COUNT(DISTINCT seq) " + mine), std::to_string(local));
#endif
}

// ---- The meter tests and their checks, sent with the records.

// Every row of a query, its fields joined by '|', on the server...
std::vector<std::string> serverRows(const std::string& server, const std::string& sql) {
  std::vector<std::string> out;
  PGconn* c = PQconnectdb(server.c_str());
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out.push_back(PQerrorMessage(c));
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
      std::string row;
      for (int k = 0; k < PQnfields(r); ++k) row += (k ? "|" : "") + std::string(PQgetvalue(r, i, k));
      out.push_back(row);
    }
    PQclear(r);
  } else {
    out.push_back(PQerrorMessage(c));
  }
  PQfinish(c);
  return out;
}

// ... and in the record file.
std::vector<std::string> localRows(const std::string& path, const std::string& sql) {
  RecordDatabase db(path, RecordDatabase::Mode::ReadOnly);
  std::vector<std::string> out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return {sqlite3_errmsg(db.handle())};
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int k = 0; k < sqlite3_column_count(s); ++k) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, k));
      row += (k ? "|" : "") + std::string(t ? t : "");
    }
    out.push_back(row);
  }
  sqlite3_finalize(s);
  return out;
}

// The columns compared on both sides (retest as 0 or 1, the time as the
// station wrote it).
const char* const kTestColumns =
    "seq, test_id, station_id, plan_name, plan_hash, page, meter, rig_position, utc_offset_min, start_local,"
    " end_local, verdict, failing_step, failing_value, station_version";
const char* const kCheckColumns = "seq, test_id, step, step_name, control, value, limits, outcome";

std::vector<std::string> serverTests(const std::string& server, const std::string& file) {
  return serverRows(server, std::string("SELECT ") + kTestColumns +
                                ", retest::int, to_char(start_utc AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
                                " FROM velmora_meter_tests WHERE file_id = '" + file + "' ORDER BY seq");
}
std::vector<std::string> fileTests(const std::string& path) {
  return localRows(path, std::string("SELECT ") + kTestColumns + ", retest, start_utc FROM meter_tests ORDER BY seq");
}
std::vector<std::string> serverChecks(const std::string& server, const std::string& file) {
  return serverRows(server, std::string("SELECT ") + kCheckColumns + " FROM velmora_meter_checks WHERE file_id = '" +
                                file + "' ORDER BY seq");
}
std::vector<std::string> fileChecks(const std::string& path) {
  return localRows(path, std::string("SELECT ") + kCheckColumns + " FROM meter_checks ORDER BY seq");
}

// n finished meter tests (ids tag-first .. ), each with three checks, the
// last of a test failing when fail says so, as the writer writes them.
void appendMeterTests(const std::string& path, const std::string& station, int first, int n,
                      const std::string& tag = "A") {
  RecordDatabase db(path);
  std::vector<RecordEntry> batch;
  for (int i = first; i < first + n; ++i) {
    auto t = std::make_shared<MeterTest>();
    t->id = tag + "-test-" + std::to_string(i);
    t->planName = "read and valve";
    t->planHash = "4f2a";
    t->page = "tsLB";
    t->meter = std::to_string(10000000 + i);
    t->position = (i - 1) % 25 + 1;
    t->start = {2026, 12, 20, 9, 0, i % 60};
    t->end = {2026, 12, 20, 9, 1, i % 60};
    t->passed = i % 4 != 0;
    for (int k = 1; k <= 3; ++k) {
      const bool ok = t->passed || k < 3;
      t->checks.push_back({k, "step " + std::to_string(k), "lblValue", ok ? "1234" : "3", "1000 .. 9999", ok});
    }
    if (!t->passed) {
      t->failingStep = "step 3";
      t->failingValue = "lblValue=3";
    }
    RecordEntry e;
    e.stationId = station;
    e.timeUtc = "2026-12-20T01:00:00Z";
    e.localTime = "2026-12-20 09:00:00";
    e.meterTestRow = t;
    batch.push_back(e);
  }
  db.append(batch);
}

bool allSent(PlantOutbox& outbox, const std::string& path) {
  auto last = [&](const char* table) {
    const auto rows = localRows(path, std::string("SELECT COALESCE(MAX(seq), 0) FROM ") + table);
    return rows.empty() ? -1 : std::stoll(rows.front());
  };
  return outbox.sentUpTo() == last("records") && outbox.sentUpTo(kMeterTestsSource) == last("meter_tests") &&
         outbox.sentUpTo(kMeterChecksSource) == last("meter_checks");
}

// Runs sql on the record file; "" when it went, else SQLite's reason.
std::string execIn(const std::string& path, const std::string& sql) {
  RecordDatabase db(path);
  char* error = nullptr;
  const int rc = sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, &error);
  const std::string why = error ? error : "";
  sqlite3_free(error);
  return rc == SQLITE_OK ? std::string() : why;
}

// A meter test written before its verdict (as a writer that wrote a test
// as it runs would leave it), and one check of a test.
std::string runningTestSql(const std::string& id) {
  std::string sql =
      "INSERT INTO meter_tests(test_id, station_id, plan_name, plan_hash, page, meter, rig_position, start_utc,"
      " utc_offset_min, start_local, end_local, verdict, failing_step, failing_value, retest, station_version)"
      " VALUES('%1', 'RUNNING', 'read and valve', '4f2a', 'tsLB', '%1', 3, '2026-12-20T01:00:00Z', 480,"
      " '2026-12-20 09:00:00', '', '', '', '', 0, '1.0');";
  for (std::size_t at; (at = sql.find("%1")) != std::string::npos;) sql.replace(at, 2, id);
  return sql;
}
std::string checkSql(const std::string& id, int step) {
  return "INSERT INTO meter_checks(test_id, step, step_name, control, value, limits, outcome) VALUES('" + id + "', " +
         std::to_string(step) + ", 'read', 'lblValue', '1234', '1000 .. 9999', 'pass');";
}

const std::string kRigPlan = std::string("name = \"read and valve\"\npage = \"tsLB\"\n") +
                             readStep(R"({ control = "lblValue", min = 1000, max = 9999 })") + kCloseValveSteps;

// 25 meters on the rig: 7 reads 3, 9 and 21 have a valve that does not move.
sim::SimConfig rigOf25() {
  return rigMeters(25, [](int position, sim::InternalMeterConfig& m) {
    if (position == 7) m.reading = 3;
    if (position == 9 || position == 21) m.stuckValve = true;
  });
}

// A rig of 25 tested under a plan, the outbox sending while the tests run,
// the server stopped in the middle of the rig and started again, then the
// three failed meters tested again: every test and every check on the
// server once, as the file has it.
TEST_F(PlantRoundTrip, EveryMeterTestAndCheckOfARigArrivesOnceThoughTheServerStopsMidRig) {
  TempFolder folder;
  SimStation st(rigOf25());
  TFrmMain& f = st.f();
  PlantOutbox* outbox = nullptr;
  ProductionRecord::Options o = withOutbox(folder / "velmora-record.sqlite", "RIG-1", kQuick, outbox);
  o.utcOffset = [](const LocalDateTime&) { return 480; };
  ProductionRecord record(f, o);
  ASSERT_NE(outbox, nullptr);
  st.dialogs.answerOk = true;
  checkRigPositions(f);

  PlanRunner runner(f, parsePlan(f, kRigPlan, "plan"));
  bool stopped = false, started = false;
  runner.onStepDone = [&](const MeterTest& t, int step, bool) {
    record.flush();
    // Let the outbox catch up with a test in the middle of its steps.
    if (t.position == 5 && step == 1) {
      ASSERT_TRUE(within(20000, [&] { return allSent(*outbox, o.path); }));
      EXPECT_EQ(outbox->sentUpTo(kMeterTestsSource), 4);
      // Its exchanges are there already, the test itself not yet.
      EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE meter_test = '" + t.id + "'"), "2");
      EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE test_id = '" + t.id + "'"), "0");
    }
    if (t.position == 10 && step == 0) {
      outbox->wake();
      ASSERT_TRUE(within(20000, [&] { return allSent(*outbox, o.path); }));
      stopped = std::system(env("VELMORA_PG_STOP").c_str()) == 0;
    }
    if (t.position == 18 && step == 2) {
      // The outbox has found the server gone, tests 10 to 17 waiting in the file.
      outbox->wake();
      EXPECT_TRUE(within(10000, [&] { return outbox->unreachable(); }));
      EXPECT_EQ(outbox->sentUpTo(kMeterTestsSource), 9);
      started = std::system(env("VELMORA_PG_START").c_str()) == 0;
    }
  };
  std::map<int, std::string> failed;
  for (const MeterTest& t : runner.runRig()) {
    if (!t.passed) failed[t.position] = t.failingStep;
  }
  ASSERT_TRUE(stopped && started);
  EXPECT_EQ(failed, (std::map<int, std::string>{{7, "read"}, {9, "valve closed"}, {21, "valve closed"}}));
  // The failed ones again: retests.
  for (int i = 0; i < 25; ++i) f.cklbMeterList.setItemChecked(i, failed.count(i + 1) != 0);
  runner.retestOf = [](const std::string&) { return true; };
  runner.onStepDone = nullptr;
  EXPECT_EQ(runner.runRig().size(), 3u);
  record.flush();
  outbox->wake();
  ASSERT_TRUE(within(30000, [&] { return allSent(*outbox, o.path); }))
      << outbox->sentUpTo(kMeterTestsSource) << " tests, " << outbox->sentUpTo(kMeterChecksSource) << " checks";

  const std::string file = fileIdOf(o.path);
  const std::vector<std::string> tests = fileTests(o.path), checks = fileChecks(o.path);
  ASSERT_EQ(tests.size(), 28u);
  EXPECT_GT(checks.size(), 28u);
  EXPECT_EQ(serverTests(server, file), tests);
  EXPECT_EQ(serverChecks(server, file), checks);
  // Once: no second copy under another key, and each test's exchanges
  // there too, naming it.
  EXPECT_EQ(query(server, "SELECT COUNT(DISTINCT test_id) FROM velmora_meter_tests WHERE station_id = 'RIG-1'"), "28");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE station_id = 'RIG-1'"), "28");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_checks c JOIN velmora_meter_tests t USING (test_id)"
                          " WHERE t.station_id = 'RIG-1'"),
            std::to_string(checks.size()));
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'RIG-1' AND meter_test NOT IN"
                          " (SELECT test_id FROM velmora_meter_tests)"),
            "0");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE station_id = 'RIG-1' AND retest"), "3");
  EXPECT_EQ(outbox->setAside(), 0u);
}

// A test in the file before its verdict is known (a writer that writes a
// test as it runs, its checks over several writes) is not sent: neither it
// nor its checks, nor what follows them; the records go on. It goes with
// all its checks once it has its verdict; and one that never gets one
// (the station stopped in it) goes as it is once a later test follows.
TEST_F(PlantRoundTrip, AMeterTestGoesOnceItsVerdictIsKnownWithEveryCheck) {
  TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  appendMeterTests(path, "RUNNING", 1, 2);
  auto exec = [&](const std::string& sql) { return execIn(path, sql); };
  const auto runningTest = runningTestSql;
  const auto check = checkSql;
  ASSERT_EQ(exec(runningTest("T-RUN") + check("T-RUN", 1)), "");
  appendRecords(path, "RUNNING", 1, 4);
  const std::string file = fileIdOf(path);
  Told told;
  PlantOutbox outbox(path, server, kQuick, "RUNNING", told.report());
  ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 4 && outbox.sentUpTo(kMeterChecksSource) == 6; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several polls
  EXPECT_EQ(outbox.sentUpTo(kMeterTestsSource), 2);
  EXPECT_EQ(serverTests(server, file).size(), 2u);
  EXPECT_EQ(serverChecks(server, file).size(), 6u);

  // Its next check, then its verdict.
  ASSERT_EQ(exec(check("T-RUN", 2)), "");
  outbox.wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(serverChecks(server, file).size(), 6u);
  ASSERT_EQ(exec("UPDATE meter_tests SET verdict = 'pass', end_local = '2026-12-20 09:01:00' WHERE test_id = 'T-RUN'"),
            "");
  outbox.wake();
  ASSERT_TRUE(within(20000, [&] { return allSent(outbox, path); }));
  EXPECT_EQ(serverTests(server, file), fileTests(path));
  EXPECT_EQ(serverChecks(server, file), fileChecks(path));
  EXPECT_EQ(query(server, "SELECT verdict FROM velmora_meter_tests WHERE test_id = 'T-RUN'"), "pass");

  // A check of a test that was never written, then a test left without
  // a verdict, then a later test after it. The lone check goes once
  // another test's checks follow it.
  ASSERT_EQ(exec(check("T-GONE", 1) + runningTest("T-LEFT") + check("T-LEFT", 1)), "");
  outbox.wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE test_id = 'T-LEFT'"), "0");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_checks WHERE test_id = 'T-LEFT'"), "0");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_checks WHERE test_id = 'T-GONE'"), "1");
  appendMeterTests(path, "RUNNING", 3, 1);
  outbox.wake();
  ASSERT_TRUE(within(20000, [&] { return allSent(outbox, path); }));
  EXPECT_EQ(serverTests(server, file), fileTests(path));
  EXPECT_EQ(serverChecks(server, file), fileChecks(path));
  EXPECT_EQ(serverTests(server, file).size(), 5u);
  EXPECT_EQ(told.starting(kRecordServerError), 0);
}

// A record file set aside while a test in it had no verdict yet (its
// checks written): nothing more comes to that file, so the test and its
// checks go as they are before the outbox turns to the new file.
TEST_F(PlantRoundTrip, InAFileSetAsideATestWithoutItsVerdictGoesAsItIs) {
  TempFolder a;
  const std::string path = a / "velmora-record.sqlite";
  appendMeterTests(path, "SWAPPED-TESTS", 1, 2, "OLD");
  Told told;
  PlantOutbox outbox(path, server, kLooksApart, "SWAPPED-TESTS", told.report());
  ASSERT_TRUE(within(20000, [&] { return allSent(outbox, path); }));
  ASSERT_EQ(execIn(path, runningTestSql("T-CUT") + checkSql("T-CUT", 1)), "");
  const std::string oldId = fileIdOf(path);
  const std::string aside = path + ".damaged-20270104-001500";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::rename(path + suffix, aside + suffix, ignored);
  }
  appendMeterTests(path, "SWAPPED-TESTS", 1, 3, "NEW");
  const std::string newId = fileIdOf(path);
  EXPECT_TRUE(within(20000, [&] { return serverChecks(server, newId).size() == 9; }))
      << serverChecks(server, newId).size();
  EXPECT_EQ(serverTests(server, oldId), fileTests(aside));
  EXPECT_EQ(serverChecks(server, oldId), fileChecks(aside));
  EXPECT_EQ(query(server, "SELECT verdict = '' FROM velmora_meter_tests WHERE test_id = 'T-CUT'"), "t");
  EXPECT_EQ(serverTests(server, newId), fileTests(path));
}

// The server loses meter tests and checks: their tables dropped, or rows
// lost to a restore from an earlier copy. Every one comes back, once.
TEST_F(PlantRoundTrip, ADroppedTableOrARestoredServerGetsEveryMeterTestBack) {
  struct Case {
    const char* name;
    std::string station, damage;
    bool restart;
    std::uint64_t resent;
    int told;  // a line per table with missing rows
  };
  for (const Case& c :
       {Case{"dropped tables", "LOSES-TESTS", "DROP TABLE velmora_meter_tests; DROP TABLE velmora_meter_checks", false,
             12 + 36, 2},
        Case{"restored from an earlier copy", "LOSES-CHECKS",
             "DELETE FROM velmora_meter_tests WHERE station_id = 'LOSES-CHECKS' AND seq BETWEEN 5 AND 9;"
             "DELETE FROM velmora_meter_checks WHERE file_id IN (SELECT file_id FROM velmora_meter_tests"
             " WHERE station_id = 'LOSES-CHECKS') AND seq BETWEEN 2 AND 4",
             true, 5 + 3, 2}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder / "velmora-record.sqlite";
    appendMeterTests(path, c.station, 1, 12);
    const std::string file = fileIdOf(path);
    Told told;
    PlantOutbox outbox(path, server, kQuick, c.station, told.report());
    ASSERT_TRUE(within(20000, [&] { return allSent(outbox, path); }));
    ASSERT_EQ(serverChecks(server, file).size(), 36u);
    ASSERT_EQ(run(server, c.damage), "");
    if (c.restart) {
      ASSERT_EQ(std::system(env("VELMORA_PG_STOP").c_str()), 0);
      ASSERT_EQ(std::system(env("VELMORA_PG_START").c_str()), 0);
    }
    appendMeterTests(path, c.station, 13, 2);
    outbox.wake();
    EXPECT_TRUE(within(20000, [&] { return allSent(outbox, path) && serverChecks(server, file).size() == 42; }))
        << serverChecks(server, file).size();
    EXPECT_EQ(serverTests(server, file), fileTests(path));
    EXPECT_EQ(serverChecks(server, file), fileChecks(path));
    EXPECT_EQ(outbox.resent(), c.resent);
    EXPECT_EQ(told.starting(kRecordServerResent), c.told);
  }
}

// Two files of one StationId (cloned stations, or a station's next file)
// each deliver every test and check, their seq the same; a file copied
// with its id, then given other tests under the same seq, has those set
// aside loudly and the server keeps what it had.
TEST_F(PlantRoundTrip, MeterTestsOfTwoFilesOfOneStationIdArriveAndACopiedFilesAreSetAside) {
  const std::string station = "SAME-ID-TESTS";
  TempFolder a, b, c;
  const std::string first = a / "velmora-record.sqlite", second = b / "velmora-record.sqlite",
                    copy = c / "velmora-record.sqlite";
  appendMeterTests(first, station, 1, 6, "A");
  appendMeterTests(second, station, 1, 6, "B");
  Told told;
  {
    PlantOutbox one(first, server, kQuick, station, told.report());
    PlantOutbox two(second, server, kQuick, station, told.report());
    ASSERT_TRUE(within(20000, [&] { return allSent(one, first) && allSent(two, second); }));
  }
  EXPECT_EQ(serverTests(server, fileIdOf(first)), fileTests(first));
  EXPECT_EQ(serverTests(server, fileIdOf(second)), fileTests(second));
  EXPECT_EQ(serverChecks(server, fileIdOf(first)), fileChecks(first));
  EXPECT_EQ(serverChecks(server, fileIdOf(second)), fileChecks(second));
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE station_id = '" + station + "'"), "12");
  EXPECT_EQ(told.starting(kRecordServerConflict), 0);

  // The copy: tests 7 and 8 are other tests than the first file's 7 and 8.
  std::filesystem::copy_file(first, copy);
  appendMeterTests(first, station, 7, 2, "A");
  appendMeterTests(copy, station, 7, 2, "C");
  {
    PlantOutbox one(first, server, kQuick, station, told.report());
    ASSERT_TRUE(within(20000, [&] { return allSent(one, first); }));
  }
  PlantOutbox cloned(copy, server, kQuick, station, told.report());
  ASSERT_TRUE(within(20000, [&] { return allSent(cloned, copy); }));
  EXPECT_EQ(cloned.setAside(), 2u + 6u);  // the two tests and their checks
  EXPECT_EQ(told.starting(kRecordServerConflict), 8);
  EXPECT_EQ(serverTests(server, fileIdOf(first)), fileTests(first));
  EXPECT_EQ(serverChecks(server, fileIdOf(first)), fileChecks(first));
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE test_id LIKE 'C-%'"), "0");
}

// A meter's number scanned as GBK, an older file's bytes that are no
// text, and a test whose time the server cannot read: the first two
// arrive as UTF-8, the last is set aside with its reason, and nothing
// waits behind it.
TEST_F(PlantRoundTrip, AMeterTestTheServerRefusesIsSetAsideAndNoTextBlocks) {
  TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  appendMeterTests(path, "TEST-TEXTS", 1, 2);
  {
    RecordDatabase db(path);
    auto t = std::make_shared<MeterTest>();
    t->id = "GBK-1";
    t->meter = "\xB1\xED" "0001";  // 表0001 in GBK
    t->planName = "read";
    t->passed = true;
    t->checks.push_back({1, "read", "lblMStatus", "\xB7\xA7\xBF\xAA", "= \xB7\xA7\xBF\xAA", true});
    RecordEntry gbk;
    gbk.stationId = "TEST-TEXTS";
    gbk.timeUtc = "2026-12-20T01:00:00Z";
    gbk.meterTestRow = t;
    RecordEntry late = gbk;
    auto bad = std::make_shared<MeterTest>(*t);
    bad->id = "BAD-TIME";
    bad->meter = "00000004";
    late.timeUtc = "not a time";
    late.meterTestRow = bad;
    std::vector<RecordEntry> batch{gbk, late};
    db.append(batch);
    // As an older station wrote it: GBK in the file itself.
    sqlite3_exec(db.handle(), "UPDATE meter_tests SET plan_name = CAST(x'B7A7BFAA' AS TEXT) WHERE seq = 3", nullptr,
                 nullptr, nullptr);
  }
  appendMeterTests(path, "TEST-TEXTS", 5, 3);
  Told told;
  PlantOutbox outbox(path, server, kQuick, "TEST-TEXTS", told.report());
  ASSERT_TRUE(within(20000, [&] { return allSent(outbox, path); }));
  EXPECT_EQ(query(server, "SELECT meter FROM velmora_meter_tests WHERE test_id = 'GBK-1'"), "表0001");
  EXPECT_EQ(query(server, "SELECT plan_name FROM velmora_meter_tests WHERE test_id = 'GBK-1'"), "阀开");
  EXPECT_EQ(query(server, "SELECT value || ' ' || limits FROM velmora_meter_checks WHERE test_id = 'GBK-1'"),
            "阀开 = 阀开");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE station_id = 'TEST-TEXTS'"), "6");
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_tests WHERE test_id = 'BAD-TIME'"), "0");
  EXPECT_EQ(outbox.setAside(), 1u);
  EXPECT_EQ(told.starting(kRecordServerRefused), 1);
  // The refused test's check still goes: its test has gone, aside.
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_meter_checks WHERE test_id = 'BAD-TIME'"), "1");
  EXPECT_EQ(serverChecks(server, fileIdOf(path)), fileChecks(path));
}

}  // namespace

namespace {

// The options libpq reads from a connection string, by its own parser.
std::map<std::string, std::string> optionsOf(const std::string& server) {
  std::map<std::string, std::string> out;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(server.c_str(), &error);
  if (error) PQfreemem(error);
  if (!options) return {{"(not read)", server}};
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (o->val) out[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  return out;
}

// The outbox keeps its mark under the server's name, which must not carry
// the password into the record file: every form libpq reads.
TEST(PlantServerText, APasswordNeverStaysInTheServersName) {
  for (const char* server : {
           "postgresql://velmora:s3cret@plant:5432/record",
           "postgres://velmora:s3cret@plant-a:5432,plant-b:5433/record?sslmode=require",
           "postgresql://velmora@plant/record?password=s3cret&sslmode=require",
           "postgresql://plant/record?sslmode=require&password=s3cret",
           "postgresql://velmora:s%33cret@plant/record",
           "postgresql://plant/record?password=s%33cret",
           "host=plant password=s3cret dbname=record",
           "host=plant password = s3cret dbname=record",
           "host=plant password =s3cret dbname=record",
           "host=plant password= s3cret",
           "host=plant password='s 3 cret' dbname=record",
           "host=plant password='s3\\cr\\'et' dbname='rec ord'",
           "password=s3cret",
       }) {
    const std::string kept = withoutPassword(server);
    EXPECT_EQ(kept.find("s3"), std::string::npos) << server << " -> " << kept;
    EXPECT_EQ(kept.find("cret"), std::string::npos) << server << " -> " << kept;
    // Everything else is kept as libpq reads it.
    auto wanted = optionsOf(server);
    ASSERT_EQ(wanted.count("(not read)"), 0u) << server;
    wanted.erase("password");
    EXPECT_EQ(optionsOf(kept), wanted) << server << " -> " << kept;
  }
  EXPECT_EQ(withoutPassword("postgresql://plant/record"), "dbname='record' host='plant'");
  // A string libpq cannot read connects nowhere and is kept as nothing.
  EXPECT_EQ(withoutPassword("host='plant password=s3cret"), "");
}

}  // namespace
