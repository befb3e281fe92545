#include "record/RecordWriter.h"

#include <vector>

#ifdef __linux__
#include <pthread.h>
#endif

#include "record/RecordDatabase.h"

namespace velmora {

RecordWriter::RecordWriter(std::unique_ptr<RecordDatabase> db) : RecordWriter(std::move(db), Options{}) {}

RecordWriter::RecordWriter(std::unique_ptr<RecordDatabase> db, Options options)
    : options_(std::move(options)), syncer_(options_.checkpointPages) {
  use(std::move(db));
  thread_ = std::thread([this] { run(); });
#ifdef __linux__
  // Named for /proc (its wake-ups are counted by name).
  pthread_setname_np(thread_.native_handle(), "velmora-record");
#endif
}

RecordWriter::~RecordWriter() {
  Node* head = pushed_.load();
  do {
    stopMark_.next = head;
  } while (!pushed_.compare_exchange_weak(head, &stopMark_));
  if (!head) wakeIfAsleep();
  thread_.join();
  freeWritten();
}

bool RecordWriter::push(std::atomic<Node*>& list, Node* first, Node* last) {
  // Sequentially consistent, as the writer's going to sleep is: either it
  // sees this record, or this thread sees it asleep.
  Node* head = list.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!list.compare_exchange_weak(head, first, std::memory_order_seq_cst, std::memory_order_relaxed));
  return head == nullptr;
}

void RecordWriter::wakeIfAsleep() {
  if (!asleep_.load()) return;
  // Taken only to order the notification after the writer's wait began.
  { std::lock_guard lock(sleepMutex_); }
  pushedWhileAsleep_.notify_one();
}

void RecordWriter::freeWritten() {
  Node* n = written_list_.exchange(nullptr, std::memory_order_acquire);
  while (n) {
    Node* next = n->next;
    delete n;
    n = next;
  }
}

void RecordWriter::submit(RecordEntry entry) {
  freeWritten();
  auto* node = new Node{std::move(entry), nullptr};
  ++submitted_;
  // A record behind others (the writer still busy with a commit) needs no
  // wake-up: the writer takes it with them.
  if (push(pushed_, node, node)) wakeIfAsleep();
}

void RecordWriter::use(std::unique_ptr<RecordDatabase> db) {
  // The file left may be set aside (renamed) next: nobody keeps it open.
  if (db_) syncer_.release();
  db_ = std::move(db);
  open_ = db_ != nullptr;
  if (!db_) return;
  // The commit only hands the records to the system, which keeps them
  // when the program is killed; the syncer's thread waits for the disk.
  db_->leaveSyncToAnother();
  dbPath_ = db_->path();
  ++fileNumber_;
}

void RecordWriter::flushToDisk() {
  flush();
  syncer_.settle();
}

void RecordWriter::flush() {
  const std::uint64_t target = submitted_.load();
  {
    std::unique_lock lock(finishedMutex_);
    finishedChanged_.wait(lock, [&] { return finished_.load() >= target; });
  }
  freeWritten();
}

std::string RecordWriter::lastError() const {
  std::lock_guard lock(errorMutex_);
  return lastError_;
}

void RecordWriter::onCommitted(std::function<void()> committed) {
  std::lock_guard lock(committedMutex_);
  committed_ = std::move(committed);
}

void RecordWriter::sleepUntilPushed() {
  std::unique_lock lock(sleepMutex_);
  asleep_.store(true);
  while (!pushed_.load()) {
    pushedWhileAsleep_.wait(lock);
    ++wakeUps_;
  }
  asleep_.store(false);
}

void RecordWriter::write(std::vector<RecordEntry>& batch) {
  auto reopen = [&](const std::string& why) {
    use(nullptr);
    if (!options_.reopen) throw RecordError("record: the file is not open");
    use(options_.reopen(why));
    if (!db_) throw RecordError("record: the file is not open");
  };
  if (!db_) reopen("");
  try {
    db_->append(batch);
  } catch (const RecordError& e) {
    // A file found unusable in use (a damaged page) is set aside and the
    // batch goes into a new one; any other failure loses the batch.
    if (!e.unusable() || !options_.reopen) throw;
    reopen(e.what());
    db_->append(batch);
  }
}

void RecordWriter::run() {
  std::vector<RecordEntry> batch;
  std::vector<Node*> nodes;
  for (bool stopping = false; !stopping;) {
    Node* list = pushed_.exchange(nullptr, std::memory_order_acquire);
    if (!list) {
      // Nothing to write: a record pushed from now on finds the writer
      // asleep and wakes it, so it never needs to look by itself.
      sleepUntilPushed();
      continue;
    }
    // Oldest first, as they were submitted.
    nodes.clear();
    for (Node* n = list; n; n = n->next) {
      if (n == &stopMark_) stopping = true;
      else nodes.push_back(n);
    }
    if (nodes.empty()) continue;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) batch.push_back(std::move((*it)->entry));
    bool committed = false;
    try {
      write(batch);
      written_ += batch.size();
      lastSeq_ = batch.back().seq;
      committed = true;
      syncer_.committed(dbPath_, fileNumber_, db_->pagesInJournal());
    } catch (const std::exception& e) {
      lost_ += batch.size();
      ++failures_;
      std::lock_guard lock(errorMutex_);
      lastError_ = e.what();
    }
    // Back into their nodes (a move frees nothing) and back to the window's
    // thread, which allocated them.
    std::size_t i = 0;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (*it)->entry = std::move(batch[i++]);
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) nodes[k]->next = nodes[k + 1];
    push(written_list_, nodes.front(), nodes.back());
    batch.clear();
    // Told before flush() returns: a reader that flushed and then waits
    // for the page's update has its notice.
    if (committed) {
      std::lock_guard lock(committedMutex_);
      if (committed_) committed_();
    }
    {
      std::lock_guard lock(finishedMutex_);
      finished_ += nodes.size();
    }
    finishedChanged_.notify_all();
  }
}

}  // namespace velmora
