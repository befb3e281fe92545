#pragma once
// Sends the local record to the plant's PostgreSQL server, oldest first, in
// batches, from a thread of its own. The local file keeps a mark per server
// of the last record the server has committed; each record goes with its
// key (station id, local sequence) and the server ignores a key it already
// holds, so a batch sent again after a failure arrives once. The server's
// table is made when missing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "record/RecordOutbox.h"

struct pg_conn;

namespace velmora {

class RecordDatabase;

class PlantOutbox : public RecordOutbox {
 public:
  struct Timing {
    int pollMs = 500;    // looks for new local records this often
    int retryMs = 2000;  // tries an unreachable server again after this
    int batch = 200;     // records per server transaction
  };
  PlantOutbox(const std::string& path, const std::string& server, Timing timing);
  ~PlantOutbox() override;

  bool unreachable() const override { return unreachable_.load(); }
  // The last local record the server has.
  std::int64_t sentUpTo() const { return sentUpTo_.load(); }
  std::uint64_t sent() const { return sent_.load(); }
  // Looks at once instead of at the next poll.
  void wake();

 private:
  void run();
  bool connect();
  bool sendBatch();
  void disconnect();

  std::string path_, server_, key_;
  Timing timing_;
  std::unique_ptr<RecordDatabase> db_;
  ::pg_conn* conn_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false, woken_ = false;
  std::atomic<bool> unreachable_{false};
  std::atomic<std::int64_t> sentUpTo_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

// For ProductionRecord::Options::makeOutbox.
std::unique_ptr<RecordOutbox> makePlantOutbox(const std::string& path, const std::string& server,
                                              const std::string& stationId);

}  // namespace velmora
