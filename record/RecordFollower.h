#pragma once
// The record page's reader off the window's thread: it counts the totals
// of the chosen days (of the records and of the meter tests) once (a day of 100,000 records takes a good part of a
// second), then follows the record as the writer commits, reading only
// the new records and adding them to the totals it has. The window's
// thread gets each result as a value and never waits for the file. When
// the path names another file than the one it reads (an unusable file set
// aside and a new one made), it says so at the next commit, and the page
// reads the new file. It holds the file open only while it reads.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record/MeterTestTotals.h"
#include "record/RecordEntry.h"
#include "record/RecordFileReader.h"
#include "record/RecordFilter.h"
#include "record/RecordTotals.h"

namespace velmora {

class RecordFollower {
 public:
  struct Update {
    std::uint64_t generation = 0;  // of the follow() it answers
    bool counted = false;          // the totals counted anew for the filter
    bool failed = false;           // the file could not be read; totals are empty
    // The path names a new file: nothing else is told; follow() again.
    bool fileChanged = false;
    // The new records the filter chooses, oldest first, after the ones
    // of the last update (none in a counted one).
    std::vector<RecordEntry> added;
    RecordTotals totals;
    // The meter tests of the chosen days (yield per plan, failing steps).
    MeterTestTotals tests;
    std::int64_t uptoSeq = 0;  // every record up to this seq is in
  };
  // Called on the follower's thread.
  using Deliver = std::function<void(Update)>;

  RecordFollower(std::string path, Deliver deliver);
  ~RecordFollower();
  RecordFollower(const RecordFollower&) = delete;
  RecordFollower& operator=(const RecordFollower&) = delete;

  // Counts the filtered records up to uptoSeq, then follows the records
  // after it; the updates carry this generation.
  void follow(const RecordFilter& filter, std::int64_t uptoSeq, std::uint64_t generation);
  // Stops following until the next follow().
  void pause();
  // Any thread: records were committed.
  void committed();
  // Waits until everything asked so far is delivered.
  void settle();

 private:
  void run();
  void count(std::unique_lock<std::mutex>& lock);
  void readNew(std::unique_lock<std::mutex>& lock);

  const Deliver deliver_;
  // Open only while it reads: the file stays free to be set aside.
  RecordFileReader reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_:
  bool stop_ = false, following_ = false, recount_ = false, newRecords_ = false, busy_ = false;
  RecordFilter filter_;
  std::int64_t countUpto_ = 0;
  std::uint64_t generation_ = 0;
  // The follower's own, while it follows:
  RecordTotalsBuilder builder_;
  std::int64_t seenSeq_ = 0;
  MeterTestTotalsBuilder tests_;
  std::int64_t seenTestSeq_ = 0;
  std::thread thread_;
};

}  // namespace velmora
