// The record's SQLite file: what a record keeps, the filters and totals the
// record page and the export use, the schema's migrations, and the writer
// thread's failures.
#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "record/RecordDatabase.h"
#include "record/RecordFollower.h"
#include "record/RecordWriter.h"
#include "tests/record/RecordFixtures.h"
#include "tests/store/TempFolder.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks the record's SQLite file from two sides: through RecordDatabase and RecordWriter, and
// through plain SQLite connections that scalar(), planOf() and execSql() open on the same path, so
// a result need not rest on the class under test. RecordFile gives each test its own folder and
// opens the database at the first db() call, which lets a test put an old or foreign file there
// first. The RecordWriter tests hand their database to the writer and read the file back through a
// second, read-only connection.
std::string scalar(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  std::string out = "(error)";
  // Only the first column of the first row is read. A failed statement or an empty result leaves
  // "(error)", which no expected value here matches.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    out = t ? t : "";
  }
  // The statement goes before its connection: sqlite3_close refuses to close while one is still
  // open. Finalizing a null statement does nothing.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// The query plan's steps, one per line.
std::string planOf(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  std::string out;
  // The readable description of a step, which names the index used, is the fourth column of the
  // plan.
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + "\n";
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

void execSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // A failed ASSERT leaves only this helper, not the calling test, and needs a function that
  // returns void.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  // SQLite allocated the message, so SQLite must free it; a null pointer is allowed.
  sqlite3_free(error);
  sqlite3_close(db);
}

// Starts from a failed record, so it has no answer bytes and no answering address, and differs
// from a timeout only in its outcome.
RecordEntry abandoned(const std::string& localTime, const std::string& address) {
  RecordEntry e = recordAt(localTime, address, false);
  e.outcome = "abandoned";
  return e;
}

// Both days are included, and an empty string leaves that side open.
RecordFilter days(const std::string& from, const std::string& to) {
  RecordFilter f;
  f.fromDay = from;
  f.toDay = to;
  return f;
}

class RecordFile : public ::testing::Test {
 protected:
  std::string path() const { return folder / "velmora-record.sqlite"; }
  RecordDatabase& db() {
    // Opening creates or migrates the file, so a test that prepares its own file must do so before
    // the first call.
    if (!db_) db_ = std::make_unique<RecordDatabase>(path());
    return *db_;
  }
  // Takes a copy because append() writes the new numbers into the batch; a test that needs them
  // calls append() itself.
  void add(std::vector<RecordEntry> batch) { db().append(batch); }

  // Declared before the connection and so destroyed after it: the database is closed before its
  // folder goes.
  TempFolder folder;
  std::unique_ptr<RecordDatabase> db_;
};

TEST_F(RecordFile, KeepsEveryFieldOfARecordAsWritten) {
  RecordEntry e = recordAt("2026-12-20 09:30:00", "00012345", true, "ts188", "btnO");
  e.timeUtc = "2026-12-20T01:30:00Z";
  e.utcOffsetMinutes = 480;
  e.automatic = true;
  e.listEntry = 7;
  // Differs from the address sent, so a mix-up of the two columns would show.
  e.addressAnswered = "00012346";
  // The values are kept as one JSON text, so the quotes and the line break test the escaping, and
  // the Chinese text the encoding.
  e.values = {{"lblTxzt188", "开阀成功"}, {"lblValue", "12,5 \"m3\"\n"}};
  e.request = {0x68, 0x00, 0x16, 0x00};  // a zero byte inside and at the end
  e.answer = {};
  std::vector<RecordEntry> batch{e, recordAt("2026-12-20 09:30:02", "00012346", false)};
  db().append(batch);
  // append() fills in the number the file gave to each entry, in the order of the batch.
  EXPECT_EQ(batch[0].seq, 1);
  EXPECT_EQ(batch[1].seq, 2);

  // A second connection reads while the first is still open, as a reader beside a running station
  // would.
  RecordDatabase reader(path(), RecordDatabase::Mode::ReadOnly);
  const auto rows = reader.newestFirst({}, 0, 10);
  ASSERT_EQ(rows.size(), 2u);
  // The newest comes first, so the record written first is at index 1.
  const RecordEntry& r = rows[1];
  EXPECT_EQ(r.seq, 1);
  EXPECT_EQ(r.timeUtc, "2026-12-20T01:30:00Z");
  EXPECT_EQ(r.utcOffsetMinutes, 480);
  EXPECT_EQ(r.localTime, "2026-12-20 09:30:00");
  EXPECT_EQ(r.stationId, "line-3");
  EXPECT_EQ(r.protocol, 2);
  EXPECT_EQ(r.page, "ts188");
  EXPECT_EQ(r.command, "btnO");
  EXPECT_TRUE(r.automatic);
  EXPECT_EQ(r.listEntry, 7);
  EXPECT_EQ(r.addressSent, "00012345");
  EXPECT_EQ(r.addressAnswered, "00012346");
  EXPECT_EQ(r.outcome, "answered");
  EXPECT_EQ(r.values, e.values);
  EXPECT_EQ(r.request, e.request);
  EXPECT_TRUE(r.answer.empty());
  EXPECT_EQ(r.durationMs, 180);
  EXPECT_EQ(reader.last()->seq, 2);
}

