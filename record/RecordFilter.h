#pragma once
// Which records a page, an export or a count looks at.
#include <string>

namespace velmora {

struct RecordFilter {
  enum class Outcome { Any, Ok, Failed };
  std::string fromDay;  // "YYYY-MM-DD", local, inclusive; empty: from the first
  std::string toDay;    // "YYYY-MM-DD", local, inclusive; empty: to the last
  std::string address;  // the address sent or answered; empty: any
  Outcome outcome = Outcome::Any;
  int protocol = -1;    // ActiveProtocol of the page; -1: any
};

}  // namespace velmora
