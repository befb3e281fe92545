#include "record/RecordDatabase.h"

#include <sqlite3.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <map>

#include "record/MeterTestRecord.h"
#include "record/RecordText.h"
#include "record/SqlStatement.h"
#include "record/ValueText.h"

namespace velmora {

namespace {

// The schema, one step per version: step n takes a file of version n to
// version n + 1. A released step never changes; a new version adds a step.
const char* const kMigrations[] = {
    // 1: the records and the indexes of the record page's filters.
    "CREATE TABLE records("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time_utc TEXT NOT NULL,"
    " utc_offset_min INTEGER NOT NULL,"
    " local_time TEXT NOT NULL,"
    " station_id TEXT NOT NULL,"
    " protocol INTEGER NOT NULL,"
    " page TEXT NOT NULL,"
    " command TEXT NOT NULL,"
    " automatic INTEGER NOT NULL,"
    " list_entry INTEGER NOT NULL,"
    " address_sent TEXT NOT NULL,"
    " address_answered TEXT NOT NULL,"
    " outcome TEXT NOT NULL,"
    " value_texts TEXT NOT NULL,"
    " request BLOB NOT NULL,"
    " answer BLOB NOT NULL,"
    " duration_ms INTEGER NOT NULL);"
    "CREATE INDEX records_local_time ON records(local_time);"
    "CREATE INDEX records_address ON records(address_sent, local_time);"
    "CREATE INDEX records_outcome ON records(outcome, local_time);",
    // 2: the outbox's mark per server, and the page filter.
    "CREATE TABLE outbox(server TEXT PRIMARY KEY, sent_upto INTEGER NOT NULL);"
    "CREATE INDEX records_protocol ON records(protocol, local_time);",
    // 3: the meter tests under a test plan, one row per meter's test and one
    // per check, and each exchange's meter test.
    "CREATE TABLE meter_tests("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " test_id TEXT NOT NULL UNIQUE,"
    " station_id TEXT NOT NULL,"
    " plan_name TEXT NOT NULL,"
    " plan_hash TEXT NOT NULL,"
    " page TEXT NOT NULL,"
    " meter TEXT NOT NULL,"
    " rig_position INTEGER NOT NULL,"
    " start_utc TEXT NOT NULL,"
    " utc_offset_min INTEGER NOT NULL,"
    " start_local TEXT NOT NULL,"
    " end_local TEXT NOT NULL,"
    " verdict TEXT NOT NULL,"
    " failing_step TEXT NOT NULL,"
    " failing_value TEXT NOT NULL,"
    " retest INTEGER NOT NULL);"
    "CREATE INDEX meter_tests_start ON meter_tests(start_local);"
    "CREATE TABLE meter_checks("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " test_id TEXT NOT NULL,"
    " step INTEGER NOT NULL,"
    " step_name TEXT NOT NULL,"
    " control TEXT NOT NULL,"
    " value TEXT NOT NULL,"
    " limits TEXT NOT NULL,"
    " outcome TEXT NOT NULL);"
    "CREATE INDEX meter_checks_test ON meter_checks(test_id, seq);"
    "ALTER TABLE records ADD COLUMN meter_test TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX records_meter_test ON records(meter_test);",
    // 4: the file's own id, which makes a record's key on a server unique
    // to this file (a station id is shared by cloned stations, and a new
    // file starts its seq at 1 again). The marks are kept per server and
    // per table of rows the outbox sends; they start again at 0, as the
    // server's key changed, and the outbox's check finds what the server
    // holds. The old marks go: some kept a password in the server's name.
    "CREATE TABLE record_file(id TEXT NOT NULL);"
    "INSERT INTO record_file(id) VALUES(lower(hex(randomblob(16))));"
    "CREATE TABLE outbox_mark(server TEXT NOT NULL, source TEXT NOT NULL, sent_upto INTEGER NOT NULL,"
    " PRIMARY KEY(server, source));"
    "CREATE TABLE outbox_aside(server TEXT NOT NULL, source TEXT NOT NULL, seq INTEGER NOT NULL,"
    " reason TEXT NOT NULL, PRIMARY KEY(server, source, seq));"
    "PRAGMA secure_delete=ON;"
    "DROP TABLE outbox;",
    // 5: the station's version that tested each meter (empty for the tests
    // of a file from before).
    "ALTER TABLE meter_tests ADD COLUMN station_version TEXT NOT NULL DEFAULT '';",
};
// The version is also the number of steps, since migrate() uses it as the end of its index into
// the array.
static_assert(std::size(kMigrations) == RecordDatabase::kSchemaVersion);

const char* const kColumns =
    "seq, time_utc, utc_offset_min, local_time, station_id, protocol, page, command, automatic, list_entry,"
    " address_sent, address_answered, outcome, value_texts, request, answer, duration_ms, meter_test";

RecordEntry rowOf(SqlStatement& s) {
  RecordEntry e;
  e.seq = s.integer(0);
  e.timeUtc = s.text(1);
  e.utcOffsetMinutes = static_cast<int>(s.integer(2));
  e.localTime = s.text(3);
  e.stationId = s.text(4);
  e.protocol = static_cast<int>(s.integer(5));
  e.page = s.text(6);
  e.command = s.text(7);
  e.automatic = s.integer(8) != 0;
  e.listEntry = static_cast<int>(s.integer(9));
  e.addressSent = s.text(10);
  e.addressAnswered = s.text(11);
  e.outcome = s.text(12);
  valuesFromJson(s.text(13), e.values);
  e.request = s.blob(14);
  e.answer = s.blob(15);
  e.durationMs = s.integer(16);
  e.meterTest = s.text(17);
  return e;
}

// The WHERE clause of a filter and its parameters, in order.
struct Where {
  std::string sql;
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;  // bound after the texts
};

Where whereOf(const RecordFilter& f) {
  Where w;
  std::vector<std::string> parts;
  // Local times sort as texts; the day after toDay bounds it from above.
  if (!f.fromDay.empty()) {
    parts.push_back("local_time >= ?");
    w.texts.push_back(f.fromDay);
  }
  if (!f.toDay.empty()) {
    parts.push_back("local_time < ?");
    w.texts.push_back(f.toDay + "~");  // after every time of that day
  }
  if (!f.address.empty()) {
    parts.push_back("(address_sent = ? OR address_answered = ?)");
    w.texts.push_back(f.address);
    w.texts.push_back(f.address);
  }
  if (f.outcome == RecordFilter::Outcome::Ok) parts.push_back("outcome = 'answered'");
  if (f.outcome == RecordFilter::Outcome::Failed) parts.push_back("outcome <> 'answered'");
  if (f.protocol >= 0) {
    parts.push_back("protocol = ?");
    w.numbers.push_back(f.protocol);
  }
  if (f.uptoSeq >= 0) {
    parts.push_back("seq <= ?");
    w.numbers.push_back(f.uptoSeq);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) w.sql += (i ? " AND " : " WHERE ") + parts[i];
  return w;
}

int bindWhere(SqlStatement& s, const Where& w) {
  int i = 1;
  for (const auto& t : w.texts) s.bind(i++, t);
  for (const auto n : w.numbers) s.bind(i++, n);
  return i;
}

}  // namespace

bool RecordError::unusable() const { return code_ == SQLITE_NOTADB || code_ == SQLITE_CORRUPT; }

std::string RecordError::unusableWord() const {
  return code_ == SQLITE_NOTADB ? "not-a-database" : code_ == SQLITE_CORRUPT ? "damaged" : "unusable";
}

namespace {

#ifndef _WIN32
// A new record is the station's alone: SQLite makes its -wal and -shm
// files with the mode of the file itself.
void createPrivate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}
#endif

}  // namespace

