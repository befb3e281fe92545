#include "record/MeterTestRecord.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "record/RecordCsv.h"
#include "record/MeterTestTotals.h"
#include "record/RecordDatabase.h"
#include "record/RecordText.h"
#include "record/RecordTime.h"
#include "record/SqlStatement.h"
#include "platform/Version.h"

namespace velmora {

namespace {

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
  // What the file keeps is what the server gets: UTF-8 throughout (a
  // scanned or typed number may come as GBK).
  const auto utf8 = [](const std::string& text) { return recordText(text); };
  SqlStatement test(db, "INSERT INTO meter_tests(test_id, station_id, plan_name, plan_hash, page, meter, rig_position,"
                        " start_utc, utc_offset_min, start_local, end_local, verdict, failing_step, failing_value,"
                        " retest, station_version)"
                        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  test.add(utf8(t.id))
      .add(utf8(e.stationId))
      .add(utf8(t.planName))
      .add(utf8(t.planHash))
      .add(utf8(t.page))
      .add(utf8(t.meter))
      .add(t.position)
      .add(utf8(e.timeUtc))
      .add(e.utcOffsetMinutes)
      .add(formatTimeStamp(t.start))
      .add(formatTimeStamp(t.end))
      .add(t.passed ? "pass" : "fail")
      .add(utf8(t.failingStep))
      .add(utf8(t.failingValue))
      .add(t.retest ? 1 : 0)
      .add(std::string(stationVersion()));
  test.step();
  for (const MeterCheck& c : t.checks) {
    SqlStatement check(db, "INSERT INTO meter_checks(test_id, step, step_name, control, value, limits, outcome)"
                           " VALUES(?,?,?,?,?,?,?)");
    check.add(utf8(t.id))
        .add(c.step)
        .add(utf8(c.stepName))
        .add(utf8(c.control))
        .add(utf8(c.value))
        .add(utf8(c.limits))
        .add(c.passed ? "pass" : "fail");
    check.step();
  }
}

std::vector<MeterTestRow> meterTests(RecordDatabase& db, const RecordFilter& filter, std::int64_t afterSeq) {
  std::vector<std::string> binds;
  // After a seq, the key finds the few new ones ("+": not the day's index).
  std::string where = daysOf(filter, afterSeq > 0 ? "+start_local" : "start_local", binds);
  if (afterSeq > 0) where += std::string(where.empty() ? " WHERE" : " AND") + " seq > " + std::to_string(afterSeq);
  SqlStatement q(db.handle(), std::string("SELECT ") + kTestColumns + " FROM meter_tests" + where + " ORDER BY seq");
  for (const auto& b : binds) q.add(b);
  std::vector<MeterTestRow> out;
  while (q.step()) {
    MeterTestRow r;
    r.seq = q.integer(0);
    r.testId = q.text(1);
    r.stationId = q.text(2);
    r.planName = q.text(3);
    r.planHash = q.text(4);
    r.page = q.text(5);
    r.meter = q.text(6);
    r.rigPosition = static_cast<int>(q.integer(7));
    r.startUtc = q.text(8);
    r.utcOffsetMinutes = static_cast<int>(q.integer(9));
    r.startLocal = q.text(10);
    r.endLocal = q.text(11);
    r.verdict = q.text(12);
    r.failingStep = q.text(13);
    r.failingValue = q.text(14);
    r.retest = q.integer(15) != 0;
    r.stationVersion = q.text(16);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<MeterCheckRow> meterChecks(RecordDatabase& db, const std::string& testId) {
  SqlStatement q(db.handle(), "SELECT seq, test_id, step, step_name, control, value, limits, outcome FROM meter_checks"
                       " WHERE test_id = ? ORDER BY seq");
  q.add(testId);
  std::vector<MeterCheckRow> out;
  while (q.step()) {
    out.push_back({q.integer(0), q.text(1), static_cast<int>(q.integer(2)), q.text(3), q.text(4), q.text(5),
                   q.text(6), q.text(7)});
  }
  return out;
}

std::vector<std::int64_t> meterTestExchanges(RecordDatabase& db, const std::string& testId) {
  SqlStatement q(db.handle(), "SELECT seq FROM records WHERE meter_test = ? ORDER BY seq");
  q.add(testId);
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
