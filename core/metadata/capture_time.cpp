/*
 * Tells the container format from a file's first bytes, has the matching reader collect times, and
 * returns the most preferred one. The readers share one CaptureFindings, which keeps one slot per
 * tag, so the order in which they meet the tags doesn't affect which tag wins. A format that isn't
 * recognised leaves the slots empty and gives no time.
 */
#include "capture_time.h"

#include <cstring>

#include "capture_findings.h"

namespace tempalor {

void CaptureFindings::Offer(CaptureTag tag, const std::optional<TimeReading>& reading) {
  auto& slot = found_[static_cast<int>(tag)];
  // A reading that is refused leaves the slot free, so a later valid one of the same tag can still
  // fill it.
  if (!slot && reading && !reading->date_only && IsValidReading(*reading)) slot = reading;
}

std::optional<CaptureTime> CaptureFindings::Best() const {
  // The slots are in the enum's order of preference: with ExifCreateDate (1) and XmpCreateDate (3)
  // both filled, the first is returned. Reordering the enum changes the result.
  for (int i = 0; i < kCaptureTagCount; ++i) {
    if (found_[i]) return CaptureTime{static_cast<CaptureTag>(i), *found_[i]};
  }
  return std::nullopt;
}

std::string_view CaptureSourceLabel(CaptureTag tag) {
  switch (tag) {
    case CaptureTag::ExifDateTimeOriginal:
    case CaptureTag::ExifCreateDate:
      return "EXIF";
    case CaptureTag::XmpDateCreated:
    case CaptureTag::XmpCreateDate:
    case CaptureTag::XmpDateTimeOriginal:
      return "XMP";
    case CaptureTag::QuickTimeCreationDate:
    case CaptureTag::QuickTimeCreateDate:
      break;
  }
  return "QuickTime";
}

std::string_view CaptureTagName(CaptureTag tag) {
  switch (tag) {
    case CaptureTag::ExifDateTimeOriginal:
      return "DateTimeOriginal";
    case CaptureTag::ExifCreateDate:
      return "CreateDate";
    case CaptureTag::XmpDateCreated:
      return "photoshop:DateCreated";
    case CaptureTag::XmpCreateDate:
      return "xmp:CreateDate";
    case CaptureTag::XmpDateTimeOriginal:
      return "exif:DateTimeOriginal";
    case CaptureTag::QuickTimeCreationDate:
      return "com.apple.quicktime.creationdate";
    case CaptureTag::QuickTimeCreateDate:
      break;
  }
  return "mvhd";
}

std::optional<CaptureTime> ReadCaptureTime(ContentSource& source, const ReadLimits& limits) {
  BoundedReader reader(source, limits);
  // Zeroed, so that in a file shorter than 12 bytes the missing ones match no signature.
  std::uint8_t magic[12] = {};
  if (!reader.Read(0, std::span(magic, std::min<std::uint64_t>(12, reader.Size())))) {
    return std::nullopt;
  }
  auto is = [&](std::size_t at, std::string_view bytes) {
    return std::memcmp(magic + at, bytes.data(), bytes.size()) == 0;
  };
  CaptureFindings findings;
  if (is(0, "\xFF\xD8\xFF")) {
    ReadJpegTimes(reader, findings);
  } else if (is(0, "II") || is(0, "MM")) {
    ReadTiffTimes(reader, 0, reader.Size(), findings);
  } else if (is(0, "\x89PNG\r\n\x1A\n")) {
    ReadPngTimes(reader, findings);
  } else if (is(0, "RIFF") && is(8, "WEBP")) {
    ReadWebpTimes(reader, findings);
  } else if (is(4, "ftyp") || is(4, "moov") || is(4, "mdat") || is(4, "wide") || is(4, "free") ||
             is(4, "skip") || is(4, "pnot")) {
    // Older QuickTime files begin with their movie or its data, not with a file type.
    ReadBmffTimes(reader, findings);
  }
  return findings.Best();
}

}  // namespace tempalor
