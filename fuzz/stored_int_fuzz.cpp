// Any stored integer text: exactly the value it spells within 32 bits, otherwise the fallback.
#include "fuzz_support.h"
#include "support/entry_properties.h"

using namespace tempalor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the fallback, so that it is not always a value the text cannot spell.
  const std::int32_t fallback = size > 0 ? static_cast<std::int8_t>(data[0]) : 1;
  fuzz::Require(testing::CheckStoredIntText(fuzz::AsText(data, size), fallback));
  if (size > 0)
    fuzz::Require(testing::CheckStoredIntText(fuzz::AsText(data + 1, size - 1), fallback));
  if (size >= 4) fuzz::Require(testing::CheckStoredIntRoundTrip(fuzz::Int32At(data, 0), fallback));
  return 0;
}
