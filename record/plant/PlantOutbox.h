#pragma once
// Sends the local record to the plant's PostgreSQL server, oldest first, in
// batches, from a thread of its own. Each row goes under the key (the record
// file's id, seq): rows of cloned stations or of a station's next file
// never share one. The local file keeps a mark per server and table of the
// last row the server has committed; a row sent again (after a crash between
// the server's commit and the mark) is found under its key with the same
// content and kept once. A different row under the key is an error, loud,
// and that row is set aside; so is a row whose content the server refuses,
// with the server's reason, and the others go on.
//
// After every (re)connection the outbox counts, per block of seq, the rows
// the server holds for this file up to the mark, and sends again what is
// missing (a dropped table, a server restored from an earlier copy).
//
// Every wait on the network watches the stop: the destructor returns within
// a few seconds whatever the server does, cancelling a request in flight;
// what was not committed stays local and goes next time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "record/RecordOutbox.h"
#include "record/plant/OutboxTable.h"

namespace velmora {

class PlantOutbox : public RecordOutbox {
 public:
  struct Timing {
    int pollMs = 500;        // looks for new local rows this often
    int retryMs = 2000;      // tries an unreachable server again after this
    int batch = 200;         // rows per server transaction
    int requestMs = 20000;   // a request not answered by then: the server is lost
    int block = 1000;        // rows per block of the check after a connection
  };
  PlantOutbox(const std::string& path, const std::string& server, Timing timing, const std::string& stationId = "",
              OutboxReport report = {}, std::vector<OutboxTable> tables = plantOutboxTables());
  ~PlantOutbox() override;
  PlantOutbox(const PlantOutbox&) = delete;
  PlantOutbox& operator=(const PlantOutbox&) = delete;

  bool unreachable() const override;
  std::vector<OutboxNotice> takeNotices() override;
  // The last local record the server has (or that was set aside).
  std::int64_t sentUpTo() const;
  // The same for a table of rows (OutboxTable::source).
  std::int64_t sentUpTo(const std::string& source) const;
  std::uint64_t sent() const;     // rows stored by the server, in this run
  std::uint64_t resent() const;   // of those, rows the check found missing
  std::uint64_t setAside() const;
  // Looks at once instead of at the next poll.
  void wake();

  // How long the destructor waits for the thread before leaving it behind
  // (only a name lookup that the system does not let go can take so long).
  static constexpr int kStopWaitMs = 3000;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

// For ProductionRecord::Options::makeOutbox.
std::unique_ptr<RecordOutbox> makePlantOutbox(const std::string& path, const std::string& server,
                                              const std::string& stationId, const OutboxReport& report);

}  // namespace velmora
