#pragma once
// Records as a station writes them, for the record's tests.
#include <string>

#include "record/RecordEntry.h"

namespace velmora::test {

// A record of the internal page at the given local time and address.
inline RecordEntry recordAt(const std::string& localTime, const std::string& address, bool ok,
                            const std::string& page = "tsLB", const std::string& command = "btnReadMeter") {
  RecordEntry e;
  e.localTime = localTime;
  e.timeUtc = localTime.substr(0, 10) + "T" + localTime.substr(11) + "Z";
  e.utcOffsetMinutes = 0;
  e.stationId = "line-3";
  e.protocol = page == "tsLB" ? 0 : page == "ts645" ? 1 : 2;
  e.page = page;
  e.command = command;
  e.addressSent = address;
  e.addressAnswered = ok ? address : "";
  e.outcome = ok ? "answered" : "timeout";
  e.request = {0xFE, 0xFE, 0x00, 0x42};
  if (ok) e.answer = {0x53, 0x00, 0x16};
  e.durationMs = ok ? 180 : 1800;
  return e;
}

}  // namespace velmora::test
