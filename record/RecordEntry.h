#pragma once
// One row of the production record: what one request to a meter came to.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/MeterTest.h"
#include "platform/Bytes.h"

namespace velmora {

using RecordValues = std::vector<std::pair<std::string, std::string>>;

struct RecordEntry {
  std::int64_t seq = 0;          // the local sequence, given by the database
  std::string timeUtc;           // "YYYY-MM-DDTHH:NN:SSZ", when the request was sent
  int utcOffsetMinutes = 0;      // local time minus UTC at that moment
  std::string localTime;         // "YYYY-MM-DD HH:NN:SS", as the monitor shows it
  std::string stationId;
  int protocol = 0;              // ActiveProtocol of the request
  std::string page;              // the name of the page's tab control
  std::string command;           // the name of the control whose command sent it
  bool automatic = false;
  int listEntry = 0;             // 1..25 in a list pass, else 0
  std::string addressSent;
  std::string addressAnswered;
  std::string outcome;           // answered, refused, timeout, corrupt, port
  RecordValues values;           // control name, text shown
  Bytes request;
  Bytes answer;
  long long durationMs = 0;
  // The meter test under a plan this exchange belongs to (MeterTest::id); empty: none.
  std::string meterTest;
  // Set: the entry is a meter test's row with its checks, written to the
  // meter tests' tables through the same writer, not an exchange.
  std::shared_ptr<const MeterTest> meterTestRow;

  // A meter that answered as asked; everything else is a failed test.
  bool ok() const { return outcome == kOkOutcome; }
  static constexpr const char* kOkOutcome = "answered";
};

}  // namespace velmora
