#pragma once
// Which records a page, an export or a count looks at.
#include <cstdint>
#include <string>

#include "record/RecordEntry.h"

namespace velmora {

struct RecordFilter {
  enum class Outcome { Any, Ok, Failed };
  std::string fromDay;  // "YYYY-MM-DD", local, inclusive; empty: from the first
  std::string toDay;    // "YYYY-MM-DD", local, inclusive; empty: to the last
  std::string address;  // the address sent or answered; empty: any
  Outcome outcome = Outcome::Any;
  int protocol = -1;    // ActiveProtocol of the page; -1: any
  std::int64_t uptoSeq = -1;  // only records up to this seq; -1: all
};

// The same choice made on a record in hand, as the record page makes it
// for a record that has just been written.
inline bool recordMatches(const RecordFilter& f, const RecordEntry& e) {
  // Local times sort as texts; "~" comes after every time of the last day.
  if (!f.fromDay.empty() && e.localTime < f.fromDay) return false;
  if (!f.toDay.empty() && !(e.localTime < f.toDay + "~")) return false;
  if (!f.address.empty() && e.addressSent != f.address && e.addressAnswered != f.address) return false;
  if (f.outcome == RecordFilter::Outcome::Ok && !e.ok()) return false;
  if (f.outcome == RecordFilter::Outcome::Failed && e.ok()) return false;
  if (f.protocol >= 0 && e.protocol != f.protocol) return false;
  return f.uptoSeq < 0 || e.seq <= f.uptoSeq;
}

}  // namespace velmora
