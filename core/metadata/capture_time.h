// The moment of capture a photo or video stores: read by our own small readers for exactly the
// tags it may come from, in bounded time and memory whatever the file holds.
#pragma once

#include <optional>
#include <string_view>

#include "content_source.h"
#include "core/time_reading.h"

namespace tempalor {

// In the order in which they are preferred.
enum class CaptureTag {
  ExifDateTimeOriginal,
  ExifCreateDate,         // DateTimeDigitized
  XmpDateCreated,         // photoshop:DateCreated
  XmpCreateDate,          // xmp:CreateDate
  XmpDateTimeOriginal,    // exif:DateTimeOriginal
  QuickTimeCreationDate,  // the com.apple.quicktime.creationdate key
  QuickTimeCreateDate,    // the movie header's, in UTC
};
inline constexpr int kCaptureTagCount = 7;

struct CaptureTime {
  CaptureTag tag;
  TimeReading reading;  // valid, never date only
};

// "EXIF", "XMP" or "QuickTime", as a preview names where a time came from.
std::string_view CaptureSourceLabel(CaptureTag tag);
// The tag's own name, such as "DateTimeOriginal".
std::string_view CaptureTagName(CaptureTag tag);

// The preferred time the file holds, whichever of JPEG, TIFF and the raw formats built on it,
// ISO-BMFF (HEIC, HEIF, AVIF, CR3, MP4, MOV, M4V, 3GP), PNG or WebP it is; none when it is none
// of them, holds none of the tags, or only values that are empty, zero or out of bounds.
std::optional<CaptureTime> ReadCaptureTime(ContentSource& source, const ReadLimits& limits = {});

}  // namespace tempalor
