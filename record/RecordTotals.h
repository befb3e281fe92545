#pragma once
// A day's totals of the record. A meter is its page with its answered
// address, or the address sent when none answered (meter 0001 of one page
// is not slave 0001 of another); it passed when its last record of the day
// is good, and passed first time when its first one is. Exchanges the
// station abandoned are left out.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct RecordEntry;

struct RecordTally {
  std::string key;  // the page or command; empty for the whole day
  int tested = 0;   // meters
  int passed = 0;
  int failed = 0;
  int firstPass = 0;
  int exchanges = 0;
  // First-pass yield in percent, 0 when nothing was tested.
  double yieldPercent() const { return tested ? 100.0 * firstPass / tested : 0.0; }
  bool operator==(const RecordTally&) const = default;
};

struct RecordTotals {
  RecordTally all;
  std::vector<RecordTally> perPage;     // by page name
  std::vector<RecordTally> perCommand;  // by command name
  bool operator==(const RecordTotals&) const = default;
};

// The totals of records added oldest first (by seq), one at a time: the
// whole day once, then each new record at the cost of a few map look-ups,
// so the record page never counts the day again for one more record.
class RecordTotalsBuilder {
 public:
  void add(const RecordEntry& e);
  RecordTotals totals() const;

 private:
  struct Group {
    RecordTally tally;
    // Per meter (page and address): is its last record good?
    std::map<std::pair<std::string, std::string>, bool> lastOk;
  };
  static void count(Group& g, const std::pair<std::string, std::string>& meter, bool ok);

  Group all_;
  std::map<std::string, Group> perPage_, perCommand_;
};

}  // namespace velmora
