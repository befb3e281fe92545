// A station killed while it writes the record: the file stays whole and
// holds every record but at most the one in flight.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "tests/record/RecordFixtures.h"
#include "tests/store/TempFolder.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::string addressOf(int i) { return std::to_string(10000000 + i); }

// The writing station: one record per exchange, an exchange every 50 ms
// (the settle time alone, the shortest exchange a station makes), each
// number told to the parent as soon as its record is submitted.
[[noreturn]] void writingStation(const std::string& path, int tell) {
  RecordWriter w(std::make_unique<RecordDatabase>(path));
  for (int i = 1;; ++i) {
    w.submit(recordAt("2026-12-20 08:00:00", addressOf(i), i % 4 != 0));
    if (::write(tell, &i, sizeof i) != sizeof i) ::_exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string integrity(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  std::string out = "(error)";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

TEST(RecordKill, AKilledWriterLosesAtMostTheRecordInFlight) {
  TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  int total = 0;
  // Killed at different moments of its writing; each run adds to the same file.
  for (int run = 0; run < 5; ++run) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      try {
        writingStation(path, pipeEnds[1]);
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(pipeEnds[1]);
    int told = 0;
    const int killAt = 5 + run * 4;
    while (told < killAt && ::read(pipeEnds[0], &told, sizeof told) == sizeof told) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + run * 9700));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writing station ended by itself: " << status;
    // Every number it told before it died: the last one is the record in flight.
    for (int n = 0; ::read(pipeEnds[0], &n, sizeof n) == sizeof n;) told = n;
    ::close(pipeEnds[0]);

    ASSERT_EQ(integrity(path), "ok") << "run " << run;
    RecordDatabase d(path);
    const auto rows = d.after(0, 100000);
    // This run's records are 1..n of its own numbering, none missing
    // before the last one kept.
    const int kept = static_cast<int>(rows.size()) - total;
    ASSERT_GE(kept, told - 1) << "run " << run << ": told " << told << ", kept " << kept;
    for (int i = 0; i < kept; ++i) {
      ASSERT_EQ(rows[static_cast<std::size_t>(total + i)].addressSent, addressOf(i + 1)) << "run " << run;
    }
    total = static_cast<int>(rows.size());
  }
  // The killed file takes new records after the kept ones.
  RecordDatabase d(path);
  std::vector<RecordEntry> batch{recordAt("2026-12-20 09:00:00", "99999999", true)};
  d.append(batch);
  EXPECT_GT(batch[0].seq, total);
  EXPECT_EQ(d.count({}), total + 1);
}

}  // namespace
#endif
