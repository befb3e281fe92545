// The record page's reader: the meter tests' totals moved on with each
// commit, and the file under it changing (a file set aside while the page
// follows it, and a new one made under its name).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "record/MeterTestRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordFollower.h"
#include "tests/record/RecordFixtures.h"
#include "tests/store/TempFolder.h"
#include "tests/support/OpenConnections.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct Updates {
  std::vector<RecordFollower::Update> taken() {
    std::lock_guard lock(m);
    return std::exchange(got, {});
  }
  RecordFollower::Deliver deliver() {
    return [this](RecordFollower::Update u) {
      std::lock_guard lock(m);
      got.push_back(std::move(u));
    };
  }
  std::mutex m;
  std::vector<RecordFollower::Update> got;
};

// As the station sets an unusable file aside: renamed with its journal, a
// new one made under the name. The old one may be whole or damaged.
void setAside(const std::string& path, bool damage) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::rename(path + suffix, path + ".damaged-20270104-001500" + suffix, ignored);
  }
  if (damage) std::filesystem::resize_file(path + ".damaged-20270104-001500", 8192);
}

// The next commit after the swap tells the page, and nothing of the old
// file; followed again, the reader counts the new file and then follows it.
// On Windows too: the follower holds the file only while it reads, and
// Windows renames no open file.
TEST(RecordFollower, TurnsToTheNewFileUnderItsPathAtTheNextCommit) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "the old file damaged" : "the old file whole");
    TempFolder folder;
    const std::string path = folder / "r.sqlite";
    RecordFilter day;
    day.fromDay = day.toDay = "2026-12-20";
    {
      RecordDatabase old(path);
      std::vector<RecordEntry> many;
      for (int i = 0; i < 3000; ++i) many.push_back(recordAt("2026-12-20 08:00:00", std::to_string(i % 40), i % 3 != 0));
      old.append(many);
    }
    Updates updates;
    RecordFollower follower(path, updates.deliver());
    follower.follow(day, 3000, 1);
    follower.settle();
    auto got = updates.taken();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].totals.all.exchanges, 3000);

    setAside(path, damaged);
    RecordDatabase fresh(path);
    std::vector<RecordEntry> two{recordAt("2026-12-20 09:00:00", "1", true), recordAt("2026-12-20 09:00:01", "2", false)};
    fresh.append(two);
    follower.committed();
    follower.settle();
    got = updates.taken();
    ASSERT_EQ(got.size(), 1u) << "the swap is told at the first commit";
    EXPECT_TRUE(got[0].fileChanged);
    EXPECT_EQ(got[0].generation, 1u);
    EXPECT_TRUE(got[0].added.empty());

    follower.follow(day, fresh.lastSeq(), 2);
    follower.settle();
    got = updates.taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].counted);
    EXPECT_FALSE(got[0].fileChanged);
    EXPECT_EQ(got[0].totals, fresh.totals(day));
    EXPECT_EQ(got[0].totals.all.exchanges, 2);

    std::vector<RecordEntry> third{recordAt("2026-12-20 09:00:02", "3", true)};
    fresh.append(third);
    follower.committed();
    follower.settle();
    got = updates.taken();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].added.size(), 1u);
    EXPECT_EQ(got[0].added[0].seq, 3);
    EXPECT_EQ(got[0].totals, fresh.totals(day));
  }
}

#ifdef __linux__
// Between its reads (the count, each commit's new records) the follower
// keeps no connection to the file: the station must be free to set the
// file aside, and Windows renames no file that is open.
TEST(RecordFollower, HoldsTheFileOnlyWhileItReads) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  RecordFilter day;
  day.fromDay = day.toDay = "2026-12-20";
  RecordDatabase writer(path);
  std::vector<RecordEntry> first{recordAt("2026-12-20 08:00:00", "1", true), recordAt("2026-12-20 08:00:01", "2", false)};
  writer.append(first);
  const int writers = openConnectionsTo(path);
  ASSERT_GT(writers, 0) << "the count sees the writer's own connection";

  Updates updates;
  RecordFollower follower(path, updates.deliver());
  follower.follow(day, writer.lastSeq(), 1);
  follower.settle();
  auto got = updates.taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].totals.all.exchanges, 2);
  EXPECT_EQ(openConnectionsTo(path), writers) << "after the count";

  std::vector<RecordEntry> next{recordAt("2026-12-20 08:00:02", "3", true)};
  writer.append(next);
  follower.committed();
  follower.settle();
  got = updates.taken();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].added.size(), 1u);
  EXPECT_EQ(got[0].totals.all.exchanges, 3);
  EXPECT_EQ(openConnectionsTo(path), writers) << "after reading a commit";
}
#endif

