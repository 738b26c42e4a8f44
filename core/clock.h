// The wall clock, behind a seam so that tests can pin "today".
#pragma once

#include "timestamp.h"

namespace tempalor {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Timestamp Now() const = 0;
};

// The system's real-time clock.
const Clock& SystemClock();

}  // namespace tempalor
