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

// A clock that always shows the same instant.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Timestamp now) : now_(now) {}
  Timestamp Now() const override {
    ++reads_;
    return now_;
  }
  int Reads() const { return reads_; }

 private:
  Timestamp now_;
  mutable int reads_ = 0;
};

}  // namespace tempalor
