/*
 * Formats a date and time as text with zero-padded fields: month 3 prints as 03.
 */
#include "platform/Clock.h"

#include <cstdio>

namespace velmora {

std::string formatTimeStamp(const LocalDateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

}  // namespace velmora