TEST_F(RecordFile, IsAWalFileOfTheCurrentSchema) {
  // Called for its effect: it creates the file that the plain connections then open.
  db();
  EXPECT_EQ(scalar(path(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db().schemaVersion(), RecordDatabase::kSchemaVersion);
  // The filters are served by indexes, not by a scan of the whole record.
  struct Case {
    const char* where;
    const char* index;
  };
  // Each condition fixes the first column of its index, or gives a range on local_time alone, so
  // SQLite can search instead of scanning.
  for (const Case& c : {Case{"address_sent = 'x' AND local_time >= '2026'", "records_address"},
                        Case{"local_time >= '2026-12-20' AND local_time < '2026-12-21'", "records_local_time"},
                        Case{"outcome = 'timeout' AND local_time >= '2026'", "records_outcome"},
                        Case{"protocol = 1 AND local_time >= '2026'", "records_protocol"}}) {
    const std::string plan = planOf(path(), std::string("SELECT COUNT(*) FROM records WHERE ") + c.where);
    EXPECT_NE(plan.find(c.index), std::string::npos) << c.where << ": " << plan;
  }
}

TEST_F(RecordFile, FiltersAndPagesNewestFirst) {
  add({recordAt("2026-12-19 23:59:59", "00000001", true),
       recordAt("2026-12-20 00:00:00", "00000002", false),
       recordAt("2026-12-20 12:00:00", "00000001", true, "ts645", "btnReadMeter645"),
       recordAt("2026-12-20 23:59:59", "00000003", false),
       recordAt("2026-12-21 00:00:00", "00000001", true)});
  struct Case {
    const char* what;
    RecordFilter filter;
    std::vector<std::int64_t> seqs;  // newest first
  };
  auto filter = [](const char* from, const char* to, const char* address = "",
                   RecordFilter::Outcome outcome = RecordFilter::Outcome::Any, int protocol = -1) {
    RecordFilter f = days(from, to);
    f.address = address;
    f.outcome = outcome;
    f.protocol = protocol;
    return f;
  };
  using O = RecordFilter::Outcome;
  const std::vector<Case> cases{
      {"everything", filter("", ""), {5, 4, 3, 2, 1}},
      {"one day, both ends", filter("2026-12-20", "2026-12-20"), {4, 3, 2}},
      {"from a day on", filter("2026-12-20", ""), {5, 4, 3, 2}},
      {"up to a day", filter("", "2026-12-19"), {1}},
      {"an address", filter("", "", "00000001"), {5, 3, 1}},
      {"failed only", filter("", "", "", O::Failed), {4, 2}},
      {"good only on a day", filter("2026-12-20", "2026-12-20", "", O::Ok), {3}},
      {"a page", filter("", "", "", O::Any, 1), {3}},
      {"nothing", filter("2027-01-01", "2027-01-31"), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> got;
    for (const auto& r : db().newestFirst(c.filter, 0, 100)) got.push_back(r.seq);
    EXPECT_EQ(got, c.seqs) << c.what;
    EXPECT_EQ(db().count(c.filter), static_cast<std::int64_t>(c.seqs.size())) << c.what;
    // The record page's own choice of a record in hand agrees with the file's.
    std::vector<std::int64_t> chosen;
    for (const auto& r : db().newestFirst({}, 0, 100)) {
      if (recordMatches(c.filter, r)) chosen.push_back(r.seq);
    }
    EXPECT_EQ(chosen, c.seqs) << c.what;
    RecordFilter upto = c.filter;
    upto.uptoSeq = 3;
    std::vector<std::int64_t> early;
    for (const auto s : c.seqs) if (s <= 3) early.push_back(s);
    EXPECT_EQ(db().count(upto), static_cast<std::int64_t>(early.size())) << c.what;
  }
  std::vector<std::int64_t> page;
  for (const auto& r : db().newestFirst({}, 1, 2)) page.push_back(r.seq);
  EXPECT_EQ(page, (std::vector<std::int64_t>{4, 3}));
}

TEST_F(RecordFile, DayTotalsCountMetersAndTheirFirstPass) {
  // 01: fails, then passes (passed, not first time); 02: passes at once (a
  // read the station gave up afterwards changes nothing); 03: fails twice;
  // 04 passes on the 645 page. The day before is not counted.
  add({recordAt("2026-12-19 10:00:00", "00000009", false),
       recordAt("2026-12-20 08:00:00", "00000001", false),
       recordAt("2026-12-20 08:00:01", "00000002", true),
       recordAt("2026-12-20 08:00:02", "00000001", true, "tsLB", "btnMeterTest"),
       recordAt("2026-12-20 08:00:03", "00000003", false),
       recordAt("2026-12-20 08:00:04", "00000003", false),
       recordAt("2026-12-20 08:00:05", "00000004", true, "ts645", "btnReadMeter645"),
       abandoned("2026-12-20 08:00:06", "00000002")});
  const RecordTotals t = db().totals(days("2026-12-20", "2026-12-20"));
  // The day has seven records; the abandoned one is not counted as an exchange.
  EXPECT_EQ(t.all.exchanges, 6);
  EXPECT_EQ(t.all.tested, 4);
  EXPECT_EQ(t.all.passed, 3);
  EXPECT_EQ(t.all.failed, 1);
  EXPECT_EQ(t.all.firstPass, 2);
  // The yield is first passes over meters tested, 2 of 4. Counting every passed meter would give
  // 75.
  EXPECT_DOUBLE_EQ(t.all.yieldPercent(), 50.0);
  // Ordered by key in byte order, where the digit in "ts645" sorts before the capital in "tsLB".
  ASSERT_EQ(t.perPage.size(), 2u);
  EXPECT_EQ(t.perPage[0].key, "ts645");
  EXPECT_EQ(t.perPage[0].tested, 1);
  EXPECT_EQ(t.perPage[1].key, "tsLB");
  EXPECT_EQ(t.perPage[1].tested, 3);
  EXPECT_EQ(t.perPage[1].passed, 2);
  EXPECT_EQ(t.perPage[1].firstPass, 1);
  ASSERT_EQ(t.perCommand.size(), 3u);
  EXPECT_EQ(t.perCommand[0].key, "btnMeterTest");
  // The first pass is judged within each group: meter 01 failed under btnReadMeter, but that does
  // not count against this command.
  EXPECT_EQ(t.perCommand[0].firstPass, 1);  // its first record of meter 01 is good
  EXPECT_EQ(t.perCommand[1].key, "btnReadMeter");
  // Meters 01, 02 and 03 were read with this command, and only 02 gave a good read; 01 passed
  // later under the other one.
  EXPECT_EQ(t.perCommand[1].tested, 3);
  EXPECT_EQ(t.perCommand[1].passed, 1);

  const RecordTotals empty = db().totals(days("2027-01-01", "2027-01-01"));
  EXPECT_EQ(empty.all.tested, 0);
  // With no meter tested the yield is 0, not the result of a division by zero.
  EXPECT_DOUBLE_EQ(empty.all.yieldPercent(), 0.0);
}

// One read on each page of address 0001: two meters, not one.
TEST_F(RecordFile, AMeterIsItsPageWithItsAddress) {
  add({recordAt("2026-12-20 08:00:00", "0001", true, "tsKLM"),
       recordAt("2026-12-20 08:00:01", "0001", false, "tsMODBUS"),
       recordAt("2026-12-20 08:00:02", "0001", true, "tsKLM")});
  const RecordTotals t = db().totals(days("2026-12-20", "2026-12-20"));
  EXPECT_EQ(t.all.tested, 2);
  EXPECT_EQ(t.all.passed, 1);
  EXPECT_EQ(t.all.firstPass, 1);
  ASSERT_EQ(t.perCommand.size(), 1u);
  EXPECT_EQ(t.perCommand[0].tested, 2);
  EXPECT_EQ(t.perCommand[0].failed, 1);
}

// The record page adds each new record to the totals it has: after every
// record they equal the totals counted from the definition (a meter's
// first and last record of the day) over everything so far.
TEST(RecordTotalsBuilder, EachNewRecordGivesTheTotalsOfTheWholeDay) {
  const char* pages[] = {"tsLB", "ts645", "tsMODBUS"};
  const char* commands[] = {"btnReadMeter", "btnMeterTest"};
  std::vector<RecordEntry> records;
  RecordTotalsBuilder builder;
  for (int i = 0; i < 300; ++i) {
    RecordEntry e = recordAt("2026-12-20 08:00:00", "000" + std::to_string(i * 7 % 5), (i * 13) % 3 != 0,
                             pages[i * 11 % 3], commands[i % 2]);
    if (i % 17 == 0) e.outcome = "abandoned";
    records.push_back(e);
    builder.add(e);

    // The oracle: per group, each meter's first and last counted record.
    auto tally = [&](auto inGroup) {
      RecordTally t;
      std::vector<std::pair<std::string, std::string>> seen;
      for (std::size_t k = 0; k < records.size(); ++k) {
        const RecordEntry& r = records[k];
        if (r.outcome == "abandoned" || !inGroup(r)) continue;
        ++t.exchanges;
        const std::pair<std::string, std::string> meter{r.page, r.addressSent};
        if (std::find(seen.begin(), seen.end(), meter) != seen.end()) continue;
        seen.push_back(meter);
        const RecordEntry* last = &r;
        for (std::size_t j = k; j < records.size(); ++j) {
          const RecordEntry& later = records[j];
          if (later.outcome != "abandoned" && inGroup(later) && std::make_pair(later.page, later.addressSent) == meter) last = &later;
        }
        ++t.tested;
        t.firstPass += r.ok();
        t.passed += last->ok();
      }
      t.failed = t.tested - t.passed;
      return t;
    };
    const RecordTotals got = builder.totals();
    ASSERT_EQ(got.all, tally([](const RecordEntry&) { return true; })) << "after record " << i;
    for (const RecordTally& p : got.perPage) {
      RecordTally want = tally([&](const RecordEntry& r) { return r.page == p.key; });
      want.key = p.key;
      ASSERT_EQ(p, want) << "after record " << i << ", page " << p.key;
    }
    for (const RecordTally& c : got.perCommand) {
      RecordTally want = tally([&](const RecordEntry& r) { return r.command == c.key; });
      want.key = c.key;
      ASSERT_EQ(c, want) << "after record " << i << ", command " << c.key;
    }
  }
  EXPECT_EQ(builder.totals().perPage.size(), 3u);
}

// The first schema, as the first stations wrote it.
const char* const kVersion1 =
    "CREATE TABLE records(seq INTEGER PRIMARY KEY AUTOINCREMENT, time_utc TEXT NOT NULL,"
    " utc_offset_min INTEGER NOT NULL, local_time TEXT NOT NULL, station_id TEXT NOT NULL,"
    " protocol INTEGER NOT NULL, page TEXT NOT NULL, command TEXT NOT NULL, automatic INTEGER NOT NULL,"
    " list_entry INTEGER NOT NULL, address_sent TEXT NOT NULL, address_answered TEXT NOT NULL,"
    " outcome TEXT NOT NULL, value_texts TEXT NOT NULL, request BLOB NOT NULL, answer BLOB NOT NULL,"
    " duration_ms INTEGER NOT NULL);"
    "CREATE INDEX records_local_time ON records(local_time);"
    "CREATE INDEX records_address ON records(address_sent, local_time);"
    "CREATE INDEX records_outcome ON records(outcome, local_time);"
    "INSERT INTO records VALUES(1, '2026-01-05T00:00:00Z', 480, '2026-01-05 08:00:00', 'old', 0, 'tsLB',"
    " 'btnReadMeter', 0, 0, '00000007', '00000007', 'answered', '{\"lblValue\":\"1.5\"}', x'FEFE', x'53', 200);"
    "PRAGMA user_version=1;";

TEST_F(RecordFile, MigratesAFileOfTheFirstSchema) {
  execSql(path(), kVersion1);
  RecordDatabase& d = db();
  EXPECT_EQ(d.schemaVersion(), RecordDatabase::kSchemaVersion);
  const auto old = d.newestFirst({}, 0, 10);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].stationId, "old");
  EXPECT_EQ(old[0].meterTest, "");  // an exchange of no meter test
  EXPECT_EQ(old[0].values, (RecordValues{{"lblValue", "1.5"}}));
  // The old records wait in the outbox like new ones, and numbering goes on.
  EXPECT_EQ(d.sentUpTo("postgresql://plant/record"), 0);
  EXPECT_EQ(d.after(0, 10).size(), 1u);
  std::vector<RecordEntry> batch{recordAt("2026-12-20 08:00:00", "00000001", true)};
  d.append(batch);
  EXPECT_EQ(batch[0].seq, 2);
  d.setSentUpTo("postgresql://plant/record", 1);
  EXPECT_EQ(d.after(d.sentUpTo("postgresql://plant/record"), 10).front().seq, 2);
  // A second opening finds nothing to do.
  db_.reset();
  EXPECT_EQ(db().schemaVersion(), RecordDatabase::kSchemaVersion);
  EXPECT_EQ(db().count({}), 2);
}

// A file of the second schema, whose outbox kept a server's name with the
// password that the old splitter missed.
TEST_F(RecordFile, AFileOfTheSecondSchemaGetsItsOwnIdAndLosesTheOldMarks) {
  execSql(path(), std::string(kVersion1) +
                      "CREATE TABLE outbox(server TEXT PRIMARY KEY, sent_upto INTEGER NOT NULL);"
                      "CREATE INDEX records_protocol ON records(protocol, local_time);"
                      "INSERT INTO outbox VALUES('host=plant = s3cret-in-the-file', 1);"
                      "PRAGMA user_version=2;");
  const std::string id = db().fileId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  // The server's key changed: the marks start again (the outbox's check
  // finds what a server holds), and the old name is gone from the file.
  EXPECT_EQ(db().sentUpTo("host=plant = s3cret-in-the-file"), 0);
  db_.reset();
  EXPECT_EQ(db().fileId(), id);  // kept, not drawn again
  db_.reset();
  for (const std::string file : {path(), path() + "-wal"}) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("s3cret-in-the-file"), std::string::npos) << file;
  }
}

