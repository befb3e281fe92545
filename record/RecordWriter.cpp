#include "record/RecordWriter.h"

#include "record/RecordDatabase.h"

namespace velmora {

RecordWriter::RecordWriter(std::unique_ptr<RecordDatabase> db) : db_(std::move(db)) {
  thread_ = std::thread([this] { run(); });
}

RecordWriter::~RecordWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void RecordWriter::submit(RecordEntry entry) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
    ++submitted_;
  }
  wake_.notify_one();
}

void RecordWriter::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = submitted_;
  done_.wait(lock, [&] { return finished_ >= target; });
}

std::string RecordWriter::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void RecordWriter::run() {
  std::vector<RecordEntry> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing left
      batch.swap(queue_);
    }
    std::string error;
    try {
      db_->append(batch);
      written_ += batch.size();
      lastSeq_ = batch.back().seq;
    } catch (const std::exception& e) {
      error = e.what();
      lost_ += batch.size();
      ++failures_;
    }
    {
      std::lock_guard lock(mutex_);
      finished_ += batch.size();
      if (!error.empty()) lastError_ = error;
    }
    batch.clear();
    done_.notify_all();
  }
}

}  // namespace velmora
