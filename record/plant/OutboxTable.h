#pragma once
// A table of rows the outbox sends to the plant's server. Locally an SQLite
// table whose INTEGER seq is given once and never reused; on the server a
// table of the same columns keyed (file_id, seq), file_id being the record
// file's own id, so that rows of cloned stations and of a station's next
// file never share a key. Another kind of row goes the same way: its local
// table, its migration in the record file, and one more OutboxTable here.
#include <string>
#include <vector>

namespace velmora {

struct OutboxColumn {
  std::string name;        // the same on both sides
  std::string serverType;  // the PostgreSQL type; every column is NOT NULL
  bool bytes = false;      // a BLOB locally, sent as bytea
};

struct OutboxTable {
  std::string source;  // the local table; also the name of its mark
  std::string server;  // the server's table
  std::vector<OutboxColumn> columns;  // all but file_id and seq
  // More statements after the table is made: columns added since, indexes
  // (each IF NOT EXISTS).
  std::string serverIndexes;
  // The server may hold the table as it was before the file id: rows keyed
  // (station_id, seq). They are kept under file_id 'legacy:<station_id>',
  // and a file sending a row that is one of them takes it over instead of
  // storing it again.
  bool hasLegacyRows = false;
  // A row that is not complete yet (an SQL condition on the local row r;
  // ?1 is the server's name of the marks): it and every row after it wait,
  // so that the mark never passes a row that will still change. Empty:
  // every row is ready when it is committed.
  std::string ready;
};

// The production record's own rows.
const OutboxTable& recordsOutboxTable();
// The meter tests and their checks (record/MeterTestRecord.h).
const OutboxTable& meterTestsOutboxTable();
const OutboxTable& meterChecksOutboxTable();
// Every table the outbox sends, in order.
std::vector<OutboxTable> plantOutboxTables();

}  // namespace velmora
