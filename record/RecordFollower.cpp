#include "record/RecordFollower.h"

#include "record/RecordDatabase.h"

namespace velmora {

RecordFollower::RecordFollower(std::string path, Deliver deliver)
    : deliver_(std::move(deliver)), reader_(std::move(path)) {
  thread_ = std::thread([this] { run(); });
}

RecordFollower::~RecordFollower() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RecordFollower::follow(const RecordFilter& filter, std::int64_t uptoSeq, std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    filter_ = filter;
    filter_.uptoSeq = -1;  // it follows every later record
    countUpto_ = uptoSeq;
    generation_ = generation;
    following_ = true;
    recount_ = true;
  }
  changed_.notify_all();
}

void RecordFollower::pause() {
  std::lock_guard lock(mutex_);
  following_ = false;
  recount_ = false;
}

void RecordFollower::committed() {
  {
    std::lock_guard lock(mutex_);
    if (!following_) return;
    newRecords_ = true;
  }
  changed_.notify_all();
}

void RecordFollower::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !busy_ && !recount_ && !(following_ && newRecords_); });
}

void RecordFollower::count(std::unique_lock<std::mutex>& lock) {
  RecordFilter filter = filter_;
  filter.uptoSeq = countUpto_;
  Update u;
  u.generation = generation_;
  u.counted = true;
  u.uptoSeq = countUpto_;
  recount_ = false;
  // Records committed before this count are in it or come after it.
  newRecords_ = true;
  lock.unlock();
  builder_ = RecordTotalsBuilder();
  seenSeq_ = countUpto_;
  tests_ = MeterTestTotalsBuilder();
  seenTestSeq_ = 0;
  const RecordFileReader::Result read = reader_.read([&](RecordDatabase& db) {
    db.eachForTotals(filter, [&](const RecordEntry& e) { builder_.add(e); });
    for (const MeterTestRow& t : meterTests(db, filter)) {
      tests_.add(t);
      seenTestSeq_ = t.seq;
    }
  });
  if (read == RecordFileReader::Result::Changed) {
    // The page's own reads and its rows are of the old file.
    reader_.forget();
    Update changed;
    changed.generation = u.generation;
    changed.fileChanged = true;
    deliver_(std::move(changed));
    lock.lock();
    newRecords_ = false;  // until the page follows the new file
    return;
  }
  // No file to read counts as a failure too: the totals are not the file's.
  u.failed = read != RecordFileReader::Result::Read;
  u.totals = builder_.totals();
  u.tests = tests_.totals();
  deliver_(std::move(u));
  lock.lock();
}

void RecordFollower::readNew(std::unique_lock<std::mutex>& lock) {
  newRecords_ = false;
  const RecordFilter filter = filter_;
  const std::uint64_t generation = generation_;
  lock.unlock();
  Update u;
  u.generation = generation;
  bool testsAdded = false;
  const RecordFileReader::Result read = reader_.read([&](RecordDatabase& db) {
    // By seq, through the key: a few rows, whatever the record's length.
    for (std::vector<RecordEntry> rows; !(rows = db.after(seenSeq_, 500)).empty();) {
      for (RecordEntry& e : rows) {
        seenSeq_ = e.seq;
        if (!recordMatches(filter, e)) continue;
        builder_.add(e);
        u.added.push_back(std::move(e));
      }
    }
    // A meter test is written with its last exchanges, or after them.
    for (const MeterTestRow& t : meterTests(db, filter, seenTestSeq_)) {
      tests_.add(t);
      seenTestSeq_ = t.seq;
      testsAdded = true;
    }
  });
  if (read == RecordFileReader::Result::Changed) {
    // Its seq starts again: the page reads it anew.
    reader_.forget();
    u.fileChanged = true;
    deliver_(std::move(u));
    lock.lock();
    return;
  }
  u.uptoSeq = seenSeq_;
  if (!u.added.empty() || testsAdded) {
    u.totals = builder_.totals();
    u.tests = tests_.totals();
    deliver_(std::move(u));
  }
  lock.lock();
}

void RecordFollower::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || recount_ || (following_ && newRecords_); });
    if (stop_) return;
    busy_ = true;
    if (recount_) {
      count(lock);
    } else {
      readNew(lock);
    }
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmora
