/*
 * Reads the system's real-time clock, in whole seconds or split into seconds and nanoseconds,
 * through one shared object built on first use.
 */
#include "clock.h"

#include <chrono>
#include <ctime>

namespace tempalor {
namespace {

class RealClock final : public Clock {
 public:
  Timestamp Now() const override { return Timestamp::FromSeconds(std::time(nullptr)); }
  ClockReading NowExact() const override {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    // Floor keeps the remainder from going negative before 1970: -0.25 s becomes second -1 plus
    // 750000000 ns.
    const auto seconds = floor<std::chrono::seconds>(since_epoch);
    return {Timestamp::FromSeconds(seconds.count()),
            static_cast<std::int32_t>(duration_cast<nanoseconds>(since_epoch - seconds).count())};
  }
};

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

}  // namespace tempalor
