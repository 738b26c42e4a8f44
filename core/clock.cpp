#include "clock.h"

#include <ctime>

namespace tempalor {
namespace {

class RealClock final : public Clock {
 public:
  Timestamp Now() const override { return Timestamp::FromSeconds(std::time(nullptr)); }
};

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

}  // namespace tempalor
