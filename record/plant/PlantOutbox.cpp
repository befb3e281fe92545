#include "record/plant/PlantOutbox.h"

#include <libpq-fe.h>

#include <chrono>
#include <vector>

#include "record/RecordDatabase.h"
#include "record/ValueText.h"
#include "record/plant/ServerText.h"

namespace velmora {

namespace {

const char* const kServerSchema =
    "CREATE TABLE IF NOT EXISTS velmora_records("
    " station_id text NOT NULL,"
    " seq bigint NOT NULL,"
    " time_utc timestamptz NOT NULL,"
    " utc_offset_min integer NOT NULL,"
    " local_time text NOT NULL,"
    " protocol integer NOT NULL,"
    " page text NOT NULL,"
    " command text NOT NULL,"
    " automatic boolean NOT NULL,"
    " list_entry integer NOT NULL,"
    " address_sent text NOT NULL,"
    " address_answered text NOT NULL,"
    " outcome text NOT NULL,"
    " value_texts text NOT NULL,"
    " request bytea NOT NULL,"
    " answer bytea NOT NULL,"
    " duration_ms bigint NOT NULL,"
    " PRIMARY KEY (station_id, seq));"
    "CREATE INDEX IF NOT EXISTS velmora_records_local_time ON velmora_records(local_time);"
    "CREATE INDEX IF NOT EXISTS velmora_records_address ON velmora_records(address_sent, local_time);";

const char* const kInsert =
    "INSERT INTO velmora_records(station_id, seq, time_utc, utc_offset_min, local_time, protocol, page, command,"
    " automatic, list_entry, address_sent, address_answered, outcome, value_texts, request, answer, duration_ms)"
    " VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17)"
    " ON CONFLICT (station_id, seq) DO NOTHING";

std::string byteaText(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string t = "\\x";
  for (const std::uint8_t v : b) {
    t += digits[v >> 4];
    t += digits[v & 15];
  }
  return t;
}

bool ok(PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  const bool good = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  PQclear(r);
  return good;
}

}  // namespace

std::string withoutPassword(const std::string& server) {
  // URI form: scheme://user:password@host...
  const auto scheme = server.find("://");
  if (scheme != std::string::npos) {
    std::string out = server;
    const auto at = out.find('@', scheme + 3);
    const auto colon = out.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    // ...?password=... among the parameters
    for (const char* sep : {"?password=", "&password="}) {
      const auto p = out.find(sep);
      if (p == std::string::npos) continue;
      auto end = out.find('&', p + 1);
      if (sep[0] == '?' && end != std::string::npos) out.erase(p + 1, end - p);
      else out.erase(p, end == std::string::npos ? std::string::npos : end - p);
    }
    return out;
  }
  // key=value form
  std::string out;
  std::size_t i = 0;
  while (i < server.size()) {
    while (i < server.size() && server[i] == ' ') ++i;
    if (i >= server.size()) break;
    std::size_t j = i;
    bool quoted = false;
    while (j < server.size() && (quoted || server[j] != ' ')) {
      if (server[j] == '\'') quoted = !quoted;
      if (server[j] == '\\') ++j;
      ++j;
    }
    const std::string word = server.substr(i, j - i);
    if (word.substr(0, word.find('=')) != "password") {
      if (!out.empty()) out += ' ';
      out += word;
    }
    i = j;
  }
  return out;
}

PlantOutbox::PlantOutbox(const std::string& path, const std::string& server, Timing timing)
    : path_(path), server_(server), key_(withoutPassword(server)), timing_(timing) {
  thread_ = std::thread([this] { run(); });
}

PlantOutbox::~PlantOutbox() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  disconnect();
}

void PlantOutbox::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

void PlantOutbox::disconnect() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

bool PlantOutbox::connect() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
  disconnect();
  conn_ = PQconnectdb(server_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    disconnect();
    return false;
  }
  // The server's notices ("already exists, skipping") are not the operator's.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  if (!ok(PQexec(conn_, kServerSchema)) || !ok(PQprepare(conn_, "velmora_insert", kInsert, 17, nullptr))) {
    disconnect();
    return false;
  }
  return true;
}

bool PlantOutbox::sendBatch() {
  const std::int64_t mark = db_->sentUpTo(key_);
  sentUpTo_ = mark;
  const std::vector<RecordEntry> batch = db_->after(mark, timing_.batch);
  if (batch.empty()) return true;
  if (!ok(PQexec(conn_, "BEGIN"))) return false;
  for (const RecordEntry& e : batch) {
    const std::string fields[17] = {e.stationId,
                                    std::to_string(e.seq),
                                    e.timeUtc,
                                    std::to_string(e.utcOffsetMinutes),
                                    e.localTime,
                                    std::to_string(e.protocol),
                                    e.page,
                                    e.command,
                                    e.automatic ? "true" : "false",
                                    std::to_string(e.listEntry),
                                    e.addressSent,
                                    e.addressAnswered,
                                    e.outcome,
                                    valuesToJson(e.values),
                                    byteaText(e.request),
                                    byteaText(e.answer),
                                    std::to_string(e.durationMs)};
    const char* values[17];
    for (int i = 0; i < 17; ++i) values[i] = fields[i].c_str();
    if (!ok(PQexecPrepared(conn_, "velmora_insert", 17, values, nullptr, nullptr, 0))) {
      PQclear(PQexec(conn_, "ROLLBACK"));
      return false;
    }
  }
  if (!ok(PQexec(conn_, "COMMIT"))) return false;
  // The server has them: a failure from here on sends them again, and the
  // server's key keeps them once.
  db_->setSentUpTo(key_, batch.back().seq);
  sentUpTo_ = batch.back().seq;
  sent_ += batch.size();
  return true;
}

void PlantOutbox::run() {
  int waitMs = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return stop_ || woken_; });
      if (stop_) return;
      woken_ = false;
    }
    try {
      if (!db_) db_ = std::make_unique<RecordDatabase>(path_);
      if (!connect() || !sendBatch()) {
        disconnect();
        unreachable_ = true;
        waitMs = timing_.retryMs;
        continue;
      }
      unreachable_ = false;
      // A full batch: more may wait.
      waitMs = db_->after(sentUpTo_, 1).empty() ? timing_.pollMs : 0;
    } catch (const RecordError&) {
      db_.reset();
      waitMs = timing_.retryMs;
    }
  }
}

std::unique_ptr<RecordOutbox> makePlantOutbox(const std::string& path, const std::string& server,
                                              const std::string&) {
  return std::make_unique<PlantOutbox>(path, server, PlantOutbox::Timing{});
}

}  // namespace velmora
