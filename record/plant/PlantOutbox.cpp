#include "record/plant/PlantOutbox.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "record/RecordDatabase.h"
#include "record/RecordFileIdentity.h"
#include "record/RecordText.h"
#include "record/SqlStatement.h"
#include "record/plant/ServerLink.h"
#include "record/plant/ServerText.h"

namespace velmora {

namespace {

// A local column as the server reads it: UTF-8 text, bytea's hex form for
// a BLOB.
std::string serverText(SqlStatement& s, int col, bool bytes) {
  if (bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string t = "\\x";
    for (const std::uint8_t b : s.blob(col)) {
      t += digits[b >> 4];
      t += digits[b & 15];
    }
    return t;
  }
  // A file written before every text was made UTF-8 may hold others.
  return recordText(s.text(col));
}

struct Row {
  std::int64_t seq = 0;
  bool aside = false;  // set aside before: never sent again
  bool ready = true;   // complete: OutboxTable::ready
  std::vector<std::string> values;
};

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// The statements of one table on the server, $1 the file id, $2 the seq,
// $3... the columns.
struct ServerSql {
  std::string create, insert, same, counts, present;
};

ServerSql serverSql(const OutboxTable& t) {
  ServerSql q;
  std::vector<std::string> defs{"file_id text NOT NULL", "seq bigint NOT NULL"};
  std::vector<std::string> names{"file_id", "seq"}, casts{"$1::text", "$2::bigint"}, equal;
  std::string stationParam;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const OutboxColumn& c = t.columns[i];
    const std::string param = "$" + std::to_string(i + 3) + "::" + c.serverType;
    defs.push_back(c.name + " " + c.serverType + " NOT NULL");
    names.push_back(c.name);
    casts.push_back(param);
    equal.push_back(c.name + " = " + param);
    if (c.name == "station_id") stationParam = param;
  }
  defs.push_back("PRIMARY KEY (file_id, seq)");
  const std::string key = "file_id = $1::text AND seq = $2::bigint";
  if (t.hasLegacyRows) {
    // The table as it was before the file id: its rows keep their key
    // under 'legacy:<station>'. Two stations may come at once: the lock
    // lets one do it, the other finds it done.
    const std::string has =
        "EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = rel AND attname = 'file_id' AND NOT attisdropped)";
    q.create = "DO $$ DECLARE rel regclass := to_regclass('" + t.server + "'); pk text; BEGIN"
               " IF rel IS NULL THEN RETURN; END IF;"
               " IF " + has + " THEN RETURN; END IF;"
               " LOCK TABLE " + t.server + " IN ACCESS EXCLUSIVE MODE;"
               " IF " + has + " THEN RETURN; END IF;"
               " ALTER TABLE " + t.server + " ADD COLUMN file_id text;"
               " UPDATE " + t.server + " SET file_id = 'legacy:' || station_id;"
               " ALTER TABLE " + t.server + " ALTER COLUMN file_id SET NOT NULL;"
               " SELECT conname INTO pk FROM pg_constraint WHERE conrelid = rel AND contype = 'p';"
               " IF pk IS NOT NULL THEN EXECUTE format('ALTER TABLE " + t.server + " DROP CONSTRAINT %I', pk); END IF;"
               " ALTER TABLE " + t.server + " ADD PRIMARY KEY (file_id, seq);"
               " END $$;";
  }
  q.create += "CREATE TABLE IF NOT EXISTS " + t.server + "(" + joined(defs, ", ") + ");" + t.serverIndexes;
  const std::string insert = "INSERT INTO " + t.server + "(" + joined(names, ", ") + ")";
  if (t.hasLegacyRows && !stationParam.empty()) {
    // A row the server holds from before the file id, the same in every
    // column, becomes this file's: the row is then there once.
    q.insert = "WITH claimed AS (UPDATE " + t.server + " SET file_id = $1::text WHERE file_id = 'legacy:' || " +
               stationParam + " AND seq = $2::bigint AND " + joined(equal, " AND ") + " RETURNING 1),"
               " inserted AS (" + insert + " SELECT " + joined(casts, ", ") +
               " WHERE NOT EXISTS (SELECT 1 FROM claimed) ON CONFLICT (file_id, seq) DO NOTHING RETURNING 1)"
               " SELECT (SELECT count(*) FROM claimed) + (SELECT count(*) FROM inserted)";
  } else {
    q.insert = "WITH inserted AS (" + insert + " VALUES(" + joined(casts, ", ") +
               ") ON CONFLICT (file_id, seq) DO NOTHING RETURNING 1) SELECT count(*) FROM inserted";
  }
  q.same = "SELECT count(*) FROM " + t.server + " WHERE " + key + " AND " + joined(equal, " AND ");
  q.counts = "SELECT seq / $3::bigint, count(*) FROM " + t.server +
             " WHERE file_id = $1::text AND seq <= $2::bigint GROUP BY 1";
  q.present = "SELECT seq FROM " + t.server + " WHERE file_id = $1::text AND seq BETWEEN $2::bigint AND $3::bigint";
  return q;
}

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct PlantOutbox::Core {
  Core(const std::string& path, const std::string& server, Timing timing, const std::string& stationId,
       OutboxReport report, std::vector<OutboxTable> tables)
      : path_(path),
        server_(server),
        key_(withoutPassword(server)),
        station_(stationId),
        timing_(timing),
        report_(std::move(report)),
        tables_(std::move(tables)) {
    for (int* p : {stopPipe_, wakePipe_}) {
      if (pipe(p) != 0) throw RecordError("record: no pipe for the outbox");
      for (int i = 0; i < 2; ++i) {
        fcntl(p[i], F_SETFL, O_NONBLOCK);
        fcntl(p[i], F_SETFD, FD_CLOEXEC);
      }
    }
    link_ = std::make_unique<ServerLink>(stopPipe_[0]);
    for (const OutboxTable& t : tables_) sql_.push_back(serverSql(t));
  }
  ~Core() {
    link_.reset();
    for (int* p : {stopPipe_, wakePipe_}) {
      ::close(p[0]);
      ::close(p[1]);
    }
  }

  void run();
  void stop() {
    stopping_ = true;
    [[maybe_unused]] const auto n = ::write(stopPipe_[1], "s", 1);
  }
  void wake() { [[maybe_unused]] const auto n = ::write(wakePipe_[1], "w", 1); }
  // False when the stop came.
  bool pause(int ms);

  enum class Step { Idle, More, Retry, Stop };
  // Opens the local file for this cycle (closed at its end): the one under
  // path_ or, once another file has taken the name, the old one where it
  // now is. False when the name has no file for now.
  bool look();
  // The file set aside: the one in path_'s folder that is file_.
  std::string setAsideName() const;
  Step cycle();
  bool prepareServer();
  bool check(std::size_t t);
  // Stores the rows (those not set aside) in one transaction; rows the
  // server refuses or holds differently are set aside. False: the server
  // was lost or refused the requests, and nothing of it counts.
  bool store(std::size_t t, const std::vector<Row>& rows, bool resending);
  std::vector<Row> localRows(std::size_t t, const std::string& where, std::int64_t a, std::int64_t b, int limit);
  void setAside(std::size_t t, const Row& row, const std::string& reason);
  std::string rowName(std::size_t t, std::int64_t seq) const;
  // Closes the link after a failed request and tells why, once per cause.
  void failed(const ServerReply& r);
  void tell(OutboxNotice::Kind kind, const std::string& text);
  void report(const std::string& line) {
    if (report_) report_(line);
  }
  void marked(const std::string& source, std::int64_t seq) {
    std::lock_guard lock(marksMutex_);
    marks_[source] = seq;
  }
  std::string statement(std::size_t t, const char* what) const { return "velmora_" + std::to_string(t) + what; }

  const std::string path_, server_, key_, station_;
  const Timing timing_;
  const OutboxReport report_;
  const std::vector<OutboxTable> tables_;
  std::vector<ServerSql> sql_;
  int stopPipe_[2] = {-1, -1}, wakePipe_[2] = {-1, -1};
  std::unique_ptr<ServerLink> link_;
  // Open only during a cycle: the station must be free to set the file
  // aside (Windows renames no file that is open).
  std::unique_ptr<RecordDatabase> db_;
  // The file sent, kept between cycles: the station sets a file found
  // unusable aside under another name and makes a new one under path_,
  // and the outbox then sends what the old one still holds (at oldPath_)
  // and takes the new one.
  RecordFileIdentity file_;
  std::string fileId_;
  bool oldFile_ = false;
  std::string oldPath_;
  bool checkDue_ = false;  // the check after a connection is still to do
  std::string lastProblem_;  // told already; cleared by a good cycle

  std::atomic<bool> stopping_{false}, unreachable_{false};
  std::mutex marksMutex_;
  std::map<std::string, std::int64_t> marks_;  // per table, as in the file
  std::atomic<std::uint64_t> sent_{0}, resent_{0}, aside_{0};
  std::mutex noticesMutex_;
  std::vector<OutboxNotice> notices_;
  std::mutex doneMutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
};

bool PlantOutbox::Core::pause(int ms) {
  const long long end = nowMs() + ms;
  for (;;) {
    if (stopping_) return false;
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    const long long left = end - nowMs();
    if (left <= 0) return true;
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    if (fds[0].revents) return false;
    if (fds[1].revents) {
      char buf[64];
      while (::read(wakePipe_[0], buf, sizeof buf) > 0) {
      }
      return true;
    }
  }
}

void PlantOutbox::Core::tell(OutboxNotice::Kind kind, const std::string& text) {
  report(text);
  std::lock_guard lock(noticesMutex_);
  notices_.push_back({kind, text});
}

void PlantOutbox::Core::failed(const ServerReply& r) {
  link_->close();
  if (r.failure == ServerReply::Failure::Stopped) return;
  const bool lost = r.failure == ServerReply::Failure::Lost;
  if (lost) unreachable_ = true;
  const std::string text =
      std::string(lost ? kRecordServerUnreachable : kRecordServerError) + "：" + r.message;
  if (text == lastProblem_) return;
  lastProblem_ = text;
  if (lost) report(text);
  else tell(OutboxNotice::Kind::ServerError, text);
}

std::string PlantOutbox::Core::rowName(std::size_t t, std::int64_t seq) const {
  const std::string n = "第 " + std::to_string(seq) + " 条";
  return tables_[t].source == RecordDatabase::kRecordsSource ? n : tables_[t].source + " " + n;
}

void PlantOutbox::Core::setAside(std::size_t t, const Row& row, const std::string& reason) {
  SqlStatement(db_->handle(), "INSERT OR REPLACE INTO outbox_aside(server, source, seq, reason) VALUES(?, ?, ?, ?)")
      .bind(1, key_)
      .bind(2, tables_[t].source)
      .bind(3, row.seq)
      .bind(4, reason)
      .step();
  ++aside_;
}

std::vector<Row> PlantOutbox::Core::localRows(std::size_t t, const std::string& where, std::int64_t a,
                                              std::int64_t b, int limit) {
  const OutboxTable& table = tables_[t];
  std::string cols;
  for (const OutboxColumn& c : table.columns) cols += ", r." + c.name;
  const std::string ready = table.ready.empty() ? "1" : "(" + table.ready + ")";
  SqlStatement s(db_->handle(), "SELECT r.seq, a.seq IS NOT NULL, " + ready + cols + " FROM " + table.source +
                                    " r LEFT JOIN outbox_aside a ON a.server = ?1 AND a.source = ?2 AND a.seq = r.seq"
                                    " WHERE " + where + " ORDER BY r.seq LIMIT ?5");
  s.bind(1, key_).bind(2, table.source).bind(3, a).bind(4, b).bind(5, static_cast<std::int64_t>(limit));
  std::vector<Row> rows;
  while (s.step()) {
    Row r;
    r.seq = s.integer(0);
    r.aside = s.integer(1) != 0;
    r.ready = s.integer(2) != 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      r.values.push_back(serverText(s, static_cast<int>(i) + 3, table.columns[i].bytes));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

bool PlantOutbox::Core::prepareServer() {
  for (std::size_t t = 0; t < tables_.size(); ++t) {
    const int n = static_cast<int>(tables_[t].columns.size()) + 2;
    ServerReply r = link_->exec(sql_[t].create, timing_.requestMs);
    if (r.ok()) r = link_->prepare(statement(t, "_insert"), sql_[t].insert, n, timing_.requestMs);
    if (r.ok()) r = link_->prepare(statement(t, "_same"), sql_[t].same, n, timing_.requestMs);
    if (r.ok()) r = link_->prepare(statement(t, "_counts"), sql_[t].counts, 3, timing_.requestMs);
    if (r.ok()) r = link_->prepare(statement(t, "_present"), sql_[t].present, 3, timing_.requestMs);
    if (!r.ok()) {
      failed(r);
      return false;
    }
  }
  return true;
}

bool PlantOutbox::Core::check(std::size_t t) {
  const OutboxTable& table = tables_[t];
  const std::int64_t mark = db_->sentUpTo(key_, table.source);
  if (mark == 0) return true;
  const std::int64_t block = timing_.block;
  const ServerReply counted =
      link_->execPrepared(statement(t, "_counts"), {fileId_, std::to_string(mark), std::to_string(block)},
                          timing_.requestMs);
  if (!counted.ok()) {
    failed(counted);
    return false;
  }
  std::map<std::int64_t, std::int64_t> onServer;
  for (int i = 0; i < counted.rows(); ++i) onServer[std::stoll(counted.value(i, 0))] = std::stoll(counted.value(i, 1));
  SqlStatement local(db_->handle(), "SELECT seq / ?, COUNT(*) FROM " + table.source +
                                 " WHERE seq <= ? AND seq NOT IN (SELECT seq FROM outbox_aside"
                                 " WHERE server = ? AND source = ?) GROUP BY 1");
  local.bind(1, block).bind(2, mark).bind(3, key_).bind(4, table.source);
  std::vector<std::int64_t> short_;
  std::int64_t missing = 0;
  while (local.step()) {
    const std::int64_t b = local.integer(0), here = local.integer(1);
    const std::int64_t there = onServer.count(b) ? onServer[b] : 0;
    if (there < here) {
      short_.push_back(b);
      missing += here - there;
    }
  }
  if (missing == 0) return true;
  tell(OutboxNotice::Kind::Resent, std::string(kRecordServerResent) + "：重新发送 " + std::to_string(missing) + " 条");
  for (const std::int64_t b : short_) {
    const std::int64_t from = b * block, to = std::min(b * block + block - 1, mark);
    const ServerReply present = link_->execPrepared(
        statement(t, "_present"), {fileId_, std::to_string(from), std::to_string(to)}, timing_.requestMs);
    if (!present.ok()) {
      failed(present);
      return false;
    }
    std::set<std::int64_t> there;
    for (int i = 0; i < present.rows(); ++i) there.insert(std::stoll(present.value(i, 0)));
    std::vector<Row> rows;
    for (Row& r : localRows(t, "r.seq >= ?3 AND r.seq <= ?4", from, to, timing_.block)) {
      if (!r.aside && !there.count(r.seq)) rows.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < rows.size(); i += static_cast<std::size_t>(timing_.batch)) {
      const auto end = std::min(rows.size(), i + static_cast<std::size_t>(timing_.batch));
      if (!store(t, std::vector<Row>(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(end)),
                 true)) {
        return false;
      }
    }
  }
  return true;
}

bool PlantOutbox::Core::store(std::size_t t, const std::vector<Row>& rows, bool resending) {
  std::vector<const Row*> todo;
  for (const Row& r : rows) {
    if (!r.aside) todo.push_back(&r);
  }
  auto params = [&](const Row& r) {
    std::vector<std::string> p{fileId_, std::to_string(r.seq)};
    p.insert(p.end(), r.values.begin(), r.values.end());
    return p;
  };
  for (;;) {
    if (todo.empty()) return true;
    ServerReply r = link_->exec("BEGIN", timing_.requestMs);
    if (!r.ok()) {
      failed(r);
      return false;
    }
    std::vector<const Row*> differ;
    bool again = false;
    for (auto it = todo.begin(); it != todo.end(); ++it) {
      const Row& row = **it;
      r = link_->execPrepared(statement(t, "_insert"), params(row), timing_.requestMs);
      if (r.failure == ServerReply::Failure::Row) {
        // This row, not the server: it is set aside with the reason, the
        // transaction goes again without it.
        const ServerReply back = link_->exec("ROLLBACK", timing_.requestMs);
        if (!back.ok()) {
          failed(back);
          return false;
        }
        setAside(t, row, r.message);
        tell(OutboxNotice::Kind::Refused, std::string(kRecordServerRefused) + "：" + rowName(t, row.seq) + "已搁置，" + r.message);
        todo.erase(it);
        again = true;
        break;
      }
      if (!r.ok()) {
        failed(r);
        return false;
      }
      if (r.value(0, 0) != "0") continue;
      // The key was there: the same row sent again, or another one.
      r = link_->execPrepared(statement(t, "_same"), params(row), timing_.requestMs);
      if (!r.ok()) {
        failed(r);
        return false;
      }
      if (r.value(0, 0) == "0") differ.push_back(&row);
    }
    if (again) continue;
    r = link_->exec("COMMIT", timing_.requestMs);
    if (!r.ok()) {
      failed(r);
      return false;
    }
    for (const Row* row : differ) {
      setAside(t, *row, kRecordServerConflict);
      tell(OutboxNotice::Kind::Conflict, std::string(kRecordServerConflict) + "：" + rowName(t, row->seq) + "已搁置（文件 " +
                                             fileId_ + "）");
    }
    const std::uint64_t stored = todo.size() - differ.size();
    sent_ += stored;
    if (resending) resent_ += stored;
    return true;
  }
}

std::string PlantOutbox::Core::setAsideName() const {
  const std::filesystem::path path(path_);
  const std::string prefix = path.filename().string() + ".";
  std::error_code ec;
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && recordFileIdentity(entry.path().string()) == file_) return entry.path().string();
  }
  return "";
}

bool PlantOutbox::Core::look() {
  const RecordFileIdentity now = recordFileIdentity(path_);
  if (file_.exists && !oldFile_ && now.exists && now != file_) {
    oldFile_ = true;
    oldPath_ = setAsideName();
  }
  if (oldFile_) {
    if (oldPath_.empty()) throw RecordError("record: the file set aside is no longer in its folder");
    db_ = std::make_unique<RecordDatabase>(oldPath_);
    return true;
  }
  if (!now.exists) return false;  // set aside, the new one not made yet
  db_ = std::make_unique<RecordDatabase>(path_);
  if (recordFileIdentity(path_) != now) {
    // Set aside during the open: the next look sorts it out.
    db_.reset();
    return false;
  }
  if (now != file_) {
    file_ = now;
    fileId_ = db_->fileId();
    for (const OutboxTable& t : tables_) marked(t.source, db_->sentUpTo(key_, t.source));
  }
  return true;
}

PlantOutbox::Core::Step PlantOutbox::Core::cycle() {
  // The server first: the file is not held while a connection is made.
  if (!link_->connected()) {
    const ServerReply r = link_->connect(server_, station_);
    if (!r.ok()) {
      failed(r);
      return stopping_ ? Step::Stop : Step::Retry;
    }
    if (!prepareServer()) return stopping_ ? Step::Stop : Step::Retry;
    checkDue_ = true;
  }
  if (!look()) return Step::Idle;
  if (checkDue_) {
    for (std::size_t t = 0; t < tables_.size(); ++t) {
      if (!check(t)) return stopping_ ? Step::Stop : Step::Retry;
    }
    checkDue_ = false;
  }
  bool more = false;
  for (std::size_t t = 0; t < tables_.size(); ++t) {
    const OutboxTable& table = tables_[t];
    const std::int64_t mark = db_->sentUpTo(key_, table.source);
    std::vector<Row> rows = localRows(t, "r.seq > ?3 AND r.seq <= ?4", mark, INT64_MAX, timing_.batch);
    const bool full = static_cast<int>(rows.size()) == timing_.batch;
    // A row still being written holds back itself and what follows; in a
    // file set aside nothing is written any more, and every row goes.
    const auto waiting =
        oldFile_ ? rows.end() : std::find_if(rows.begin(), rows.end(), [](const Row& r) { return !r.ready; });
    const bool held = waiting != rows.end();
    rows.erase(waiting, rows.end());
    if (rows.empty()) continue;
    if (!store(t, rows, false)) return stopping_ ? Step::Stop : Step::Retry;
    // The server has them: a failure from here on sends them again, and
    // the key keeps them once.
    db_->setSentUpTo(key_, rows.back().seq, table.source);
    marked(table.source, rows.back().seq);
    if (full && !held) more = true;
  }
  unreachable_ = false;
  lastProblem_.clear();
  if (oldFile_ && !more) {
    // The old file is sent: on to the new one at once.
    oldFile_ = false;
    oldPath_.clear();
    file_ = {};
    return Step::More;
  }
  return more ? Step::More : Step::Idle;
}

void PlantOutbox::Core::run() {
  int waitMs = 0;
  while (pause(waitMs)) {
    try {
      const Step s = cycle();
      db_.reset();
      if (s == Step::Stop) break;
      waitMs = s == Step::More ? 0 : s == Step::Idle ? timing_.pollMs : timing_.retryMs;
    } catch (const RecordError& e) {
      // The local file: opened again next time. A file set aside that
      // cannot be read is left with what it still holds: the new one goes on.
      link_->close();
      const bool old = oldFile_;
      db_.reset();
      if (old) {
        // On to the file under the name.
        oldFile_ = false;
        oldPath_.clear();
        file_ = {};
      }
      std::string why = e.what();
      if (old) why = std::string(kRecordOldFileUnsent) + "（" + why + "）";
      if (lastProblem_ != why) report(lastProblem_ = why);
      waitMs = old ? 0 : timing_.retryMs;
    }
  }
  link_->close();
  db_.reset();
  std::lock_guard lock(doneMutex_);
  done_ = true;
  doneChanged_.notify_all();
}

PlantOutbox::PlantOutbox(const std::string& path, const std::string& server, Timing timing,
                         const std::string& stationId, OutboxReport report, std::vector<OutboxTable> tables)
    : core_(std::make_shared<Core>(path, server, timing, stationId, std::move(report), std::move(tables))) {
  // The thread holds the core too: left behind, it still has all it uses.
  thread_ = std::thread([core = core_] { core->run(); });
}

PlantOutbox::~PlantOutbox() {
  core_->stop();
  std::unique_lock lock(core_->doneMutex_);
  const bool done =
      core_->doneChanged_.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return core_->done_; });
  lock.unlock();
  if (done) thread_.join();
  else thread_.detach();
}

bool PlantOutbox::unreachable() const { return core_->unreachable_.load(); }
std::int64_t PlantOutbox::sentUpTo() const { return sentUpTo(RecordDatabase::kRecordsSource); }
std::int64_t PlantOutbox::sentUpTo(const std::string& source) const {
  std::lock_guard lock(core_->marksMutex_);
  const auto it = core_->marks_.find(source);
  return it == core_->marks_.end() ? 0 : it->second;
}
std::uint64_t PlantOutbox::sent() const { return core_->sent_.load(); }
std::uint64_t PlantOutbox::resent() const { return core_->resent_.load(); }
std::uint64_t PlantOutbox::setAside() const { return core_->aside_.load(); }
void PlantOutbox::wake() { core_->wake(); }

std::vector<OutboxNotice> PlantOutbox::takeNotices() {
  std::lock_guard lock(core_->noticesMutex_);
  return std::exchange(core_->notices_, {});
}

std::unique_ptr<RecordOutbox> makePlantOutbox(const std::string& path, const std::string& server,
                                              const std::string& stationId, const OutboxReport& report) {
  return std::make_unique<PlantOutbox>(path, server, PlantOutbox::Timing{}, stationId, report);
}

}  // namespace velmora
