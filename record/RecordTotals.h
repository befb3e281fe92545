#pragma once
// A day's totals of the record. A meter is its answered address, or the
// address sent when none answered; it passed when its last record of the
// day is good, and passed first time when its first one is. Exchanges the
// station abandoned are left out.
#include <string>
#include <vector>

namespace velmora {

struct RecordTally {
  std::string key;  // the page or command; empty for the whole day
  int tested = 0;   // meters
  int passed = 0;
  int failed = 0;
  int firstPass = 0;
  int exchanges = 0;
  // First-pass yield in percent, 0 when nothing was tested.
  double yieldPercent() const { return tested ? 100.0 * firstPass / tested : 0.0; }
};

struct RecordTotals {
  RecordTally all;
  std::vector<RecordTally> perPage;
  std::vector<RecordTally> perCommand;
};

}  // namespace velmora