TEST_F(RecordFile, EveryFileDrawsAnIdOfItsOwn) {
  TempFolder other;
  RecordDatabase second(other / "velmora-record.sqlite");
  EXPECT_NE(db().fileId(), second.fileId());
  // The outbox's marks are per server and per table of rows.
  db().setSentUpTo("host='plant'", 7);
  db().setSentUpTo("host='plant'", 3, "meter_tests");
  EXPECT_EQ(db().sentUpTo("host='plant'"), 7);
  EXPECT_EQ(db().sentUpTo("host='plant'", "meter_tests"), 3);
  EXPECT_EQ(second.sentUpTo("host='plant'"), 0);
}

TEST_F(RecordFile, RefusesAFileOfANewerStationAndLeavesItAlone) {
  execSql(path(), std::string(kVersion1) + "PRAGMA user_version=9;");
  // The braces matter: with parentheses this statement would declare a function named path instead
  // of opening the file.
  EXPECT_THROW(RecordDatabase{path()}, RecordError);
  // Read through a plain connection, since RecordDatabase will not open the file: the version and
  // the one record must be as before.
  EXPECT_EQ(scalar(path(), "PRAGMA user_version"), "9");
  EXPECT_EQ(scalar(path(), "SELECT COUNT(*) FROM records"), "1");
}

