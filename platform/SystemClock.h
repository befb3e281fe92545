#pragma once
// The computer's local date and time.
#include "platform/Clock.h"

namespace velmora {

// The local time now, to the millisecond.
LocalDateTime localTimeNow();

class SystemClock : public Clock {
 public:
  LocalDateTime now() const override;
};

}  // namespace velmora
