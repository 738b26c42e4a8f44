// What the capture-time fuzz targets share: one container reader over the input through a
// counting source, and the properties every reading must have.
#pragma once

#include "core/metadata/capture_findings.h"
#include "fuzz_support.h"

namespace tempalor::fuzz {

class CountingSource final : public ContentSource {
 public:
  explicit CountingSource(std::span<const std::uint8_t> bytes) : memory_(bytes) {}
  std::uint64_t Size() override { return memory_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    bytes += out.size();
    return memory_.ReadAt(offset, out);
  }
  int reads = 0;
  std::uint64_t bytes = 0;

 private:
  MemoryContentSource memory_;
};

// Small limits, so that inputs the fuzzer can make reach them.
inline ReadLimits FuzzLimits() {
  ReadLimits limits;
  limits.head = 512;
  limits.bytes = 64 * 1024;
  limits.reads = 256;
  limits.block = 16 * 1024;
  return limits;
}

inline void CheckReading(const std::optional<CaptureTime>& found) {
  if (!found) return;
  if (!IsValidReading(found->reading) || found->reading.date_only) Require("an invalid reading");
  if (!ResolveReading(found->reading, FileStatus{}).mtime.IsValid()) {
    Require("a valid reading without an instant");
  }
}

template <typename Reader>
void RunReader(const std::uint8_t* data, std::size_t size, Reader read) {
  const ReadLimits limits = FuzzLimits();
  CountingSource source({data, size});
  BoundedReader reader(source, limits);
  CaptureFindings findings;
  read(reader, findings);
  CheckReading(findings.Best());
  if (source.reads > limits.reads || source.bytes > limits.bytes) Require("read beyond the limits");
  // The whole reader, which picks the container by its magic, with the default limits.
  MemoryContentSource whole({data, size});
  CheckReading(ReadCaptureTime(whole));
}

}  // namespace tempalor::fuzz