TEST_F(RecordFile, NotARecordFileIsAnErrorNotACrash) {
  writeText(path(), "this is the history, not a database\r\n");
  EXPECT_THROW(RecordDatabase{path()}, RecordError);
  EXPECT_THROW(RecordDatabase(folder / "missing.sqlite", RecordDatabase::Mode::ReadOnly), RecordError);
}

#ifndef _WIN32
TEST_F(RecordFile, ANewFileAndItsJournalAreTheStationsAlone) {
  const mode_t saved = ::umask(022);  // the usual one, which leaves files readable by all
  add({recordAt("2026-12-20 08:00:00", "00000001", true)});
  ::umask(saved);
  for (const std::string suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((path() + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "velmora-record.sqlite" << suffix;
  }
}
#endif

TEST(RecordWriter, CommitsEverythingSubmittedInOrder) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  {
    RecordWriter w(std::make_unique<RecordDatabase>(path));
    for (int i = 0; i < 500; ++i) {
      w.submit(recordAt("2026-12-20 08:00:00", std::to_string(10000000 + i), i % 3 != 0));
    }
    w.flush();
    EXPECT_EQ(w.written(), 500u);
    // The file is new and its numbers start at 1, so the last number equals the count written.
    EXPECT_EQ(w.lastSeq(), 500);
    EXPECT_FALSE(w.failed());
    // The destructor writes what comes after the last flush.
    w.submit(recordAt("2026-12-20 08:00:01", "20000000", true));
  }
  RecordDatabase d(path, RecordDatabase::Mode::ReadOnly);
  EXPECT_EQ(d.count({}), 501);
  const auto rows = d.after(0, 1000);
  // Stops before the last row, whose address breaks the pattern. Adding 1 to i avoids the
  // wrap-around that size() - 1 would give on an empty list.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_EQ(rows[i].addressSent, std::to_string(10000000 + i));
  }
  EXPECT_EQ(rows.back().addressSent, "20000000");
}

