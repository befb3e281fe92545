#pragma once
// The meter tests in the record file: one row per meter's test under a plan
// (meter_tests) and one per check (meter_checks); each exchange record of a
// test names it (records.meter_test). Written by the record's writer with
// the exchanges, read by the record page, the export and the totals.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "record/RecordEntry.h"
#include "record/RecordFilter.h"

struct sqlite3;

namespace velmora {

class RecordDatabase;

// The tables, as the plant's outbox names them.
constexpr const char* kMeterTestsSource = "meter_tests";
constexpr const char* kMeterChecksSource = "meter_checks";

struct MeterTestRow {
  std::int64_t seq = 0;
  std::string testId;
  std::string stationId;
  std::string planName;
  std::string planHash;
  std::string page;
  std::string meter;
  int rigPosition = 0;
  std::string startUtc;
  int utcOffsetMinutes = 0;
  std::string startLocal;
  std::string endLocal;
  std::string verdict;  // "pass" or "fail"
  std::string failingStep;
  std::string failingValue;
  bool retest = false;
  std::string stationVersion;  // the version of the station that ran the test
};

struct MeterCheckRow {
  std::int64_t seq = 0;
  std::string testId;
  int step = 0;
  std::string stepName;
  std::string control;
  std::string value;
  std::string limits;
  std::string outcome;  // "pass" or "fail"
};

// Writes entry.meterTestRow and its checks; inside the caller's transaction.
void insertMeterTest(sqlite3* db, const RecordEntry& entry);

// The meter tests whose start lies in the filter's days, oldest first
// (only the filter's days are looked at); with afterSeq, only those after
// it, found by seq (the record page's reader, at each commit).
std::vector<MeterTestRow> meterTests(RecordDatabase& db, const RecordFilter& filter, std::int64_t afterSeq = 0);
std::vector<MeterCheckRow> meterChecks(RecordDatabase& db, const std::string& testId);
// The exchange records of a test, by seq.
std::vector<std::int64_t> meterTestExchanges(RecordDatabase& db, const std::string& testId);

// Yield per plan over the filter's days. A meter is its number under a
// plan; the first-pass yield counts first tests only (a retest is never a
// first pass); passed counts meters whose last test passed.
struct PlanYield {
  std::string plan;
  int meters = 0;      // tested at least once
  int firstTests = 0;  // tests not marked as retests
  int firstPass = 0;   // of those, passed
  int retests = 0;
  int passed = 0;      // meters whose last test passed
  double yieldPercent() const { return firstTests ? 100.0 * firstPass / firstTests : 0.0; }
  bool operator==(const PlanYield&) const = default;
};
struct FailingStep {
  std::string plan;
  std::string step;
  int count = 0;
  bool operator==(const FailingStep&) const = default;
};
struct MeterTestTotals {
  std::vector<PlanYield> perPlan;        // by plan name
  std::vector<FailingStep> failingSteps;  // what fails most first
  bool operator==(const MeterTestTotals&) const = default;
};
MeterTestTotals meterTestTotals(RecordDatabase& db, const RecordFilter& filter);

// The meter tests as CSV, as the record's CSV is written (byte-order mark,
// CRLF, quoting, no formula): one line per test; returns the tests written.
const std::vector<std::string>& meterTestCsvColumns();
long long writeMeterTestCsv(RecordDatabase& db, const RecordFilter& filter, std::ostream& out);
long long exportMeterTestCsv(RecordDatabase& db, const RecordFilter& filter, const std::string& path);

}  // namespace velmora
