#include "record/RecordWriter.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "record/RecordDatabase.h"

namespace velmora {

RecordWriter::RecordWriter(std::unique_ptr<RecordDatabase> db) : RecordWriter(std::move(db), Options{}) {}

RecordWriter::RecordWriter(std::unique_ptr<RecordDatabase> db, Options options)
    : db_(std::move(db)), options_(std::move(options)) {
  open_ = db_ != nullptr;
  thread_ = std::thread([this] { run(); });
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
  // While records come the writer looks every few milliseconds: waking it
  // at each one would let the system run it in this thread's place when
  // no processor is idle, and the exchange loop would wait for its commit.
  // Only the first record after a quiet spell finds it asleep.
  if (push(pushed_, node, node)) wakeIfAsleep();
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
  while (!pushed_.load()) pushedWhileAsleep_.wait(lock);
  asleep_.store(false);
}

void RecordWriter::write(std::vector<RecordEntry>& batch) {
  auto reopen = [&](const std::string& why) {
    db_.reset();
    open_ = false;
    if (!options_.reopen) throw RecordError("record: the file is not open");
    db_ = options_.reopen(why);
    open_ = db_ != nullptr;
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
  auto lastWork = std::chrono::steady_clock::now();
  int lookAfterMs = kFirstLookMs;
  for (bool stopping = false; !stopping;) {
    Node* list = pushed_.exchange(nullptr, std::memory_order_acquire);
    if (!list) {
      if (std::chrono::steady_clock::now() - lastWork < std::chrono::milliseconds(options_.quietSpellMs)) {
        // Soon after a record the next one may follow (a list pass); later
        // the writer looks less often, never less than once per exchange.
        std::this_thread::sleep_for(std::chrono::milliseconds(lookAfterMs));
        lookAfterMs = std::min(2 * lookAfterMs, kLastLookMs);
      } else {
        sleepUntilPushed();
      }
      continue;
    }
    lookAfterMs = kFirstLookMs;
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
    lastWork = std::chrono::steady_clock::now();
  }
}

}  // namespace velmora