// The count of records in the file itself, without its journal: what the
// syncer has copied there after syncing the journal.
std::int64_t recordsInTheFileAlone(TempFolder& folder, const std::string& path) {
  const std::string copy = folder / "alone.sqlite";
  std::filesystem::remove(copy);
  std::filesystem::copy_file(path, copy);
  RecordDatabase alone(copy, RecordDatabase::Mode::ReadOnly);
  return alone.count({});
}

// The writer's commits are taken to the disk by the syncer's thread, which
// copies the journal into the file itself once it is large (here: after
// each commit), and the journal then starts again instead of growing.
TEST(RecordWriter, WhatItCommitsTheSyncerTakesIntoTheFileItself) {
  for (const int pages : {1, RecordSyncer::kCheckpointPages}) {
    SCOPED_TRACE("a checkpoint at " + std::to_string(pages) + " pages");
    TempFolder folder;
    const std::string path = folder / "r.sqlite";
    RecordWriter::Options o;
    o.checkpointPages = pages;
    RecordWriter w(std::make_unique<RecordDatabase>(path), o);
    // Rounds of commits with a pause between (the syncer catches up, as it
    // does between the records of a pass).
    const int perRound = pages == 1 ? 20 : 300, rounds = pages == 1 ? 3 : 10;
    for (int round = 1; round <= rounds; ++round) {
      for (int i = 0; i < perRound; ++i) {
        w.submit(recordAt("2026-12-20 08:00:00", std::to_string(10000000 + i), true));
        if (pages > 1) w.flush();  // each its own commit
      }
      w.flushToDisk();
      if (pages == 1) EXPECT_EQ(recordsInTheFileAlone(folder, path), perRound * round);
    }
    EXPECT_GE(w.checkpoints(), 1u);
    EXPECT_GT(recordsInTheFileAlone(folder, path), 0);
    // Without the copies, 3000 commits of about 2.7 pages each would make
    // a journal of about 8000 pages.
    EXPECT_LT(std::filesystem::file_size(path + "-wal"), 5u * RecordSyncer::kCheckpointPages * 4200u);
  }
}

