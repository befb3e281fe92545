#include "record/RecordSyncer.h"

#include <sqlite3.h>

#include <stdexcept>

#ifdef __linux__
#include <pthread.h>
#endif

namespace velmora {

RecordSyncer::RecordSyncer(int checkpointPages) : checkpointPages_(checkpointPages) {
  thread_ = std::thread([this] { run(); });
#ifdef __linux__
  pthread_setname_np(thread_.native_handle(), "velmora-sync");
#endif
}

RecordSyncer::~RecordSyncer() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  told_.notify_one();
  thread_.join();
  sqlite3_close(db_);
}

void RecordSyncer::committed(const std::string& path, std::uint64_t file, int pagesInJournal) {
  {
    std::lock_guard lock(m_);
    path_ = path;
    file_ = file;
    pages_ = pagesInJournal;
    ++toldCount_;
  }
  told_.notify_one();
}

void RecordSyncer::settle() {
  std::unique_lock lock(m_);
  const std::uint64_t target = toldCount_;
  synced_.wait(lock, [&] { return syncedCount_ >= target; });
}

void RecordSyncer::release() {
  std::unique_lock lock(m_);
  const std::uint64_t asked = ++releasesAsked_;
  told_.notify_one();
  synced_.wait(lock, [&] { return released_ >= asked; });
}

std::uint64_t RecordSyncer::syncs() const {
  std::lock_guard lock(m_);
  return syncs_;
}

std::uint64_t RecordSyncer::checkpoints() const {
  std::lock_guard lock(m_);
  return checkpoints_;
}

std::string RecordSyncer::lastError() const {
  std::lock_guard lock(m_);
  return lastError_;
}

void RecordSyncer::run() {
  std::unique_lock lock(m_);
  for (;;) {
    told_.wait(lock, [&] { return stopping_ || toldCount_ > syncedCount_ || releasesAsked_ > released_; });
    if (toldCount_ == syncedCount_ && releasesAsked_ > released_) {
      sqlite3_close(db_);
      db_ = nullptr;
      released_ = releasesAsked_;
      synced_.notify_all();
      continue;
    }
    if (toldCount_ == syncedCount_) return;  // stopping, all synced
    const std::uint64_t target = toldCount_;
    const std::string path = path_;
    const std::uint64_t file = file_;
    const int pages = pages_;
    lock.unlock();
    std::string error;
    try {
      sync(path, file, pages);
    } catch (const std::exception& e) {
      error = e.what();
    }
    lock.lock();
    ++syncs_;
    if (!error.empty()) lastError_ = error;
    syncedCount_ = target;
    synced_.notify_all();
  }
}

void RecordSyncer::sync(const std::string& path, std::uint64_t file, int pages) {
  auto fail = [&](const char* what) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(std::string("record: ") + what + ": " + why);
  };
  if (file != dbFile_ || !db_) {
    // Another file (one found unusable was set aside and a new one made
    // under the same name): a new connection, whose file is the new one.
    sqlite3_close(db_);
    db_ = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot sync");
    dbFile_ = file;
  }
  // A read opens the journal (a connection that has read nothing has
  // none), and sees it as it is now.
  if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail("cannot sync");
  }
  if (pages >= checkpointPages_) {
    // PASSIVE: never waits for, nor holds up, the writer or a reader. It
    // syncs the journal before it copies it into the file, and the file
    // after; what a reader kept it from copying is synced below.
    int inJournal = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &inJournal, &copied);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) fail("cannot sync");
    {
      std::lock_guard lock(m_);
      ++checkpoints_;
    }
    if (rc == SQLITE_OK && copied >= inJournal) return;
  }
  sqlite3_file* journal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
      !journal->pMethods) {
    fail("cannot sync: no journal");
  }
  if (journal->pMethods->xSync(journal, SQLITE_SYNC_NORMAL) != SQLITE_OK) fail("cannot sync the journal");
}

}  // namespace velmora
