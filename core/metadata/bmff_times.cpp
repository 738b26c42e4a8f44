// ISO-BMFF's times: the Exif and XMP items of HEIF (HEIC, AVIF), Canon's CR3 boxes, and the
// movie header and creation-date key of MP4 and QuickTime.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "capture_findings.h"

namespace tempalor {
namespace {

// Packs four characters big-endian, the order in which Get32 reads a box type, so the two compare
// as plain numbers: "meta" becomes 0x6D657461. The array of five is four letters and the closing
// NUL, so a literal of another length does not compile.
constexpr std::uint32_t FourCc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

constexpr std::uint8_t kCanonUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                         0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
constexpr std::string_view kCreationDateKey = "com.apple.quicktime.creationdate";
// 1904-01-01 to 1970-01-01.
constexpr std::int64_t kMovieEpoch = (66 * 365 + 17) * std::int64_t{86400};

// Offsets count from the start of whatever the reader covers, the file or a block in memory. The
// uuid stays zero unless the type is "uuid".
struct Box {
  std::uint32_t type = 0;
  std::uint64_t data = 0;  // past the header
  std::uint64_t end = 0;
  std::array<std::uint8_t, 16> uuid{};
};

// Boxes read from one reader, counted over the whole file.
class BoxWalk {
 public:
  // The counter belongs to the caller and must outlive the walk. Nested calls of ForEachChild on
  // one walk add to the same counter, so kMaxBoxes bounds the sum over all levels, not each level.
  explicit BoxWalk(BoundedReader& reader, int* boxes) : reader_(reader), boxes_(boxes) {}
  BoundedReader& reader() { return reader_; }

  // Calls visit(box) for each box of [begin, end) while it returns true. A box that claims more
  // than is left ends the walk: the data it says it holds is not there.
  template <typename Visit>
  void ForEachChild(std::uint64_t begin, std::uint64_t end, Visit visit) {
    std::uint64_t pos = begin;
    // Testing end >= 8 first keeps end - 8 from wrapping to a huge number when the range is
    // shorter than a box header.
    while (end >= 8 && pos <= end - 8 && *boxes_ < kMaxBoxes) {
      ++*boxes_;
      Box box;
      if (!ReadBox(pos, end, box) || !visit(box)) return;
      pos = box.end;
    }
  }

 private:
  // On success box.data <= box.end <= end holds, and box.end lies at least 8 bytes past pos. The
  // callers subtract these offsets without checking again, and the walk relies on the advance to
  // finish.
  bool ReadBox(std::uint64_t pos, std::uint64_t end, Box& box) {
    std::uint8_t h[16];
    if (!reader_.Read(pos, std::span(h, 8))) return false;
    std::uint64_t size = Get32(h, true);
    box.type = Get32(h + 4, true);
    std::uint64_t header = 8;
    // A size of 1 says that the real size follows the type as 64 bits, which makes the header 16
    // bytes long.
    if (size == 1) {
      if (end - pos < 16 || !reader_.Read(pos + 8, std::span(h + 8, 8))) return false;
      size = Get64(h + 8, true);
      header = 16;
    } else if (size == 0) {
      size = end - pos;  // to the end of what holds it
    }
    // The 16 bytes of a uuid box's extended type count as header, so data starts at pos + 24, or
    // at pos + 32 with a 64-bit size.
    if (box.type == FourCc("uuid")) {
      if (end - pos < header + 16 || !reader_.Read(pos + header, box.uuid)) return false;
      header += 16;
    }
    // A size below the header's, such as 5, would put the end before the data. The other test
    // compares with what is left rather than adding to pos, which a 64-bit size could overflow.
    if (size < header || size > end - pos) return false;
    box.data = pos + header;
    box.end = pos + size;
    return true;
  }

