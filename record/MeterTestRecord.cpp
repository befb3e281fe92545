#include "record/MeterTestRecord.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "record/RecordCsv.h"
#include "record/MeterTestTotals.h"
#include "record/RecordDatabase.h"
#include "record/RecordTime.h"
#include "platform/Version.h"

namespace velmora {

namespace {

class Query {
 public:
  Query(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) fail();
  }
  ~Query() { sqlite3_finalize(s_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& text(const std::string& v) {
    check(sqlite3_bind_text(s_, i_++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& number(std::int64_t v) {
    check(sqlite3_bind_int64(s_, i_++, v));
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(s_, col); }
  std::string string(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() { throw RecordError(std::string("record: ") + sqlite3_errmsg(db_), sqlite3_errcode(db_) & 0xff); }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int i_ = 1;
};

// The days of a filter on a local time column.
std::string daysOf(const RecordFilter& f, const char* column, std::vector<std::string>& binds) {
  std::string sql;
  if (!f.fromDay.empty()) {
    sql += std::string(sql.empty() ? " WHERE " : " AND ") + column + " >= ?";
    binds.push_back(f.fromDay);
  }
  if (!f.toDay.empty()) {
    sql += std::string(sql.empty() ? " WHERE " : " AND ") + column + " < ?";
    binds.push_back(f.toDay + "~");  // after every time of that day
  }
  return sql;
}

const char* const kTestColumns =
    "seq, test_id, station_id, plan_name, plan_hash, page, meter, rig_position, start_utc, utc_offset_min,"
    " start_local, end_local, verdict, failing_step, failing_value, retest, station_version";

}  // namespace

void insertMeterTest(sqlite3* db, const RecordEntry& e) {
  const MeterTest& t = *e.meterTestRow;
  Query test(db, "INSERT INTO meter_tests(test_id, station_id, plan_name, plan_hash, page, meter, rig_position,"
                 " start_utc, utc_offset_min, start_local, end_local, verdict, failing_step, failing_value, retest,"
                 " station_version)"
                 " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  test.text(t.id)
      .text(e.stationId)
      .text(t.planName)
      .text(t.planHash)
      .text(t.page)
      .text(t.meter)
      .number(t.position)
      .text(e.timeUtc)
      .number(e.utcOffsetMinutes)
      .text(formatTimeStamp(t.start))
      .text(formatTimeStamp(t.end))
      .text(t.passed ? "pass" : "fail")
      .text(t.failingStep)
      .text(t.failingValue)
      .number(t.retest ? 1 : 0)
      .text(std::string(stationVersion()));
  test.step();
  for (const MeterCheck& c : t.checks) {
    Query check(db, "INSERT INTO meter_checks(test_id, step, step_name, control, value, limits, outcome)"
                    " VALUES(?,?,?,?,?,?,?)");
    check.text(t.id).number(c.step).text(c.stepName).text(c.control).text(c.value).text(c.limits).text(
        c.passed ? "pass" : "fail");
    check.step();
  }
}

std::vector<MeterTestRow> meterTests(RecordDatabase& db, const RecordFilter& filter, std::int64_t afterSeq) {
  std::vector<std::string> binds;
  // After a seq, the key finds the few new ones ("+": not the day's index).
  std::string where = daysOf(filter, afterSeq > 0 ? "+start_local" : "start_local", binds);
  if (afterSeq > 0) where += std::string(where.empty() ? " WHERE" : " AND") + " seq > " + std::to_string(afterSeq);
  Query q(db.handle(), std::string("SELECT ") + kTestColumns + " FROM meter_tests" + where + " ORDER BY seq");
  for (const auto& b : binds) q.text(b);
  std::vector<MeterTestRow> out;
  while (q.step()) {
    MeterTestRow r;
    r.seq = q.integer(0);
    r.testId = q.string(1);
    r.stationId = q.string(2);
    r.planName = q.string(3);
    r.planHash = q.string(4);
    r.page = q.string(5);
    r.meter = q.string(6);
    r.rigPosition = static_cast<int>(q.integer(7));
    r.startUtc = q.string(8);
    r.utcOffsetMinutes = static_cast<int>(q.integer(9));
    r.startLocal = q.string(10);
    r.endLocal = q.string(11);
    r.verdict = q.string(12);
    r.failingStep = q.string(13);
    r.failingValue = q.string(14);
    r.retest = q.integer(15) != 0;
    r.stationVersion = q.string(16);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<MeterCheckRow> meterChecks(RecordDatabase& db, const std::string& testId) {
  Query q(db.handle(), "SELECT seq, test_id, step, step_name, control, value, limits, outcome FROM meter_checks"
                       " WHERE test_id = ? ORDER BY seq");
  q.text(testId);
  std::vector<MeterCheckRow> out;
  while (q.step()) {
    out.push_back({q.integer(0), q.string(1), static_cast<int>(q.integer(2)), q.string(3), q.string(4), q.string(5),
                   q.string(6), q.string(7)});
  }
  return out;
}

std::vector<std::int64_t> meterTestExchanges(RecordDatabase& db, const std::string& testId) {
  Query q(db.handle(), "SELECT seq FROM records WHERE meter_test = ? ORDER BY seq");
  q.text(testId);
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.integer(0));
  return out;
}

MeterTestTotals meterTestTotals(RecordDatabase& db, const RecordFilter& filter) {
  MeterTestTotalsBuilder totals;
  for (const MeterTestRow& t : meterTests(db, filter)) totals.add(t);
  return totals.totals();
}

const std::vector<std::string>& meterTestCsvColumns() {
  static const std::vector<std::string> columns{
      "seq",        "test_id",    "station_id", "plan_name",    "plan_hash",     "page",   "meter", "rig_position",
      "start_utc",  "utc_offset_min", "start_local", "end_local", "verdict", "failing_step", "failing_value",
      "retest",     "station_version", "checks"};
  return columns;
}

long long writeMeterTestCsv(RecordDatabase& db, const RecordFilter& filter, std::ostream& out) {
  out << "\xEF\xBB\xBF" << csvLine(meterTestCsvColumns());
  long long n = 0;
  for (const MeterTestRow& r : meterTests(db, filter)) {
    // The checks in one cell, one per line: step, control, value, limits, outcome.
    std::string checks;
    for (const MeterCheckRow& c : meterChecks(db, r.testId)) {
      if (!checks.empty()) checks += '\n';
      checks += std::to_string(c.step) + " " + c.stepName + ": " + c.control + "=" + c.value + " (" + c.limits +
                ") " + c.outcome;
    }
    out << csvLine({std::to_string(r.seq), r.testId, csvSafeText(r.stationId), csvSafeText(r.planName), r.planHash,
                    csvSafeText(r.page), csvAddressText(r.meter), std::to_string(r.rigPosition), r.startUtc,
                    std::to_string(r.utcOffsetMinutes), r.startLocal, r.endLocal, r.verdict,
                    csvSafeText(r.failingStep), csvSafeText(r.failingValue), r.retest ? "1" : "0",
                    csvSafeText(r.stationVersion), csvSafeText(checks)});
    ++n;
  }
  return n;
}

long long exportMeterTestCsv(RecordDatabase& db, const RecordFilter& filter, const std::string& path) {
  const std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw RecordError("record: cannot write " + path);
  const long long n = writeMeterTestCsv(db, filter, out);
  out.flush();
  if (!out) throw RecordError("record: cannot write " + path);
  return n;
}

}  // namespace velmora
