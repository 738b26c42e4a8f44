// Any shift text: a shift read has a normal form that reads back as the same shift, and moving
// any instant by it either gives a time with a calendar form or none.
#include "core/time_shift.h"
#include "fuzz_support.h"

using namespace tempalor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto shift = ParseTimeShift(fuzz::AsText(data, size));
  if (!shift) return 0;
  const auto again = ParseTimeShift(FormatTimeShift(*shift));
  if (!again || again->days != shift->days || again->seconds != shift->seconds ||
      (again->earlier != shift->earlier && (shift->days != 0 || shift->seconds != 0))) {
    fuzz::Require("normal form " + FormatTimeShift(*shift) + " reads as another shift");
  }
  if (size >= 4) {
    const Timestamp from = Timestamp::FromSeconds(fuzz::Int32At(data, 0) * std::int64_t{97});
    const Timestamp to = ShiftTimestamp(from, *shift);
    if (to.IsValid() && !BreakDownLocal(to)) fuzz::Require("a shifted time without a reading");
  }
  return 0;
}
