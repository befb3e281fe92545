#pragma once
// The production record of a station: one record per exchange outcome,
// written off the window's thread into the SQLite file, and sent on to the
// plant's server when the settings name one ([Record] Server). A record
// that cannot be written never stops the testing; the status bar says so
// once.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "record/RecordEntry.h"
#include "record/RecordOutbox.h"
#include "record/RecordTime.h"

namespace velmora {

class TFrmMain;
class RecordWriter;
class RecordDatabase;
struct ExchangeOutcome;
struct MeterTest;

// "[Record]" of the settings file; read, never written: a station id or a
// server copied with the file to another station would be wrong there.
struct RecordSettings {
  std::string stationId;  // empty: the host name
  std::string server;     // a libpq connection string; empty: local only
};
RecordSettings readRecordSettings(TFrmMain& f);

inline constexpr const char* kRecordCannotWrite = "生产记录无法写入";
// An unusable record file set aside: the reason and the name it now has follow.
inline constexpr const char* kRecordSetAside = "生产记录文件无法使用";

class ProductionRecord {
 public:
  using OutboxFactory = std::function<std::unique_ptr<RecordOutbox>(
      const std::string& path, const std::string& server, const std::string& stationId, const OutboxReport& report)>;
  struct Options {
    std::string path;       // the SQLite file
    std::string stationId;  // empty: the host name
    std::string server;     // empty: no outbox
    OutboxFactory makeOutbox;
    UtcOffsetSource utcOffset = systemUtcOffsetMinutes;
    // Told what the operator must know of the file, such as an unusable
    // file set aside (on the window's thread), and the outbox's lines (on
    // its own thread); the runner prints it on its standard error. The
    // status bar says it too.
    OutboxReport report;
    // The local time in the name of a file set aside.
    std::function<LocalDateTime()> now;
    // Waits ms before the next try to set a file aside; empty: sleeps.
    std::function<void(int ms)> waitToSetAside;
  };
  // A file that cannot be renamed is tried this often, the waits between
  // the tries doubling from the first (50 + 100 + 200 + 400 ms): Windows
  // renames no file that is open, and a reader of the record holds it open
  // while it reads. Elsewhere an open file is renamed at once, and what
  // fails (a read-only folder) fails again: one try.
#ifdef _WIN32
  static constexpr int kSetAsideTries = 5;
#else
  static constexpr int kSetAsideTries = 1;
#endif
  static constexpr int kSetAsideFirstWaitMs = 50;

  // Opens the file and listens to every exchange outcome of f. A file that
  // cannot be opened leaves the record closed; the first outcome says so.
  ProductionRecord(TFrmMain& f, Options options);
  ~ProductionRecord();
  ProductionRecord(const ProductionRecord&) = delete;
  ProductionRecord& operator=(const ProductionRecord&) = delete;

  // The record of one outcome, as written.
  RecordEntry entryOf(const ExchangeOutcome& outcome) const;
  void onOutcome(const ExchangeOutcome& outcome);
  // A meter's test under a plan: its row and its checks.
  void onMeterTest(const MeterTest& test);

  const std::string& path() const { return options_.path; }
  const std::string& stationId() const { return options_.stationId; }
  // There is a file to write now. One that could not be opened (a
  // read-only folder) is tried again with each later record.
  bool open() const;
  const std::string& openError() const { return openError_; }
  // Null only without a path.
  RecordWriter* writer() { return writer_.get(); }
  RecordOutbox* outbox() { return outbox_.get(); }
  // Everything submitted so far is committed (or lost).
  void flush();
  // A reading connection of its own for a page or an export; throws
  // RecordError when the file cannot be read.
  std::unique_ptr<RecordDatabase> openReader() const;

 private:
  void sayOnce(bool& said, const char* text);
  // kRecordCannotWrite with its reason, once: the status bar, the report.
  void sayCannotWrite();
  // Opens the file; one that is unusable (garbage, truncated, or found
  // damaged in use: why) is renamed to say so, kept, and a new one made.
  // Runs on the window's thread at start-up, then on the writer's.
  std::unique_ptr<RecordDatabase> openFile(const std::string& unusableWhy);
  // The name a file set aside gets: path.<word>-<local time>, never one that exists.
  std::string asideName(const std::string& word) const;
  // Renames, trying again as kSetAsideTries says; the last failure, if any.
  std::error_code renameToSetAside(const std::string& from, const std::string& to);
  void tellPending();

  TFrmMain& f_;
  Options options_;
  std::unique_ptr<RecordWriter> writer_;
  std::unique_ptr<RecordOutbox> outbox_;
  std::string openError_;
  std::size_t listener_ = 0;
  std::size_t testListener_ = 0;
  bool saidCannotWrite_ = false;
  // A notice made on the writer's thread, told at the next outcome.
  std::atomic<bool> noticePending_{false};
  std::mutex noticeMutex_;
  struct Notice {
    std::string text;
    bool reported = false;  // already given to Options::report
  };
  std::vector<Notice> notices_;
  bool saidUnreachable_ = false;
  bool saidRefused_ = false, saidConflict_ = false, saidServerError_ = false;
};

}  // namespace velmora