// Before the writer sets a file aside, the syncer lets go of it (Windows
// renames no open file), and it syncs the new file under the name.
TEST(RecordSyncer, LetsGoOfTheFileWhenAskedAndTakesTheNextOne) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  RecordSyncer syncer(1);
  for (std::uint64_t file = 1; file <= 2; ++file) {
    auto db = std::make_unique<RecordDatabase>(path);
    db->leaveSyncToAnother();
    std::vector<RecordEntry> batch{recordAt("2026-12-20 08:00:00", "0000000" + std::to_string(file), true)};
    db->append(batch);
    syncer.committed(path, file, db->pagesInJournal());
    syncer.settle();
    EXPECT_EQ(syncer.lastError(), "");
    EXPECT_EQ(recordsInTheFileAlone(folder, path), 1) << "file " << file;
    syncer.release();
    db.reset();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (!std::filesystem::exists(path + suffix)) continue;
      std::filesystem::rename(path + suffix, folder / ("aside" + std::to_string(file) + suffix), ec);
      EXPECT_FALSE(ec) << "file " << file << suffix << ": " << ec.message();
    }
  }
  EXPECT_EQ(syncer.checkpoints(), 2u);
}

TEST(RecordWriter, AFailedWriteIsCountedAndTheNextOneTriedAgain) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  auto db = std::make_unique<RecordDatabase>(path);
  // Taken before the database moves into the writer. It stays valid because the writer owns the
  // connection until the end of the test.
  sqlite3* handle = db->handle();
  RecordWriter w(std::move(db));
  // What a full disk does to the writer: every write fails.
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 10);
  // No text or row may now be longer than 10 bytes, and the local time alone has 19, so this write
  // fails.
  w.submit(recordAt("2026-12-20 08:00:00", "00000001", true));
  // flush() returns after a failed write too, and makes sure the writer has tried this record
  // before the limit is lifted.
  w.flush();
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(w.lost(), 1u);
  EXPECT_NE(w.lastError().find("record"), std::string::npos);
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1000000000);
  w.submit(recordAt("2026-12-20 08:00:01", "00000002", true));
  w.flush();
  // The failed record is dropped, not kept for another try: only the second one is written, and it
  // is the file's only row.
  EXPECT_EQ(w.written(), 1u);
  RecordDatabase d(path, RecordDatabase::Mode::ReadOnly);
  ASSERT_EQ(d.count({}), 1);
  EXPECT_EQ(d.last()->addressSent, "00000002");
}

