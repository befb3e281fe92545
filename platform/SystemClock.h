#pragma once
// The computer's local date and time.
#include "platform/Clock.h"

namespace velmora {

class SystemClock : public Clock {
 public:
  LocalDateTime now() const override;
};

}  // namespace velmora
