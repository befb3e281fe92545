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
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "record/RecordOutbox.h"
#include "record/plant/PlantOutbox.h"
#include "record/plant/ServerText.h"
#include "tests/store/TempFolder.h"
#ifdef VELMORA_CLI_BINARY
#include "tests/sim/ChildProcess.h"
#endif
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
  std::string server;
};

TEST_F(PlantRoundTrip, EveryRecordArrivesOnceThoughTheServerStopsMidPass) {
  TempFolder folder;
  SimStation st(goodAndSilent());
  TFrmMain& f = st.f();
  ProductionRecord::Options o;
  o.path = folder / "velmora-record.sqlite";
  o.stationId = "line-3";
  o.server = server;
  PlantOutbox* outbox = nullptr;
  o.makeOutbox = [&](const std::string& path, const std::string& url, const std::string&, const OutboxReport&) {
    auto made = std::make_unique<PlantOutbox>(path, url, PlantOutbox::Timing{50, 200, 7});
    outbox = made.get();
    return made;
  };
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
TEST_F(PlantRoundTrip, AfterAFileSwapTheOutboxSendsTheOldFilesRestAndFollowsTheNewFile) {
  TempFolder a;
  const std::string path = a / "velmora-record.sqlite";
  const std::string station = "SWAPPED-FILE";
  appendRecords(path, station, 1, 3, "A");
  const std::string oldId = fileIdOf(path);
  Told told;
  PlantOutbox outbox(path, server, PlantOutbox::Timing{200, 200, 8, 20000, 10}, station, told.report());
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