// A file that turns out damaged while the writer uses it: the writer asks
// for a new one, giving the reason, and the batch goes there.
TEST(RecordWriter, AFileFoundDamagedInUseIsReplacedAndTheBatchKept) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  auto db = std::make_unique<RecordDatabase>(path);
  std::vector<RecordEntry> many;
  for (int i = 0; i < 3000; ++i) many.push_back(recordAt("2026-12-20 08:00:00", std::to_string(10000000 + i), true));
  db->append(many);
  sqlite3* handle = db->handle();
  sqlite3_exec(handle, "PRAGMA cache_size=1", nullptr, nullptr, nullptr);
  sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  std::filesystem::resize_file(path, 8192);  // the disk lost the rest

  std::vector<std::string> asked;
  RecordWriter::Options o;
  o.checkpointPages = 1;
  o.reopen = [&](const std::string& why) {
    asked.push_back(why);
    return std::make_unique<RecordDatabase>(folder / "new.sqlite");
  };
  {
    RecordWriter w(std::move(db), o);
    w.submit(recordAt("2026-12-20 09:00:00", "00000001", true));
    w.flush();
    EXPECT_EQ(w.lost(), 0u);
    EXPECT_EQ(w.lastSeq(), 1);
    w.submit(recordAt("2026-12-20 09:00:01", "00000002", true));
    w.flushToDisk();
    // The syncer follows the new file.
    EXPECT_EQ(recordsInTheFileAlone(folder, folder / "new.sqlite"), 2);
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("malformed"), std::string::npos) << asked[0];
  RecordDatabase fresh(folder / "new.sqlite", RecordDatabase::Mode::ReadOnly);
  EXPECT_EQ(fresh.count({}), 2);
}

