// The record page's reader when the file under it changes: a file set aside
// while the page follows it, and a new one made under its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "record/RecordDatabase.h"
#include "record/RecordFollower.h"
#include "tests/record/RecordFixtures.h"
#include "tests/store/TempFolder.h"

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

}  // namespace
