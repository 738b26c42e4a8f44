// The wall clock, behind a seam so that tests can pin "today".
#pragma once

#include <cstdint>

#include "timestamp.h"

namespace tempalor {

// The present to the nanosecond.
struct ClockReading {
  Timestamp time;
  std::int32_t nanoseconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Timestamp Now() const = 0;
  // For a write that sets the present; a clock that reads whole seconds has no part of one.
  virtual ClockReading NowExact() const { return {Now(), 0}; }
};

// The system's real-time clock.
const Clock& SystemClock();

}  // namespace tempalor