RecordDatabase::RecordDatabase(const std::string& path, Mode mode) {
#ifndef _WIN32
  if (mode == Mode::ReadWrite) createPrivate(path);
#endif
  const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw RecordError("record: cannot open " + path + ": " + why, rc & 0xff);
  }
  try {
    sqlite3_busy_timeout(db_, 2000);
    if (mode == Mode::ReadWrite) {
      // WAL: readers never wait for the writer. FULL: what this connection
      // commits (a migration, the outbox's marks) survives a power cut; the
      // record's writer leaves the sync to its syncer instead.
      exec("PRAGMA journal_mode=WAL");
      exec("PRAGMA synchronous=FULL");
      migrate();
      {
        SqlStatement last(db_, "SELECT COALESCE(MAX(seq), 0) FROM records");
        if (last.step()) lastRecordSeq_ = last.integer(0);
      }
      const std::string sql = std::string("INSERT INTO records(") + (kColumns + 5) +
                              ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
        throw RecordError(std::string("record: ") + sqlite3_errmsg(db_), sqlite3_errcode(db_) & 0xff);
      }
    } else if (schemaVersion() > kSchemaVersion || schemaVersion() < 1) {
      throw RecordError("record: " + path + " is not a record this station can read");
    }
  } catch (...) {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
    throw;
  }
}

