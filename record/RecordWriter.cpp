#include "record/RecordWriter.h"

#include <chrono>
#include <vector>

#include "record/RecordDatabase.h"

namespace velmora {

RecordWriter::RecordWriter(std::unique_ptr<RecordDatabase> db) : db_(std::move(db)) {
  thread_ = std::thread([this] { run(); });
}

RecordWriter::~RecordWriter() {
  Node* head = pushed_.load();
  do {
    stopMark_.next = head;
  } while (!pushed_.compare_exchange_weak(head, &stopMark_));
  thread_.join();
  freeWritten();
}

void RecordWriter::push(std::atomic<Node*>& list, Node* first, Node* last, bool wake) {
  Node* head = list.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!list.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
  if (!head && wake) list.notify_one();  // a waiter waits for the first one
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
  // No wake-up: the writer looks every few milliseconds. Waking it here
  // would let the system run it in this thread's place when no processor
  // is idle, and the exchange loop would wait for its commit.
  push(pushed_, node, node, false);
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

void RecordWriter::run() {
  std::vector<RecordEntry> batch;
  std::vector<Node*> nodes;
  for (bool stopping = false; !stopping;) {
    Node* list = pushed_.exchange(nullptr, std::memory_order_acquire);
    if (!list) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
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
    try {
      db_->append(batch);
      written_ += batch.size();
      lastSeq_ = batch.back().seq;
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
    push(written_list_, nodes.front(), nodes.back(), false);
    batch.clear();
    {
      std::lock_guard lock(finishedMutex_);
      finished_ += nodes.size();
    }
    finishedChanged_.notify_all();
  }
}

}  // namespace velmora
