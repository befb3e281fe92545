#pragma once
// Writes the record off the window's thread. The exchange loop only pushes
// the record onto a lock-free list, and the writer thread commits whatever
// has been pushed in one transaction. When the writer finds the list empty
// it sleeps until the next record; a record pushed onto an empty list while
// the writer sleeps wakes it (one system call), any other push takes no
// lock and no system call. So the writer wakes once per record at most
// (fewer when records come faster than a commit), never to look for work,
// and an idle station does not wake at all. The two threads share no lock,
// not even the allocator's: the writer hands written records back on a
// second list, and the window's thread frees them at its next push, so it
// never waits for a writer that the system has paused in the middle of a
// free.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "record/RecordEntry.h"
#include "record/RecordSyncer.h"

namespace velmora {

class RecordDatabase;

class RecordWriter {
 public:
  // Opens the file again, on the writer's thread: after an opening failed
  // (a read-only folder), or, with a reason, after the file proved unusable
  // (garbage, truncated), when it sets that one aside first. Throws
  // RecordError when there is still no file to write.
  using Reopen = std::function<std::unique_ptr<RecordDatabase>(const std::string& unusableWhy)>;
  struct Options {
    Reopen reopen;
    // The journal is copied into the file once it holds this many pages.
    int checkpointPages = RecordSyncer::kCheckpointPages;
  };

  // Takes the writing connection (null: none yet, reopen is asked at the
  // first batch); the thread starts at once.
  explicit RecordWriter(std::unique_ptr<RecordDatabase> db);
  RecordWriter(std::unique_ptr<RecordDatabase> db, Options options);
  // Writes what is pushed, then stops.
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Never waits for the disk or the writer.
  void submit(RecordEntry entry);
  // Waits until everything submitted so far is committed or has failed.
  void flush();
  // Waits until everything submitted so far is also on the disk (synced).
  void flushToDisk();

  // A batch could not be written (a full or read-only disk): its records
  // are lost, later ones are tried again.
  bool failed() const { return failures_.load() != 0; }
  std::uint64_t failures() const { return failures_.load(); }
  std::uint64_t lost() const { return lost_.load(); }
  std::uint64_t written() const { return written_.load(); }
  std::string lastError() const;
  // The seq of the newest committed record, 0 before the first.
  std::int64_t lastSeq() const { return lastSeq_.load(); }
  // There is a file to write (there may not be yet after a failed opening).
  bool isOpen() const { return open_.load(); }
  // Asleep until the next record: it has written all it was given.
  bool asleep() const { return asleep_.load(); }
  // How often the writer has woken from its sleep: once per record that
  // found it asleep, never to look for work.
  std::uint64_t wakeUps() const { return wakeUps_.load(); }
  // Copies of the journal into the file so far.
  std::uint64_t checkpoints() const { return syncer_.checkpoints(); }
  // Called on the writer's thread after each batch committed; replaces the
  // one before, an empty function ends the calls.
  void onCommitted(std::function<void()> committed);

 private:
  struct Node {
    RecordEntry entry;
    Node* next = nullptr;
  };
  void run();
  void sleepUntilPushed();
  void write(std::vector<RecordEntry>& batch);
  // Pushes first..last; true when the list was empty before.
  static bool push(std::atomic<Node*>& list, Node* first, Node* last);
  void wakeIfAsleep();
  // The written records handed back, freed on the window's thread.
  void freeWritten();

  // Takes the writing connection (commits without a sync from then on).
  void use(std::unique_ptr<RecordDatabase> db);

  std::unique_ptr<RecordDatabase> db_;
  // The file db_ writes, and how many files the writer has opened.
  std::string dbPath_;
  std::uint64_t fileNumber_ = 0;
  Options options_;
  std::atomic<Node*> written_list_{nullptr};
  // Newest first; the writer takes the whole list at once.
  std::atomic<Node*> pushed_{nullptr};
  // Pushed by the destructor: the writer writes what came before and ends.
  Node stopMark_;
  std::atomic<std::uint64_t> submitted_{0}, finished_{0};
  // flush() and the writer's sleep wait on these, never the exchange loop:
  // the atomic's own wait loses wake-ups with the Windows toolchain's
  // library, and a flush then never returned.
  std::mutex finishedMutex_;
  std::condition_variable finishedChanged_;
  std::mutex sleepMutex_;
  std::condition_variable pushedWhileAsleep_;
  std::atomic<bool> asleep_{false};
  mutable std::mutex errorMutex_;
  std::string lastError_;
  std::mutex committedMutex_;
  std::function<void()> committed_;
  std::atomic<std::uint64_t> failures_{0}, lost_{0}, written_{0}, wakeUps_{0};
  std::atomic<std::int64_t> lastSeq_{0};
  std::atomic<bool> open_{false};
  // Before the thread: it outlives the writer's last commit.
  RecordSyncer syncer_;
  std::thread thread_;
};

}  // namespace velmora
