// Any date text: inside the bounds or today, as scanf reads it, and a normal form that stays.
#include "fuzz_support.h"
#include "support/entry_properties.h"

using namespace tempalor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Require(testing::CheckDateText(fuzz::AsText(data, size)));
  if (size >= 12) {
    const DateEntry any{fuzz::Int32At(data, 8), fuzz::Int32At(data, 4), fuzz::Int32At(data, 0)};
    fuzz::Require(testing::CheckDateRoundTrip(any));
  }
  return 0;
}