// The writer asleep (it has written all it was given) within a second:
// it never waits for more records before it sleeps.
bool asleepSoon(const RecordWriter& w) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!w.asleep()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Between records the writer sleeps, and each record that finds it asleep
// wakes it once and is committed: no wake-up is lost (a flush would wait
// for ever) and none is spent looking for work.
TEST(RecordWriter, BetweenRecordsItSleepsAndEachRecordWakesItOnce) {
  TempFolder folder;
  RecordWriter w(std::make_unique<RecordDatabase>(folder / "r.sqlite"));
  ASSERT_TRUE(asleepSoon(w));
  for (int i = 1; i <= 100; ++i) {
    w.submit(recordAt("2026-12-20 08:00:00", std::to_string(10000000 + i), true));
    w.flush();
    ASSERT_EQ(w.lastSeq(), i);
    ASSERT_TRUE(asleepSoon(w)) << "still awake after record " << i;
    // A spurious wake-up of the condition variable may add one now and then.
    ASSERT_GE(w.wakeUps(), static_cast<std::uint64_t>(i));
  }
  EXPECT_LE(w.wakeUps(), 110u);
}

// The record page's reader: the day counted once, then only the records
// committed since, each update's totals those of the whole day.
TEST(RecordFollower, CountsTheDayOnceThenAddsWhatIsCommitted) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  RecordDatabase db(path);
  std::vector<RecordEntry> early;
  for (int i = 0; i < 40; ++i) {
    early.push_back(recordAt(i < 30 ? "2026-12-20 08:00:00" : "2026-12-21 08:00:00", std::to_string(i % 7), i % 3 != 0));
  }
  db.append(early);

  std::mutex m;
  std::vector<RecordFollower::Update> updates;
  RecordFollower follower(path, [&](RecordFollower::Update u) {
    std::lock_guard lock(m);
    updates.push_back(std::move(u));
  });
  RecordFilter day;
  day.fromDay = day.toDay = "2026-12-20";
  follower.follow(day, 25, 1);  // the page had seen 25 records
  follower.settle();
  // Counted up to 25, then the 26th to 40th read as new (those of the day).
  follower.committed();
  follower.settle();
  auto taken = [&] {
    std::lock_guard lock(m);
    return std::exchange(updates, {});
  };
  auto got = taken();
  ASSERT_GE(got.size(), 1u);
  EXPECT_TRUE(got[0].counted);
  EXPECT_EQ(got[0].generation, 1u);
  RecordFilter upTo25 = day;
  upTo25.uptoSeq = 25;
  EXPECT_EQ(got[0].totals, db.totals(upTo25));
  std::vector<std::int64_t> added;
  for (std::size_t i = 1; i < got.size(); ++i) {
    for (const auto& e : got[i].added) added.push_back(e.seq);
  }
  EXPECT_EQ(added, (std::vector<std::int64_t>{26, 27, 28, 29, 30}));
  EXPECT_EQ(got.back().totals, db.totals(day));

  // New records of the day and of another: only the day's come, and the totals follow.
  std::vector<RecordEntry> later{recordAt("2026-12-20 09:00:00", "1", false), recordAt("2026-12-22 09:00:00", "1", true),
                                 recordAt("2026-12-20 09:00:01", "99", true)};
  db.append(later);
  follower.committed();
  follower.settle();
  got = taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].counted);
  ASSERT_EQ(got[0].added.size(), 2u);
  EXPECT_EQ(got[0].added[0].seq, 41);
  EXPECT_EQ(got[0].added[1].seq, 43);
  EXPECT_EQ(got[0].uptoSeq, 43);
  EXPECT_EQ(got[0].totals, db.totals(day));

  // Paused (the page hidden), it reads nothing.
  follower.pause();
  std::vector<RecordEntry> more{recordAt("2026-12-20 10:00:00", "2", true)};
  db.append(more);
  follower.committed();
  follower.settle();
  EXPECT_TRUE(taken().empty());
}

}  // namespace