  BoundedReader& reader_;
  int* boxes_;
};

// Big-endian fields from a block in memory; reading past its end turns ok off and gives 0.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  // A width of 0 gives 0 and moves nothing, which FindPlace relies on for fields the file leaves
  // out. A failure moves to the end and ok stays off, so a caller can take several fields and
  // check once. The bytes 01 02 taken with width 2 give 258.
  std::uint64_t Take(unsigned width) {
    if (width > 8 || bytes_.size() - pos_ < width) {
      ok_ = false;
      pos_ = bytes_.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = v << 8 | bytes_[pos_ + i];
    pos_ += width;
    return v;
  }
  void Skip(std::uint64_t n) {
    if (bytes_.size() - pos_ < n) {
      ok_ = false;
      pos_ = bytes_.size();
      return;
    }
    pos_ += static_cast<std::size_t>(n);
  }
  // The view points into the block and lasts no longer than it does. The position moves past the
  // NUL; a string without one fails instead of running to the end.
  std::string_view TakeString() {
    const auto rest = bytes_.subspan(pos_);
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
    if (nul == nullptr) {
      ok_ = false;
      pos_ = bytes_.size();
      return {};
    }
    const std::size_t n = static_cast<std::size_t>(nul - rest.data());
    pos_ += n + 1;
    return {reinterpret_cast<const char*>(rest.data()), n};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The offset counts from the file's start or from idat's data; LoadItem decides which by the
// item's construction.
struct Extent {
  std::uint64_t offset;
  std::uint64_t length;
};

struct ItemPlace {
  int construction = 0;  // 0: in the file, 1: in idat
  std::vector<Extent> extents;
};

struct HeifItems {
  std::optional<std::uint32_t> exif;
  std::optional<std::uint32_t> xmp;
};

// Finds the ids of the first Exif item and the first XMP item, which FindPlace then looks up in
// iloc. An entry that is cut short is passed over and the rest are still read.
HeifItems FindItems(std::span<const std::uint8_t> iinf) {
  HeifItems items;
  Cursor c(iinf);
  const unsigned version = static_cast<unsigned>(c.Take(1));
  c.Take(3);
  c.Take(version == 0 ? 2 : 4);  // the entry count; the boxes themselves say how many
  if (!c.ok()) return items;
  MemoryContentSource source(iinf);
  ReadLimits limits;
  // With a head as large as the block, the first read fetches all of it and later ones are copied
  // from there, without using up the number of reads allowed.
  limits.head = iinf.size();
  BoundedReader reader(source, limits);
  int boxes = 0;
  BoxWalk walk(reader, &boxes);
  int entries = 0;
  // The entries follow four bytes of version and flags and a count of two or four bytes, so they
  // start at 6 or 8. The walk's offsets are indexes into iinf itself.
  walk.ForEachChild(version == 0 ? 6 : 8, iinf.size(), [&](const Box& box) {
    if (++entries > kMaxItems) return false;
    if (box.type != FourCc("infe")) return true;
    const auto payload = iinf.subspan(box.data, box.end - box.data);
    Cursor e(payload);
    const unsigned v = static_cast<unsigned>(e.Take(1));
    e.Take(3);
    if (v < 2) return true;  // no item types before version 2
    const auto id = static_cast<std::uint32_t>(e.Take(v == 2 ? 2 : 4));
    e.Take(2);  // protection index
    const auto type = static_cast<std::uint32_t>(e.Take(4));
    if (!e.ok()) return true;
    if (type == FourCc("Exif") && !items.exif) items.exif = id;
    if (type == FourCc("mime") && !items.xmp) {
      e.TakeString();  // the item's name
      // The content type is the string after the name. The check of ok comes after both strings
      // have been taken.
      if (e.TakeString() == "application/rdf+xml" && e.ok()) items.xmp = id;
    }
    return !(items.exif && items.xmp);
  });
  return items;
}

// Walks the entries in order, as their lengths vary and the wanted one can't be reached directly.
// None is returned when the id is not listed, the layout is not one known here, or the table ends
// too early.
std::optional<ItemPlace> FindPlace(std::span<const std::uint8_t> iloc, std::uint32_t wanted) {
  Cursor c(iloc);
  const unsigned version = static_cast<unsigned>(c.Take(1));
  c.Take(3);
  const unsigned sizes = static_cast<unsigned>(c.Take(1));
  const unsigned more = static_cast<unsigned>(c.Take(1));
  // Each size is half a byte: 0x44 means offsets and lengths of 4 bytes each. The index size
  // exists from version 1 on; in version 0 those bits are ignored.
  const unsigned offset_size = sizes >> 4, length_size = sizes & 15, base_size = more >> 4;
  const unsigned index_size = version >= 1 ? more & 15 : 0;
  for (const unsigned s : {offset_size, length_size, base_size, index_size}) {
    if (s != 0 && s != 4 && s != 8) return std::nullopt;
  }
  if (version > 2) return std::nullopt;
  const std::uint64_t count = c.Take(version < 2 ? 2 : 4);
  for (std::uint64_t i = 0; i < count && i < kMaxItems && c.ok(); ++i) {
    const auto id = static_cast<std::uint32_t>(c.Take(version < 2 ? 2 : 4));
    ItemPlace place;
    if (version >= 1) place.construction = static_cast<int>(c.Take(2) & 15);
    c.Take(2);  // data reference index
    const std::uint64_t base = c.Take(base_size);
    // The count has 16 bits and the three sizes add up to at most 24, so the product skipped below
    // stays within 65535 * 24 = 1572840 and can't overflow.
    const std::uint64_t extents = c.Take(2);
    if (id != wanted) {
      // Passed over whole: with sizes of 0 an extent takes no bytes, so counting them one by
      // one would let a small list cost billions of steps.
      c.Skip(extents * (index_size + offset_size + length_size));
      continue;
    }
    if (extents == 0 || extents > kMaxExtents) return std::nullopt;
    for (std::uint64_t k = 0; k < extents; ++k) {
      c.Take(index_size);
      const std::uint64_t offset = c.Take(offset_size);
      const std::uint64_t length = c.Take(length_size);
      // Checked before the addition, as a sum that wrapped would point at an unrelated place near
      // the start.
      if (offset > UINT64_MAX - base) return std::nullopt;
      place.extents.push_back({base + offset, length});
    }
    // Fields past the end of the table were read as 0, so the extents count only if the cursor is
    // still ok.
    return c.ok() ? std::optional(place) : std::nullopt;
  }
  return std::nullopt;
}

// An item's bytes, its extents put together; none when any lies outside the file or the item
// is longer than a block.
bool LoadItem(BoundedReader& reader, const ItemPlace& place, std::optional<Box> idat,
              std::vector<std::uint8_t>& out) {
  // Extents are placed from origin and must end by limit: the whole file for construction 0, the
  // data of idat for 1. Other constructions are refused.
  std::uint64_t origin = 0;
  std::uint64_t limit = reader.Size();
  if (place.construction == 1) {
    if (!idat) return false;
    origin = idat->data;
    limit = idat->end;
  } else if (place.construction != 0) {
    return false;
  }
  // The lengths are added up before anything is read, so an item that is too long costs no reads.
  // As total never exceeds the block limit, the subtraction can't wrap.
  std::uint64_t total = 0;
  for (const Extent& e : place.extents) {
    // A length of 0 runs to the end, which an item in the middle of a file never does.
    if (e.length == 0 || e.length > reader.Limits().block - total) return false;
    total += e.length;
  }
  // A failure further down can leave some of the parts in out, so its contents count only when
  // true is returned.
  out.clear();
  std::vector<std::uint8_t> part;
  for (const Extent& e : place.extents) {
    if (e.offset > limit - origin || e.length > limit - origin - e.offset) return false;
    if (!reader.ReadBlock(origin + e.offset, e.length, part)) return false;
    out.insert(out.end(), part.begin(), part.end());
  }
  return true;
}

// Collects the first iinf, iloc and idat before using them, so their order in the file doesn't
// matter. iinf gives an item's id, iloc its place, and idat is needed only for items stored inside
// it.
void ReadHeifMeta(BoxWalk& walk, std::uint64_t begin, std::uint64_t end,
                  CaptureFindings& findings) {
  std::optional<Box> iinf, iloc, idat;
  walk.ForEachChild(begin, end, [&](const Box& box) {
    if (box.type == FourCc("iinf") && !iinf) iinf = box;
    if (box.type == FourCc("iloc") && !iloc) iloc = box;
    if (box.type == FourCc("idat") && !idat) idat = box;
    return true;
  });
  if (!iinf || !iloc) return;
  BoundedReader& reader = walk.reader();
  std::vector<std::uint8_t> iinf_bytes, iloc_bytes;
  if (!reader.ReadBlock(iinf->data, iinf->end - iinf->data, iinf_bytes) ||
      !reader.ReadBlock(iloc->data, iloc->end - iloc->data, iloc_bytes)) {
    return;
  }
  const HeifItems items = FindItems(iinf_bytes);
  std::vector<std::uint8_t> item;
  if (items.exif) {
    const auto place = FindPlace(iloc_bytes, *items.exif);
    if (place && LoadItem(reader, *place, idat, item) && item.size() >= 4) {
      // The item starts with the distance from its first four bytes to the TIFF header.
      const std::uint32_t skip = Get32(item.data(), true);
      // The distance counts from after its own four bytes: with 6, the TIFF header is at byte 10.
      // The size was checked to be at least 4, so the subtraction can't wrap.
      if (skip <= item.size() - 4) {
        // TIFF offsets count from the TIFF header, so the item gets a reader that starts there.
        // Its limits are its own and leave the file reader's allowance untouched.
        MemoryContentSource source(std::span<const std::uint8_t>(item).subspan(4 + skip));
        ReadLimits limits;
        limits.head = item.size();
        BoundedReader exif(source, limits);
        ReadTiffTimes(exif, 0, exif.Size(), findings);
      }
    }
  }
  // No XMP tag is preferred to DateTimeOriginal, so once that is found the second item isn't
  // loaded.
  if (items.xmp && !findings.Settled()) {
    const auto place = FindPlace(iloc_bytes, *items.xmp);
    if (place && LoadItem(reader, *place, idat, item)) {
      ReadXmpTimes({reinterpret_cast<const char*>(item.data()), item.size()}, findings);
    }
  }
}

// A metadata box of keys and values (the "mdta" handler), as QuickTime and MP4 keep their
// creation date.
void ReadKeyedMeta(BoxWalk& walk, const Box& meta, CaptureFindings& findings) {
  BoundedReader& reader = walk.reader();
  // QuickTime's meta box has no version and flags before its children, ISO's has.
  std::uint64_t begin = meta.data;
  std::uint8_t peek[8];
  // If "hdlr" stands where a first child's type would be, the children start at once; otherwise
  // four bytes of version and flags come first.
  if (meta.end - meta.data >= 8 && reader.Read(meta.data, peek) &&
      std::memcmp(peek + 4, "hdlr", 4) != 0) {
    begin += 4;
  }
  std::optional<Box> keys, ilst;
  bool keyed = false;
  walk.ForEachChild(begin, meta.end, [&](const Box& box) {
    if (box.type == FourCc("hdlr")) {
      // The handler type comes after four bytes of version and flags and four more, so it is at 8.
      std::uint8_t h[12];
      keyed = box.end - box.data >= 12 && reader.Read(box.data, h) &&
              std::memcmp(h + 8, "mdta", 4) == 0;
    }
    if (box.type == FourCc("keys") && !keys) keys = box;
    if (box.type == FourCc("ilst") && !ilst) ilst = box;
    return true;
  });
  if (!keyed || !keys || !ilst) return;
  std::vector<std::uint8_t> key_bytes;
  if (!reader.ReadBlock(keys->data, keys->end - keys->data, key_bytes)) return;
  Cursor c(key_bytes);
  c.Take(4);
  const std::uint64_t count = c.Take(4);
  std::uint32_t wanted = 0;
  std::size_t pos = 8;
  // Keys count from 1, because an item in ilst carries its key's number as its box type: the value
  // of the third key is in a box of type 3. That leaves 0 free to mean that the key wasn't found.
  for (std::uint32_t index = 1; index <= count && index <= kMaxItems && c.ok(); ++index) {
    const std::uint64_t size = c.Take(4);
    // An entry's size includes its own 8 bytes of size and namespace. A smaller one would make
    // size - 8 wrap.
    if (!c.ok() || size < 8 || size > key_bytes.size() - pos) return;
    const std::string_view key(reinterpret_cast<const char*>(key_bytes.data()) + pos + 8,
                               static_cast<std::size_t>(size - 8));
    if (key == kCreationDateKey && std::memcmp(key_bytes.data() + pos + 4, "mdta", 4) == 0) {
      wanted = index;
      break;
    }
    pos += static_cast<std::size_t>(size);
    c = Cursor(std::span(key_bytes).subspan(pos));
  }
  if (wanted == 0) return;
  walk.ForEachChild(ilst->data, ilst->end, [&](const Box& item) {
    if (item.type != wanted) return true;
    walk.ForEachChild(item.data, item.end, [&](const Box& data) {
      if (data.type != FourCc("data")) return true;
      // Eight bytes of type and locale, then up to 64 of text; a longer value is refused, not cut
      // off.
      std::uint8_t value[72];
      const std::uint64_t n = data.end - data.data;
      if (n < 8 || n > sizeof value || !reader.Read(data.data, std::span(value, n))) return false;
      if (Get32(value, true) != 1) return false;  // UTF-8
      const std::string_view text(reinterpret_cast<const char*>(value) + 8, n - 8);
      findings.Offer(CaptureTag::QuickTimeCreationDate, ParseIsoReading(text, false));
      return false;
    });
    return false;
  });
}

// Seconds since 1904 as a UTC reading: 2082844800 is 1970-01-01 00:00:00. Zero means that no time
// was set. The upper bound also keeps the cast to a signed number in range.
std::optional<TimeReading> MovieHeaderTime(std::uint64_t since_1904) {
  if (since_1904 == 0) return std::nullopt;
  const std::uint64_t latest = kMovieEpoch + 253402300799;  // 9999-12-31 23:59:59
  if (since_1904 > latest) return std::nullopt;
  const auto fields = BreakDownLocal(
      Timestamp::FromSeconds(static_cast<std::int64_t>(since_1904) - kMovieEpoch), UtcZone());
  if (!fields) return std::nullopt;
  TimeReading r;
  r.fields = *fields;
  r.offset = 0;
  return r;
}

void ReadMovie(BoxWalk& walk, std::uint64_t begin, std::uint64_t end, CaptureFindings& findings) {
  BoundedReader& reader = walk.reader();
  walk.ForEachChild(begin, end, [&](const Box& box) {
    if (box.type == FourCc("mvhd")) {
      std::uint8_t h[12];
      // Twelve bytes cover both layouts: the creation time starts at 4 and takes 8 bytes in
      // version 1, otherwise 4.
      if (box.end - box.data >= 12 && reader.Read(box.data, h)) {
        findings.Offer(CaptureTag::QuickTimeCreateDate,
                       MovieHeaderTime(h[0] == 1 ? Get64(h + 4, true) : Get32(h + 4, true)));
      }
    } else if (box.type == FourCc("uuid") && std::memcmp(box.uuid.data(), kCanonUuid, 16) == 0) {
      walk.ForEachChild(box.data, box.end, [&](const Box& cmt) {
        if (cmt.type == FourCc("CMT1") || cmt.type == FourCc("CMT2")) {
          // Each of these boxes holds a TIFF structure of its own, whose offsets count from the
          // start of the box's data.
          ReadTiffTimes(reader, cmt.data, cmt.end - cmt.data, findings);
        }
        return true;
      });
    } else if (box.type == FourCc("meta")) {
      ReadKeyedMeta(walk, box, findings);
    } else if (box.type == FourCc("udta")) {
      walk.ForEachChild(box.data, box.end, [&](const Box& child) {
        if (child.type == FourCc("meta")) ReadKeyedMeta(walk, child, findings);
        return true;
      });
    }
    return !findings.Settled();
  });
}

}  // namespace

// Starts a box count of its own and cuts the range at the reader's size, so the end passed in may
// lie beyond it.
void ReadMovieTimes(BoundedReader& reader, std::uint64_t begin, std::uint64_t end,
                    CaptureFindings& findings) {
  int boxes = 0;
  BoxWalk walk(reader, &boxes);
  ReadMovie(walk, begin, std::min(end, reader.Size()), findings);
}

void ReadBmffTimes(BoundedReader& reader, CaptureFindings& findings) {
  int boxes = 0;
  BoxWalk walk(reader, &boxes);
  walk.ForEachChild(0, reader.Size(), [&](const Box& box) {
    if (box.type == FourCc("meta")) {
      // Passes over the version and flags. A box too short to hold them gives an empty range, not
      // one whose start lies past its end.
      ReadHeifMeta(walk, box.data + 4 <= box.end ? box.data + 4 : box.end, box.end, findings);
    } else if (box.type == FourCc("moov")) {
      ReadMovie(walk, box.data, box.end, findings);
      return false;  // what follows a movie's header box is its media
    }
    return !findings.Settled();
  });
}

}  // namespace tempalor
