// WebP's RIFF chunks: any input ends within the read limits, and any time found is a valid instant.
#include "capture_fuzz.h"

using namespace tempalor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::RunReader(data, size, [](BoundedReader& r, CaptureFindings& f) { ReadWebpTimes(r, f); });
  return 0;
}
