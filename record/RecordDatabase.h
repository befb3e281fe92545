#pragma once
// The production record's SQLite file: one row per exchange, WAL journal,
// a schema version kept in the file's user_version and moved on by the
// migrations in order. One connection per thread: the writer owns one, each
// reader (the record page, the runner's export) opens its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record/RecordEntry.h"
#include "record/RecordFilter.h"
#include "record/RecordTotals.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

class RecordError : public std::runtime_error {
 public:
  // sqliteCode: SQLite's primary result code of the failure, 0 for none.
  explicit RecordError(const std::string& what, int sqliteCode = 0) : std::runtime_error(what), code_(sqliteCode) {}
  int sqliteCode() const { return code_; }
  // The file itself is unusable (not a database, damaged): no later try
  // will write it. A full disk or a read-only folder may pass.
  bool unusable() const;
  // A short word for why, for the name of a file set aside.
  std::string unusableWord() const;

 private:
  int code_;
};

class RecordDatabase {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  static constexpr int kSchemaVersion = 5;
  // The file's name beside the HistoryDaily folder.
  static constexpr const char* kFileName = "velmora-record.sqlite";

  // Opens (ReadWrite: creates and migrates) the file; throws RecordError.
  explicit RecordDatabase(const std::string& path, Mode mode = Mode::ReadWrite);
  ~RecordDatabase();
  RecordDatabase(const RecordDatabase&) = delete;
  RecordDatabase& operator=(const RecordDatabase&) = delete;

  int schemaVersion();

  // Appends the records in one transaction and gives each its seq; on an
  // error nothing of the batch is kept and RecordError is thrown.
  void append(std::vector<RecordEntry>& batch);

  std::int64_t count(const RecordFilter& filter);
  // Newest first (by local time, then by seq): rows offset .. offset + limit - 1
  // of the filtered records. The time index serves the order, so a page deep
  // in the record costs little more than the first.
  std::vector<RecordEntry> newestFirst(const RecordFilter& filter, std::int64_t offset, int limit);
  std::optional<RecordEntry> last();
  // The seq of the newest record, 0 for none.
  std::int64_t lastSeq();
  // Oldest first, every filtered record (the export).
  void each(const RecordFilter& filter, const std::function<void(const RecordEntry&)>& visit);
  // Oldest first, the records after seq (the outbox's next batch).
  std::vector<RecordEntry> after(std::int64_t seq, int limit);
  // Totals of the records the filter selects (normally one day).
  RecordTotals totals(const RecordFilter& filter);
  // Oldest first, the filtered records with only what the totals need
  // (seq, page, command, addresses, outcome); returns the last seq
  // visited, 0 for none.
  std::int64_t eachForTotals(const RecordFilter& filter, const std::function<void(const RecordEntry&)>& visit);

  // The id the file drew when it was made (32 hex digits): with a row's
  // seq, the row's key on a plant's server.
  std::string fileId();

  // The outbox's mark per server and table of rows (source): every row up
  // to it has reached the server or was set aside.
  static constexpr const char* kRecordsSource = "records";
  std::int64_t sentUpTo(const std::string& server, const std::string& source = kRecordsSource);
  void setSentUpTo(const std::string& server, std::int64_t seq, const std::string& source = kRecordsSource);

  // The writer's connection: commits without waiting for the disk and
  // never checkpoints; its RecordSyncer takes the commits to the disk.
  void leaveSyncToAnother();
  // After a commit on such a connection: the pages in the journal.
  int pagesInJournal() const { return pagesInJournal_; }
  // The file's full name, as opened.
  std::string path() const;

  sqlite3* handle() { return db_; }

 private:
  void exec(const char* sql);
  void migrate();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::int64_t lastRecordSeq_ = 0;
  int pagesInJournal_ = 0;
};

}  // namespace velmora
