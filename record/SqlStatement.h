#pragma once
// One prepared statement on a connection to the record file, finalized when
// it goes. Every failure throws RecordError with SQLite's message and its
// primary result code, so that a caller can tell a damaged file from a
// busy or full one.
#include <cstdint>
#include <string>

#include "platform/Bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const std::string& sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Parameter i, from 1.
  SqlStatement& bind(int i, const std::string& v);
  SqlStatement& bind(int i, std::int64_t v);
  // The parameter after the last one bound by add (the first at first).
  SqlStatement& add(const std::string& v) { return bind(next_++, v); }
  SqlStatement& add(std::int64_t v) { return bind(next_++, v); }

  // True while a row is there.
  bool step();
  std::int64_t integer(int col);
  // The column's bytes as stored; empty for NULL.
  std::string text(int col);
  Bytes blob(int col);

 private:
  [[noreturn]] void fail(int rc);
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int next_ = 1;
};

}  // namespace velmora
