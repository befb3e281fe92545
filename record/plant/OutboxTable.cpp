#include "record/plant/OutboxTable.h"

#include "record/RecordDatabase.h"

namespace velmora {

const OutboxTable& recordsOutboxTable() {
  static const OutboxTable table = [] {
    OutboxTable t;
    t.source = RecordDatabase::kRecordsSource;
    t.server = "velmora_records";
    t.columns = {{"station_id", "text"},       {"time_utc", "timestamptz"},   {"utc_offset_min", "integer"},
                 {"local_time", "text"},       {"protocol", "integer"},       {"page", "text"},
                 {"command", "text"},          {"automatic", "boolean"},      {"list_entry", "integer"},
                 {"address_sent", "text"},     {"address_answered", "text"}, {"outcome", "text"},
                 {"value_texts", "text"},      {"request", "bytea", true},    {"answer", "bytea", true},
                 {"duration_ms", "bigint"},     {"meter_test", "text"}};
    // Columns the local table gained after the server's table was made.
    t.serverIndexes =
        "ALTER TABLE velmora_records ADD COLUMN IF NOT EXISTS meter_test text NOT NULL DEFAULT '';"
        "CREATE INDEX IF NOT EXISTS velmora_records_local_time ON velmora_records(local_time);"
        "CREATE INDEX IF NOT EXISTS velmora_records_address ON velmora_records(address_sent, local_time);"
        "CREATE INDEX IF NOT EXISTS velmora_records_station ON velmora_records(station_id, local_time);";
    t.hasLegacyRows = true;
    return t;
  }();
  return table;
}

std::vector<OutboxTable> plantOutboxTables() { return {recordsOutboxTable()}; }

}  // namespace velmora
