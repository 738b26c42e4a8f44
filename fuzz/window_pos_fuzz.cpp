// Any stored window position: four numbers as scanf reads them, or none; a stored one reads back.
#include "fuzz_support.h"
#include "support/entry_properties.h"

using namespace tempalor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Require(testing::CheckWindowPosText(fuzz::AsText(data, size)));
  if (size >= 16) {
    const WindowRect any{fuzz::Int32At(data, 0), fuzz::Int32At(data, 4), fuzz::Int32At(data, 8),
                         fuzz::Int32At(data, 12)};
    fuzz::Require(testing::CheckWindowPosRoundTrip(any));
  }
  return 0;
}
