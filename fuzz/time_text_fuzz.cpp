// Any time text: always inside the bounds, as scanf reads it, and a normal form that stays.
#include "fuzz_support.h"
#include "support/entry_properties.h"

using namespace tempalor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Require(testing::CheckTimeText(fuzz::AsText(data, size)));
  if (size >= 12) {
    const TimeEntry any{fuzz::Int32At(data, 0), fuzz::Int32At(data, 4), fuzz::Int32At(data, 8)};
    fuzz::Require(testing::CheckTimeRoundTrip(any));
  }
  return 0;
}
