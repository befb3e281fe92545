// The record sent to a real PostgreSQL server, which the script around this
// program starts (VELMORA_PG_SERVER, VELMORA_PG_STOP, VELMORA_PG_START; the
// password in the PGPASSFILE it names): an automatic pass on the simulated
// line while the server is stopped and started again, and every local
// record on the server exactly once.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "model/FrmMain.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "record/plant/PlantOutbox.h"
#include "record/plant/ServerText.h"
#include "tests/store/TempFolder.h"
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
      PlantOutbox outbox(path, server, PlantOutbox::Timing{50, 200, 8}, "", [](const std::string& l) { fprintf(stderr, "%s\n", l.c_str()); });
      ASSERT_TRUE(within(20000, [&] { return outbox.sentUpTo() == 30; }));
    }
    // What a crash between the server's commit and the local mark leaves.
    RecordDatabase db(path);
    db.setSentUpTo(withoutPassword(server), 0);
  }
  EXPECT_EQ(query(server, "SELECT COUNT(*) FROM velmora_records WHERE station_id = 'line-9'"), "30");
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
