#pragma once
// Writes the record off the window's thread. The exchange loop only pushes
// the record onto a lock-free list, without waking anyone, and the writer
// thread, which looks every few milliseconds, commits whatever has been
// pushed in one transaction. The two threads share no lock, not
// even the allocator's: the writer hands written records back on a second
// list, and the window's thread frees them at its next push, so it never
// waits for a writer that the system has paused in the middle of a free. An exchange takes at least the 50 ms
// settle time, so the list holds at most the record in flight when the
// writer keeps up; a kill loses no more than that.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "record/RecordEntry.h"

namespace velmora {

class RecordDatabase;

class RecordWriter {
 public:
  // Takes the writing connection; the thread starts at once.
  explicit RecordWriter(std::unique_ptr<RecordDatabase> db);
  // Writes what is pushed, then stops.
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Never waits for the disk or the writer.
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
  struct Node {
    RecordEntry entry;
    Node* next = nullptr;
  };
  void run();
  static void push(std::atomic<Node*>& list, Node* first, Node* last, bool wake);
  // How often the writer looks for new records: far below the time of one
  // exchange, so a record waits at most this long for its commit.
  static constexpr int kLookEveryMs = 5;
  // The written records handed back, freed on the window's thread.
  void freeWritten();

  std::unique_ptr<RecordDatabase> db_;
  std::atomic<Node*> written_list_{nullptr};
  // Newest first; the writer takes the whole list at once.
  std::atomic<Node*> pushed_{nullptr};
  // Pushed by the destructor: the writer writes what came before and ends.
  Node stopMark_;
  std::atomic<std::uint64_t> submitted_{0}, finished_{0};
  // flush() waits on these, never the exchange loop: the atomic's own wait
  // loses wake-ups with the Windows toolchain's library, and a flush then
  // never returned.
  std::mutex finishedMutex_;
  std::condition_variable finishedChanged_;
  mutable std::mutex errorMutex_;
  std::string lastError_;
  std::atomic<std::uint64_t> failures_{0}, lost_{0}, written_{0};
  std::atomic<std::int64_t> lastSeq_{0};
  std::thread thread_;
};

}  // namespace velmora
