#pragma once
// Takes the record's commits to the disk, off the writer's thread. The
// writer commits without waiting for the disk: its commit is written to the
// journal and so in the system's hands at once, where a killed program
// cannot lose it, and a disk slow to sync (a busy machine can take hundreds
// of milliseconds) never holds up the records behind it. This thread then
// syncs the journal and copies it into the file (a checkpoint) on a
// connection of its own, so a power cut loses at most the records committed
// since the last sync began.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace velmora {

class RecordSyncer {
 public:
  // SQLite's own size for a checkpoint.
  static constexpr int kCheckpointPages = 1000;
  explicit RecordSyncer(int checkpointPages = kCheckpointPages);
  // Syncs what was committed, then ends.
  ~RecordSyncer();
  RecordSyncer(const RecordSyncer&) = delete;
  RecordSyncer& operator=(const RecordSyncer&) = delete;

  // The writer has committed to the file at path, the file-th it opened
  // (a file set aside and made again has the same path): wakes the
  // thread, which syncs it (commits told during one sync share the next).
  void committed(const std::string& path, std::uint64_t file, int pagesInJournal);
  // Waits until every commit told so far is synced (or its sync failed).
  void settle();
  // Syncs what was told and closes the thread's connection, before the
  // writer sets its file aside: Windows renames no file that is open.
  void release();
  std::uint64_t syncs() const;
  std::uint64_t checkpoints() const;
  std::string lastError() const;

 private:
  void run();
  void sync(const std::string& path, std::uint64_t file, int pages);

  mutable std::mutex m_;
  std::condition_variable told_, synced_;
  std::string path_;
  std::uint64_t file_ = 0;
  int pages_ = 0;
  std::uint64_t toldCount_ = 0, syncedCount_ = 0, syncs_ = 0, checkpoints_ = 0;
  std::uint64_t releasesAsked_ = 0, released_ = 0;
  const int checkpointPages_;
  bool stopping_ = false;
  std::string lastError_;
  // The thread's own connection, to the file it synced last.
  sqlite3* db_ = nullptr;
  std::uint64_t dbFile_ = 0;
  std::thread thread_;
};

}  // namespace velmora
