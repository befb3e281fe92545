#pragma once
// Writes the record off the window's thread: the exchange loop only puts
// the record in a queue (a lock and a move), and the writer thread commits
// whatever is queued in one transaction. An exchange takes at least the
// 50 ms settle time, so the queue holds at most the record in flight when
// the writer keeps up; a kill loses no more than that.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record/RecordEntry.h"

namespace velmora {

class RecordDatabase;

class RecordWriter {
 public:
  // Takes the writing connection; the thread starts at once.
  explicit RecordWriter(std::unique_ptr<RecordDatabase> db);
  // Writes what is queued, then stops.
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Never waits for the disk.
  void submit(RecordEntry entry);
  // Waits until everything submitted so far is committed or has failed.
  void flush();

  // A batch could not be written (a full or read-only disk): its records
  // are lost, later ones are tried again.
  bool failed() const { return failures_.load() != 0; }
  std::uint64_t failures() const { return failures_.load(); }
  std::uint64_t lost() const { return lost_.load(); }
  std::uint64_t written() const { return written_.load(); }
  std::string lastError() const;
  // The seq of the newest committed record, 0 before the first.
  std::int64_t lastSeq() const { return lastSeq_.load(); }

 private:
  void run();

  std::unique_ptr<RecordDatabase> db_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<RecordEntry> queue_;
  std::uint64_t submitted_ = 0;  // under mutex_
  std::uint64_t finished_ = 0;   // under mutex_: committed or lost
  bool stop_ = false;
  std::string lastError_;
  std::atomic<std::uint64_t> failures_{0}, lost_{0}, written_{0};
  std::atomic<std::int64_t> lastSeq_{0};
  std::thread thread_;
};

}  // namespace velmora
