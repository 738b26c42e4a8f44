// A clock that always shows the same instant, and counts how often it was read.
#pragma once

#include "core/clock.h"

namespace tempalor {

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