// A meter test as the station records it: its row, written through the
// writer's batch beside the exchanges.
RecordEntry meterTestAt(const std::string& id, const std::string& day, const std::string& plan,
                        const std::string& meter, bool passed, const std::string& failingStep, bool retest) {
  auto t = std::make_shared<MeterTest>();
  t->id = id;
  t->planName = plan;
  t->page = "tsLB";
  t->meter = meter;
  t->start = t->end = {std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2)), 9, 0, 0};
  t->passed = passed;
  t->retest = retest;
  t->failingStep = failingStep;
  RecordEntry e = recordAt(day + " 09:00:00", meter, passed);
  e.meterTestRow = t;
  return e;
}

// The days' meter tests counted once, then each commit's new tests added:
// every update's yield per plan and failing steps are those of all the
// days' tests, and another day's tests count for nothing.
TEST(RecordFollower, MovesTheMeterTestTotalsOnWithEachCommit) {
  TempFolder folder;
  const std::string path = folder / "r.sqlite";
  RecordDatabase db(path);
  RecordFilter day;
  day.fromDay = day.toDay = "2026-12-20";
  std::vector<RecordEntry> before;
  for (int m = 0; m < 10; ++m) {
    before.push_back(meterTestAt("a" + std::to_string(m), "2026-12-20", "read", std::to_string(m), m % 4 != 0,
                                 m % 4 != 0 ? "" : "read", false));
  }
  before.push_back(meterTestAt("other-day", "2026-12-19", "read", "0", false, "read", false));
  db.append(before);
  Updates updates;
  RecordFollower follower(path, updates.deliver());
  follower.follow(day, db.lastSeq(), 1);
  follower.settle();
  auto got = updates.taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].tests, meterTestTotals(db, day));
  ASSERT_EQ(got[0].tests.perPlan.size(), 1u);
  EXPECT_EQ(got[0].tests.perPlan[0], (PlanYield{"read", 10, 10, 7, 0, 7}));

  // Commits of retests, a new plan, another day: each as the whole count.
  const std::vector<std::vector<RecordEntry>> commits{
      {meterTestAt("b0", "2026-12-20", "read", "0", true, "", true)},
      {meterTestAt("b1", "2026-12-20", "valve", "0", false, "valve closed", false),
       meterTestAt("b2", "2026-12-20", "valve", "1", false, "valve closed", false),
       meterTestAt("b3", "2026-12-20", "read", "4", false, "read", true)},
      {meterTestAt("b4", "2026-12-21", "valve", "2", false, "read", false)},
      {recordAt("2026-12-20 10:00:00", "77", true)},
  };
  for (std::vector<RecordEntry> commit : commits) {
    db.append(commit);
    follower.committed();
    follower.settle();
    got = updates.taken();
    if (commit[0].meterTestRow && commit[0].localTime.compare(0, 10, "2026-12-20") != 0) {
      EXPECT_TRUE(got.empty()) << "another day's test";
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].tests, meterTestTotals(db, day));
  }
  const MeterTestTotals last = meterTestTotals(db, day);
  ASSERT_EQ(last.perPlan.size(), 2u);
  EXPECT_EQ(last.perPlan[0], (PlanYield{"read", 10, 10, 7, 2, 8}));
  EXPECT_EQ(last.failingSteps, (std::vector<FailingStep>{{"read", "read", 4}, {"valve", "valve closed", 2}}));
}

}  // namespace
