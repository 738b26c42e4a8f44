// What the container readers report to: the first valid value of each tag. Each reader is an
// entry point of its own so that each can be fuzzed on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "capture_time.h"
#include "content_source.h"

namespace tempalor {

class CaptureFindings {
 public:
  // Keeps the first valid reading of each tag; a date only is no moment of capture.
  void Offer(CaptureTag tag, const std::optional<TimeReading>& reading);
  // The most preferred tag is there: nothing read later can change the result.
  bool Settled() const { return found_[0].has_value(); }
  std::optional<CaptureTime> Best() const;

 private:
  std::array<std::optional<TimeReading>, kCaptureTagCount> found_;
};

// Caps on structures a file can make arbitrarily long.
inline constexpr int kMaxIfdEntries = 4096;
inline constexpr int kMaxSegments = 1024;  // JPEG markers
inline constexpr int kMaxChunks = 65536;   // PNG and RIFF chunks
// ISO-BMFF boxes, over all levels; the readers follow fixed paths, so nesting is bounded too.
inline constexpr int kMaxBoxes = 4096;
inline constexpr int kMaxItems = 65536;  // HEIF items, keys
inline constexpr int kMaxExtents = 64;

// A TIFF structure (its header at `base`, `length` bytes long): IFD0 and the Exif IFD it points to.
void ReadTiffTimes(BoundedReader& reader, std::uint64_t base, std::uint64_t length,
                   CaptureFindings& findings);
// An XMP packet's text.
void ReadXmpTimes(std::string_view packet, CaptureFindings& findings);
void ReadJpegTimes(BoundedReader& reader, CaptureFindings& findings);
void ReadPngTimes(BoundedReader& reader, CaptureFindings& findings);
void ReadWebpTimes(BoundedReader& reader, CaptureFindings& findings);
// HEIF items, CR3's Canon boxes, the movie header and keys of MP4 and QuickTime.
void ReadBmffTimes(BoundedReader& reader, CaptureFindings& findings);
// The contents of a moov box, [begin, end).
void ReadMovieTimes(BoundedReader& reader, std::uint64_t begin, std::uint64_t end,
                    CaptureFindings& findings);

// "2023:01:01 12:00:00" as EXIF writes it, trailing blanks and NULs aside.
std::optional<TimeReading> ParseExifDateTime(std::string_view text);

}  // namespace tempalor
