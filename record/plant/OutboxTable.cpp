#include "record/plant/OutboxTable.h"

#include "record/MeterTestRecord.h"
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

const OutboxTable& meterTestsOutboxTable() {
  static const OutboxTable table = [] {
    OutboxTable t;
    t.source = kMeterTestsSource;
    t.server = "velmora_meter_tests";
    t.columns = {{"test_id", "text"},        {"station_id", "text"},     {"plan_name", "text"},
                 {"plan_hash", "text"},      {"page", "text"},           {"meter", "text"},
                 {"rig_position", "integer"}, {"start_utc", "timestamptz"}, {"utc_offset_min", "integer"},
                 {"start_local", "text"},    {"end_local", "text"},      {"verdict", "text"},
                 {"failing_step", "text"},   {"failing_value", "text"},  {"retest", "boolean"},
                 {"station_version", "text"}};
    t.serverIndexes =
        "CREATE INDEX IF NOT EXISTS velmora_meter_tests_test ON velmora_meter_tests(test_id);"
        "CREATE INDEX IF NOT EXISTS velmora_meter_tests_station ON velmora_meter_tests(station_id, start_local);"
        "CREATE INDEX IF NOT EXISTS velmora_meter_tests_meter ON velmora_meter_tests(meter, start_local);";
    // A test goes once its verdict is known. One without a verdict that a
    // later test follows will never get one (the station stopped in it):
    // it goes as it is, so that it holds back nothing.
    t.ready = "r.verdict <> '' OR EXISTS (SELECT 1 FROM meter_tests l WHERE l.seq > r.seq)";
    return t;
  }();
  return table;
}

const OutboxTable& meterChecksOutboxTable() {
  static const OutboxTable table = [] {
    OutboxTable t;
    t.source = kMeterChecksSource;
    t.server = "velmora_meter_checks";
    t.columns = {{"test_id", "text"}, {"step", "integer"}, {"step_name", "text"}, {"control", "text"},
                 {"value", "text"},   {"limits", "text"},  {"outcome", "text"}};
    t.serverIndexes = "CREATE INDEX IF NOT EXISTS velmora_meter_checks_test ON velmora_meter_checks(test_id, seq);";
    // A check goes after its test has gone (to the server, or set aside),
    // so that the server does not hold a test's checks before the test,
    // however the checks were written. Checks whose test was never written (the
    // station stopped in it) go once a later test's checks follow them.
    t.ready =
        "EXISTS (SELECT 1 FROM meter_tests t WHERE t.test_id = r.test_id AND t.seq <= (SELECT COALESCE(MAX(sent_upto), 0)"
        " FROM outbox_mark WHERE server = ?1 AND source = 'meter_tests'))"
        " OR (NOT EXISTS (SELECT 1 FROM meter_tests t WHERE t.test_id = r.test_id)"
        " AND EXISTS (SELECT 1 FROM meter_checks l WHERE l.seq > r.seq AND l.test_id <> r.test_id))";
    return t;
  }();
  return table;
}

// The tests after the records, their checks after the tests: a test's
// checks go in the same pass as the test.
std::vector<OutboxTable> plantOutboxTables() {
  return {recordsOutboxTable(), meterTestsOutboxTable(), meterChecksOutboxTable()};
}

}  // namespace velmora
