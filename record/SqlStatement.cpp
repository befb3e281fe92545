/*
 * Compiles one SQL text, binds its parameters, steps through the rows and reads columns of the
 * current row. The bind calls return the statement itself, so they chain into step, and an
 * unexpected result code from preparing, binding or stepping ends in fail, which throws.
 */
#include "record/SqlStatement.h"

#include <sqlite3.h>

#include "record/RecordDatabase.h"

namespace velmora {

SqlStatement::SqlStatement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) fail(sqlite3_errcode(db));
}

SqlStatement::~SqlStatement() { sqlite3_finalize(s_); }

SqlStatement& SqlStatement::bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so v may be a temporary.
  if (const int rc = sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); rc != SQLITE_OK) {
    fail(rc);
  }
  return *this;
}

SqlStatement& SqlStatement::bind(int i, std::int64_t v) {
  if (const int rc = sqlite3_bind_int64(s_, i, v); rc != SQLITE_OK) fail(rc);
  return *this;
}

bool SqlStatement::step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) fail(rc);
  return false;
}

std::int64_t SqlStatement::integer(int col) { return sqlite3_column_int64(s_, col); }

std::string SqlStatement::text(int col) {
  // The text is fetched before its length: the fetch may convert the value, and the length must be
  // that of the converted form.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
}

Bytes SqlStatement::blob(int col) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, col));
  const int n = sqlite3_column_bytes(s_, col);
  return p ? Bytes(p, p + n) : Bytes();
}

// The low byte is the primary code: the extended read error 266 becomes 10, SQLITE_IOERR.
void SqlStatement::fail(int rc) { throw RecordError(std::string("record: ") + sqlite3_errmsg(db_), rc & 0xff); }

}  // namespace velmora
