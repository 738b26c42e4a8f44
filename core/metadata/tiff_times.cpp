// EXIF's times: IFD0 and the Exif IFD of a TIFF structure, which is the whole file for TIFF and
// the raw formats built on it, and a block inside JPEG, PNG, WebP, HEIF and CR3.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "capture_findings.h"
#include "core/digits.h"

namespace tempalor {
namespace {

enum Field {
  kOriginal,
  kDigitized,
  kOffsetOriginal,
  kOffsetDigitized,
  kSubSecOriginal,
  kSubSecDigitized,
  kFieldCount
};

constexpr std::uint16_t kFieldTags[kFieldCount] = {0x9003, 0x9004, 0x9011, 0x9012, 0x9291, 0x9292};
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::size_t kMaxText = 64;  // far more than any of the texts read here

struct IfdTexts {
  std::array<std::optional<std::string>, kFieldCount> texts;
  std::optional<std::uint32_t> exif_ifd;
};

class Tiff {
 public:
  Tiff(BoundedReader& reader, std::uint64_t base, std::uint64_t length)
      : reader_(reader), base_(base), length_(length) {}

  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > length_ || out.size() > length_ - offset) return false;
    return reader_.Read(base_ + offset, out);
  }

  // The byte order and the offset of IFD0; none for a header of no TIFF kind read here.
  std::optional<std::uint32_t> ReadHeader() {
    std::uint8_t h[8];
    if (!Read(0, h)) return std::nullopt;
    if (h[0] == 'I' && h[1] == 'I') {
      big_ = false;
    } else if (h[0] == 'M' && h[1] == 'M') {
      big_ = true;
    } else {
      return std::nullopt;
    }
    // TIFF and the raw formats on it; ORF's "RO" and "RS", RW2's 0x55.
    const std::uint16_t magic = Get16(h + 2, big_);
    if (magic != 42 && magic != 0x4F52 && magic != 0x5352 && magic != 0x55) return std::nullopt;
    return Get32(h + 4, big_);
  }

  std::optional<IfdTexts> ReadIfd(std::uint32_t offset) {
    std::uint8_t count_bytes[2];
    if (!Read(offset, count_bytes)) return std::nullopt;
    std::uint64_t count = Get16(count_bytes, big_);
    // A directory cut short keeps the entries that are there.
    count = std::min<std::uint64_t>(
        {count, std::uint64_t{kMaxIfdEntries}, (length_ - offset - 2) / 12});
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(count * 12));
    if (!Read(std::uint64_t{offset} + 2, entries)) return std::nullopt;
    IfdTexts out;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* e = entries.data() + i * 12;
      const std::uint16_t tag = Get16(e, big_);
      const std::uint16_t type = Get16(e + 2, big_);
      const std::uint32_t n = Get32(e + 4, big_);
      if (tag == kExifIfdTag) {
        if ((type == 4 || type == 13) && n >= 1 && !out.exif_ifd) out.exif_ifd = Get32(e + 8, big_);
        continue;
      }
      for (int f = 0; f < kFieldCount; ++f) {
        if (tag != kFieldTags[f] || out.texts[f]) continue;
        if (type != 2 && type != 7) break;  // ASCII, or UNDEFINED as some writers use
        out.texts[f] = ReadText(e + 8, n);
        break;
      }
    }
    return out;
  }

 private:
  // Up to the first NUL; a value of four bytes or fewer sits in the entry itself.
  std::string ReadText(const std::uint8_t* value, std::uint32_t count) {
    std::uint8_t bytes[kMaxText];
    const std::size_t n = std::min<std::size_t>(count, kMaxText);
    if (count <= 4) {
      std::copy(value, value + n, bytes);
    } else if (!Read(Get32(value, big_), std::span(bytes, n))) {
      return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes), n);
    return text.substr(0, text.find('\0'));
  }

  BoundedReader& reader_;
  std::uint64_t base_;
  std::uint64_t length_;
  bool big_ = false;
};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// A date with its offset and its fraction of a second. An offset that is there and cannot be
// read makes the date no time; a fraction that cannot be read is left out.
std::optional<TimeReading> ComposeExifTime(const IfdTexts& ifd, Field date, Field offset,
                                           Field subsec) {
  if (!ifd.texts[date]) return std::nullopt;
  auto reading = ParseExifDateTime(*ifd.texts[date]);
  if (!reading) return std::nullopt;
  if (ifd.texts[offset]) {
    const std::string_view text = TrimBlanks(*ifd.texts[offset]);
    if (text.find_first_not_of(" :") != std::string_view::npos) {
      reading->offset = ParseUtcOffset(text);
      if (!reading->offset) return std::nullopt;
    }
  }
  if (ifd.texts[subsec]) {
    const std::string_view digits = TrimBlanks(*ifd.texts[subsec]);
    std::size_t pos = 0;
    std::int32_t ns = 0;
    if (TakeFraction(digits, pos, ns) && pos == digits.size()) reading->nanoseconds = ns;
  }
  return reading;
}

}  // namespace

std::optional<TimeReading> ParseExifDateTime(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() != 19) return std::nullopt;
  static constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t pos, std::size_t width) {
    int v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  TimeReading r;
  r.fields = {number(0, 4),  number(5, 2),  number(8, 2),
              number(11, 2), number(14, 2), number(17, 2)};
  return IsValidReading(r) ? std::optional(r) : std::nullopt;
}

void ReadTiffTimes(BoundedReader& reader, std::uint64_t base, std::uint64_t length,
                   CaptureFindings& findings) {
  Tiff tiff(reader, base, length);
  const auto ifd0_offset = tiff.ReadHeader();
  if (!ifd0_offset) return;
  const auto ifd0 = tiff.ReadIfd(*ifd0_offset);
  if (!ifd0) return;
  // The Exif IFD is where the times belong; IFD0 holds them where the Exif IFD is its own
  // structure (CR3) or a writer put them there. A pointer back to IFD0 is not followed.
  std::optional<IfdTexts> exif;
  if (ifd0->exif_ifd && *ifd0->exif_ifd != *ifd0_offset) exif = tiff.ReadIfd(*ifd0->exif_ifd);
  const IfdTexts* order[] = {exif ? &*exif : nullptr, &*ifd0};
  for (const IfdTexts* ifd : order) {
    if (ifd == nullptr) continue;
    findings.Offer(CaptureTag::ExifDateTimeOriginal,
                   ComposeExifTime(*ifd, kOriginal, kOffsetOriginal, kSubSecOriginal));
    findings.Offer(CaptureTag::ExifCreateDate,
                   ComposeExifTime(*ifd, kDigitized, kOffsetDigitized, kSubSecDigitized));
  }
}

}  // namespace tempalor
