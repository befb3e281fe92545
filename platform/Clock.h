#pragma once
// Local date and time for the traffic monitor, the history log and time requests.
#include <string>

namespace velmora {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int millisecond = 0;  // where the clock gives it (the line's time stamps)
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() const = 0;
};

// "YYYY-MM-DD HH:NN:SS"
std::string formatTimeStamp(const LocalDateTime& t);
// "YYYY-MM-DD HH:NN:SS.mmm"
std::string formatTimeStampMs(const LocalDateTime& t);

}  // namespace velmora