RecordDatabase::~RecordDatabase() {
  sqlite3_finalize(insert_);
  sqlite3_close(db_);
}

void RecordDatabase::leaveSyncToAnother() {
  exec("PRAGMA synchronous=NORMAL");
  // In place of SQLite's own checkpoint after a commit, which would sync
  // on this thread: the size is kept for the syncer.
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int pages) {
        static_cast<RecordDatabase*>(self)->pagesInJournal_ = pages;
        return SQLITE_OK;
      },
      this);
}

std::string RecordDatabase::path() const {
  const char* p = sqlite3_db_filename(db_, "main");
  return p ? p : "";
}

void RecordDatabase::exec(const char* sql) {
  char* error = nullptr;
  if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
    const std::string why = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw RecordError("record: " + why, rc & 0xff);
  }
}

int RecordDatabase::schemaVersion() {
  SqlStatement s(db_, "PRAGMA user_version");
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

void RecordDatabase::migrate() {
  // IMMEDIATE: two stations' programs opening one new file migrate it once.
  exec("BEGIN IMMEDIATE");
  try {
    // Read under the write lock, so a program that waited for another's migration sees the new
    // version and runs no step.
    const int from = schemaVersion();
    if (from > kSchemaVersion) throw RecordError("record: the file was written by a newer station");
    // A new file has version 0 and runs both steps; a file of version 1 runs only kMigrations[1].
    for (int v = from; v < kSchemaVersion; ++v) exec(kMigrations[v]);
    if (from != kSchemaVersion) exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    exec("COMMIT");
  } catch (...) {
    // Called directly, since exec() could throw here and hide the first error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void RecordDatabase::append(std::vector<RecordEntry>& batch) {
  if (!insert_) throw RecordError("record: opened read-only");
  exec("BEGIN IMMEDIATE");
  try {
    for (RecordEntry& e : batch) {
      if (e.meterTestRow) {
        insertMeterTest(db_, e);
        // The writer's newest seq stays the newest exchange's.
        e.seq = lastRecordSeq_;
        continue;
      }
      sqlite3_reset(insert_);
      sqlite3_clear_bindings(insert_);
      // What the file keeps is what the server gets: UTF-8 throughout.
      for (std::string* t : {&e.timeUtc, &e.localTime, &e.stationId, &e.page, &e.command, &e.addressSent,
                             &e.addressAnswered, &e.outcome}) {
        *t = recordText(*t);
      }
      for (auto& [name, shown] : e.values) {
        name = recordText(name);
        shown = recordText(shown);
      }
      const std::string values = valuesToJson(e.values);
      int i = 1;
      auto check = [&](int rc) {
        if (rc != SQLITE_OK) throw RecordError(std::string("record: ") + sqlite3_errmsg(db_), rc & 0xff);
      };
      auto text = [&](const std::string& v) {
        check(sqlite3_bind_text(insert_, i++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
      };
      auto number = [&](std::int64_t v) { check(sqlite3_bind_int64(insert_, i++, v)); };
      auto blob = [&](const Bytes& v) {
        // A zero-length blob, not NULL, for an exchange without an answer.
        check(sqlite3_bind_blob(insert_, i++, v.empty() ? "" : static_cast<const void*>(v.data()),
                                static_cast<int>(v.size()), SQLITE_TRANSIENT));
      };
      text(e.timeUtc);
      number(e.utcOffsetMinutes);
      text(e.localTime);
      text(e.stationId);
      number(e.protocol);
      text(e.page);
      text(e.command);
      number(e.automatic ? 1 : 0);
      number(e.listEntry);
      text(e.addressSent);
      text(e.addressAnswered);
      text(e.outcome);
      text(values);
      blob(e.request);
      blob(e.answer);
      number(e.durationMs);
      text(e.meterTest);
      if (const int rc = sqlite3_step(insert_); rc != SQLITE_DONE) {
        throw RecordError(std::string("record: ") + sqlite3_errmsg(db_), rc & 0xff);
      }
      e.seq = sqlite3_last_insert_rowid(db_);
      lastRecordSeq_ = e.seq;
    }
    sqlite3_reset(insert_);
    exec("COMMIT");
  } catch (...) {
    sqlite3_reset(insert_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::int64_t RecordDatabase::count(const RecordFilter& filter) {
  const Where w = whereOf(filter);
  SqlStatement s(db_, "SELECT COUNT(*) FROM records" + w.sql);
  bindWhere(s, w);
  return s.step() ? s.integer(0) : 0;
}

std::vector<RecordEntry> RecordDatabase::newestFirst(const RecordFilter& filter, std::int64_t offset, int limit) {
  const Where w = whereOf(filter);
  // The rows to skip are found on the filter's columns alone; only the
  // page's own rows are read whole.
  SqlStatement s(db_, std::string("SELECT ") + kColumns + " FROM records WHERE seq IN (SELECT seq FROM records" + w.sql +
                       " ORDER BY local_time DESC, seq DESC LIMIT ? OFFSET ?) ORDER BY local_time DESC, seq DESC");
  const int i = bindWhere(s, w);
  s.bind(i, static_cast<std::int64_t>(limit));
  s.bind(i + 1, offset);
  std::vector<RecordEntry> out;
  while (s.step()) out.push_back(rowOf(s));
  return out;
}

std::int64_t RecordDatabase::lastSeq() {
  SqlStatement s(db_, "SELECT COALESCE(MAX(seq), 0) FROM records");
  return s.step() ? s.integer(0) : 0;
}

std::optional<RecordEntry> RecordDatabase::last() {
  SqlStatement s(db_, std::string("SELECT ") + kColumns + " FROM records ORDER BY seq DESC LIMIT 1");
  if (!s.step()) return std::nullopt;
  return rowOf(s);
}

void RecordDatabase::each(const RecordFilter& filter, const std::function<void(const RecordEntry&)>& visit) {
  const Where w = whereOf(filter);
  SqlStatement s(db_, std::string("SELECT ") + kColumns + " FROM records" + w.sql + " ORDER BY seq");
  bindWhere(s, w);
  while (s.step()) visit(rowOf(s));
}

std::vector<RecordEntry> RecordDatabase::after(std::int64_t seq, int limit) {
  SqlStatement s(db_, std::string("SELECT ") + kColumns + " FROM records WHERE seq > ? ORDER BY seq LIMIT ?");
  s.bind(1, seq);
  s.bind(2, static_cast<std::int64_t>(limit));
  std::vector<RecordEntry> out;
  while (s.step()) out.push_back(rowOf(s));
  return out;
}

RecordTotals RecordDatabase::totals(const RecordFilter& filter) {
  RecordTotalsBuilder builder;
  eachForTotals(filter, [&](const RecordEntry& e) { builder.add(e); });
  return builder.totals();
}

std::int64_t RecordDatabase::eachForTotals(const RecordFilter& filter,
                                           const std::function<void(const RecordEntry&)>& visit) {
  const Where w = whereOf(filter);
  SqlStatement s(db_, "SELECT seq, page, command, address_sent, address_answered, outcome FROM records" + w.sql +
                       " ORDER BY seq");
  bindWhere(s, w);
  // Only the columns the totals look at: a day of 100,000 records is read
  // in a fraction of what whole rows would cost.
  RecordEntry e;
  std::int64_t last = 0;
  while (s.step()) {
    e.seq = s.integer(0);
    e.page = s.text(1);
    e.command = s.text(2);
    e.addressSent = s.text(3);
    e.addressAnswered = s.text(4);
    e.outcome = s.text(5);
    visit(e);
    last = e.seq;
  }
  return last;
}

std::string RecordDatabase::fileId() {
  SqlStatement s(db_, "SELECT id FROM record_file");
  if (!s.step()) throw RecordError("record: the file has no id");
  return s.text(0);
}

std::int64_t RecordDatabase::sentUpTo(const std::string& server, const std::string& source) {
  SqlStatement s(db_, "SELECT sent_upto FROM outbox_mark WHERE server = ? AND source = ?");
  s.bind(1, server);
  s.bind(2, source);
  return s.step() ? s.integer(0) : 0;
}

void RecordDatabase::setSentUpTo(const std::string& server, std::int64_t seq, const std::string& source) {
  SqlStatement s(db_, "INSERT INTO outbox_mark(server, source, sent_upto) VALUES(?, ?, ?)"
                   " ON CONFLICT(server, source) DO UPDATE SET sent_upto = excluded.sent_upto");
  s.bind(1, server);
  s.bind(2, source);
  s.bind(3, seq);
  s.step();
}

}  // namespace velmora
