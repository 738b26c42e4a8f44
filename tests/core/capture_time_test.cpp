// The capture-time readers over files built byte by byte: which tag wins, what counts as no
// time, and that broken or hostile structures end in bounded reads with no time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "core/metadata/capture_findings.h"
#include "core/metadata/capture_time.h"
#include "support/metadata_bytes.h"

namespace tempalor {
namespace {

using testing::Ascii;
using testing::Be;
using testing::Box;
using testing::BuildTiff;
using testing::Bytes;
using testing::FullBox;
using testing::IfdEntry;
using testing::Le;
using testing::TiffLayout;

// What a test expects of CaptureTime. An empty offset says that the reading names no zone, which
// differs from 0, a reading in UTC.
struct Found {
  CaptureTag tag;
  LocalTime fields;
  std::optional<std::int32_t> offset;
  std::int32_t nanoseconds = 0;
};

std::optional<CaptureTime> Read(const Bytes& bytes) {
  MemoryContentSource source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return ReadCaptureTime(source);
}

// An empty expected asks for no time at all. The message may look into got, as gtest builds it
// only when the check has failed and got holds a value. A failed ASSERT leaves this helper alone,
// so the caller goes on with its next case.
void ExpectFound(const Bytes& bytes, const std::optional<Found>& expected, const char* what) {
  const auto got = Read(bytes);
  if (!expected) {
    EXPECT_FALSE(got) << what << ": found " << CaptureTagName(got->tag);
    return;
  }
  ASSERT_TRUE(got) << what;
  EXPECT_EQ(got->tag, expected->tag) << what << ": " << CaptureTagName(got->tag);
  EXPECT_EQ(got->reading.fields, expected->fields) << what;
  EXPECT_EQ(got->reading.offset, expected->offset) << what;
  EXPECT_EQ(got->reading.nanoseconds, expected->nanoseconds) << what;
}

// Two times that differ in every field, so the result tells which tag it came from. kT2 is also
// the last second of a leap day.
constexpr LocalTime kT1{2019, 7, 14, 16, 5, 33};
constexpr LocalTime kT2{2020, 2, 29, 23, 59, 59};

// 0xE1 is the APP1 segment, and Exif with two NULs marks it as EXIF. The length 6 is given because
// the NULs would otherwise end the text. more goes in behind it as further segments.
Bytes ExifJpeg(std::vector<IfdEntry> exif, const Bytes& more = {}) {
  TiffLayout layout;
  layout.exif = std::move(exif);
  return testing::Jpeg(testing::JpegSegment(0xE1, Bytes("Exif\0\0", 6) + BuildTiff(layout)) + more);
}

// XMP sits in an APP1 segment too and is told from EXIF by the name in front, 28 characters and a
// NUL. This gives the segment alone, for the caller to put in a JPEG.
Bytes XmpJpeg(std::string_view properties) {
  return testing::JpegSegment(
      0xE1, Bytes("http://ns.adobe.com/xap/1.0/\0", 29) + testing::XmpPacket(properties));
}

TEST(CaptureTimeTest, ExifTimesWithTheirOffsetsAndFractions) {
  // 0x9011 and 0x9291 complete the original date 0x9003, and 0x9012 the digitized date 0x9004. So
  // the second date gets -05:30, -19800 seconds, and not the zero original's +02:00. A blank
  // offset counts as absent, while one out of range costs the date. A bad fraction costs only
  // itself.
  const struct {
    const char* what;
    std::vector<IfdEntry> exif;
    std::optional<Found> expected;
  } cases[] = {
      {"original, offset, fraction",
       {Ascii(0x9003, "2019:07:14 16:05:33"), Ascii(0x9011, "+02:00"), Ascii(0x9291, "012")},
       Found{CaptureTag::ExifDateTimeOriginal, kT1, 7200, 12'000'000}},
      {"original before digitized",
       {Ascii(0x9004, "2020:02:29 23:59:59"), Ascii(0x9003, "2019:07:14 16:05:33")},
       Found{CaptureTag::ExifDateTimeOriginal, kT1, std::nullopt}},
      {"a zero original gives way to the digitized time with its own offset",
       {Ascii(0x9003, "0000:00:00 00:00:00"), Ascii(0x9004, "2020:02:29 23:59:59"),
        Ascii(0x9011, "+02:00"), Ascii(0x9012, "-05:30")},
       Found{CaptureTag::ExifCreateDate, kT2, -19800}},
      {"a blank original and a blank offset",
       {Ascii(0x9003, "    :  :     :  :  "), Ascii(0x9004, "2020:02:29 23:59:59"),
        Ascii(0x9012, "   :  ")},
       Found{CaptureTag::ExifCreateDate, kT2, std::nullopt}},
      {"an offset that cannot be read makes its date no time",
       {Ascii(0x9003, "2019:07:14 16:05:33"), Ascii(0x9011, "+25:00")},
       std::nullopt},
      {"a fraction that cannot be read is left out",
       {Ascii(0x9003, "2019:07:14 16:05:33"), Ascii(0x9291, "12a")},
       Found{CaptureTag::ExifDateTimeOriginal, kT1, std::nullopt}},
      {"trailing blanks and NULs",
       {{0x9003, 2, 24, Bytes("2019:07:14 16:05:33  \0\0", 23) + '\0'}},
       Found{CaptureTag::ExifDateTimeOriginal, kT1, std::nullopt}},
      {"out of range: the 30th of February", {Ascii(0x9003, "2021:02:30 10:00:00")}, std::nullopt},
      {"out of range: 24 o'clock", {Ascii(0x9003, "2021:02:03 24:00:00")}, std::nullopt},
      {"out of range: a leap second", {Ascii(0x9003, "2021:02:03 23:59:60")}, std::nullopt},
      {"out of range: year 1600", {Ascii(0x9003, "1600:12:31 23:59:59")}, std::nullopt},
      {"not the EXIF form", {Ascii(0x9003, "2019-07-14T16:05:33")}, std::nullopt},
      {"a date as a number", {{0x9003, 4, 1, Le(1563120333, 4)}}, std::nullopt},
  };
  for (const auto& c : cases) ExpectFound(ExifJpeg(c.exif), c.expected, c.what);
}

TEST(CaptureTimeTest, TiffAndTheRawFormatsOnIt) {
  const std::vector<IfdEntry> exif = {Ascii(0x9003, "2019:07:14 16:05:33")};
  const Found found{CaptureTag::ExifDateTimeOriginal, kT1, std::nullopt};
  // magic is the number after the byte order mark, 42 in TIFF and CR2 and another in ORF and RW2.
  // RW2's 16 bytes are zeros here, so its magic alone has to be enough.
  const struct {
    const char* what;
    bool big;
    std::uint16_t magic;
    Bytes after_header;
  } kinds[] = {
      {"TIFF, Intel", false, 42, {}},
      {"TIFF, Motorola", true, 42, {}},
      {"CR2", false, 42, Bytes("CR\x02\0\0\0\0\0", 8)},
      {"ORF", false, 0x4F52, {}},
      {"ORF, Motorola", true, 0x4F52, {}},
      {"ORF, IIRS", false, 0x5352, {}},
      {"RW2", false, 0x55, Bytes(16, '\0')},
  };
  for (const auto& k : kinds) {
    TiffLayout layout{k.big, k.magic, k.after_header, {Ascii(0x010F, "Maker")}, exif};
    ExpectFound(BuildTiff(layout), found, k.what);
  }
  TiffLayout in_ifd0{false, 42, {}, exif, {}};
  ExpectFound(BuildTiff(in_ifd0), found, "the time in IFD0 itself");
  // The rest of the file is ordinary TIFF, so the magic alone has to turn the reader away.
  // BigTIFF, 43, has 8-byte offsets and another directory layout.
  TiffLayout other{false, 43, {}, {}, exif};
  ExpectFound(BuildTiff(other), std::nullopt, "BigTIFF or an unknown magic");
}

TEST(CaptureTimeTest, XmpPropertiesUnderTheirNamespaces) {
  const char* kPs = "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'";
  // The namespace decides and not the prefix, which is why ps is found and a photoshop bound to
  // something else is not. Z gives an offset of 0, not an empty one. A time without seconds is
  // taken with 0 seconds, while a date without a time gives way to the next property.
  const struct {
    const char* what;
    std::string properties;
    std::optional<Found> expected;
  } cases[] = {
      {"photoshop:DateCreated as an attribute",
       std::string("<rdf:Description ") + kPs +
           " photoshop:DateCreated='2019-07-14T16:05:33+01:00'/>",
       Found{CaptureTag::XmpDateCreated, kT1, 3600}},
      {"as an element, with a fraction",
       std::string("<rdf:Description ") + kPs +
           "><photoshop:DateCreated> 2019-07-14T16:05:33.25Z "
           "</photoshop:DateCreated></rdf:Description>",
       Found{CaptureTag::XmpDateCreated, kT1, 0, 250'000'000}},
      {"another prefix bound to the namespace",
       "<rdf:Description xmlns:ps='http://ns.adobe.com/photoshop/1.0/' "
       "ps:DateCreated='2019-07-14T16:05:33'/>",
       Found{CaptureTag::XmpDateCreated, kT1, std::nullopt}},
      {"the usual prefix bound elsewhere",
       "<rdf:Description xmlns:photoshop='urn:other' photoshop:DateCreated='2019-07-14T16:05:33'/>",
       std::nullopt},
      {"DateCreated before CreateDate before exif:DateTimeOriginal",
       "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
       "xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:DateTimeOriginal='2019-07-14T16:05:33' "
       "xmp:CreateDate='2020-02-29T23:59:59'/>",
       Found{CaptureTag::XmpCreateDate, kT2, std::nullopt}},
      {"a date alone is no moment",
       std::string("<rdf:Description ") + kPs +
           " photoshop:DateCreated='2019-07-14' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
           " exif:DateTimeOriginal='2019-07-14T16:05'/>",
       Found{CaptureTag::XmpDateTimeOriginal, {2019, 7, 14, 16, 5, 0}, std::nullopt}},
      {"a comment is not read",
       std::string("<!-- <rdf:Description ") + kPs +
           " photoshop:DateCreated='2019-07-14T16:05:33'/> -->",
       std::nullopt},
  };
  for (const auto& c : cases) {
    ExpectFound(testing::Jpeg(XmpJpeg(c.properties)), c.expected, c.what);
  }
  ExpectFound(ExifJpeg({Ascii(0x9004, "2020:02:29 23:59:59")},
                       XmpJpeg(std::string("<rdf:Description ") + kPs +
                               " photoshop:DateCreated='2019-07-14T16:05:33'/>")),
              Found{CaptureTag::ExifCreateDate, kT2, std::nullopt}, "EXIF before XMP");
}

TEST(CaptureTimeTest, PngAndWebpBlocks) {
  TiffLayout layout;
  layout.exif = {Ascii(0x9003, "2019:07:14 16:05:33")};
  const Bytes tiff = BuildTiff(layout);
  const Found exif{CaptureTag::ExifDateTimeOriginal, kT1, std::nullopt};
  const Bytes ihdr = testing::PngChunk("IHDR", Bytes(13, '\0'));
  const Bytes iend = testing::PngChunk("IEND", {});
  const Bytes packet = testing::XmpPacket(
      "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
      "xmp:CreateDate='2020-02-29T23:59:59'/>");
  const Found xmp{CaptureTag::XmpCreateDate, kT2, std::nullopt};
  using testing::kPngSignature;
  using testing::PngChunk;
  ExpectFound(kPngSignature + ihdr + PngChunk("eXIf", tiff) + iend, exif, "PNG eXIf");
  ExpectFound(kPngSignature + ihdr + PngChunk("eXIf", Bytes("Exif\0\0", 6) + tiff) + iend, exif,
              "PNG eXIf with the JPEG prefix");
  ExpectFound(kPngSignature + ihdr + iend + PngChunk("eXIf", tiff), std::nullopt,
              "PNG: nothing after IEND");
  // The 22 bytes are the keyword of 17 and its NUL, the compression flag, the method, and the NULs
  // of an empty language and an empty translated keyword.
  ExpectFound(kPngSignature + ihdr +
                  PngChunk("iTXt", Bytes("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet) + iend,
              xmp, "PNG iTXt XMP");
  // The flag is 1 but the packet is still plain text, so finding a time would show that the flag
  // was ignored.
  ExpectFound(kPngSignature + ihdr +
                  PngChunk("iTXt", Bytes("XML:com.adobe.xmp\0\x01\0\0\0", 22) + packet) + iend,
              std::nullopt, "PNG iTXt marked compressed");
  using testing::RiffChunk;
  ExpectFound(testing::Webp(RiffChunk("VP8X", Bytes(10, '\0')) + RiffChunk("EXIF", tiff)), exif,
              "WebP EXIF");
  // RIFF pads chunks to an even length without counting the pad in the size. After 11 bytes a
  // reader that forgot it would look for XMP one byte too early.
  ExpectFound(testing::Webp(RiffChunk("VP8 ", Bytes(11, '\0')) + RiffChunk("XMP ", packet)), xmp,
              "WebP XMP after an odd chunk");
  Bytes lying = testing::Webp(RiffChunk("EXIF", tiff));
  // 8 bytes counted from after the size field take in WEBP and the chunk's name. The chunk is
  // still there in the file, but lies outside what RIFF declares.
  lying.replace(4, 4, Le(8, 4));  // a RIFF size that ends before the chunk
  ExpectFound(lying, std::nullopt, "WebP chunk beyond the RIFF size");
}

// ISO-BMFF: an Exif item in HEIF, placed in the file or in idat.
Bytes Heif(const Bytes& exif_item, int construction, int extents = 1) {
  // Item 1 is the picture and item 7 the EXIF. The location box below lists item 7 alone, so the
  // reader has to match by number and not by position.
  const Bytes infe = FullBox("infe", 2, Be(1, 2) + Be(0, 2) + "hvc1" + Bytes(1, '\0')) +
                     FullBox("infe", 2, Be(7, 2) + Be(0, 2) + "Exif" + Bytes(1, '\0'));
  const Bytes iinf = FullBox("iinf", 0, Be(2, 2) + infe);
  const Bytes ftyp = Box("ftyp", Bytes("heic") + Be(0, 4) + "mif1heic");
  // Takes the offset as an argument because the data follows the meta box, whose size includes
  // this box. Offsets take 4 bytes whatever their value, so iloc_for(0) already has the final
  // size.
  auto iloc_for = [&](std::uint64_t offset) {
    Bytes item = Be(7, 2) + Be(construction, 2) + Be(0, 2) + Be(extents, 2);
    const std::uint64_t part = exif_item.size() / extents;
    for (int i = 0; i < extents; ++i) {
      // The last extent takes what the division leaves over: 100 bytes in three are 33, 33 and 34.
      const std::uint64_t length = i + 1 == extents ? exif_item.size() - part * i : part;
      item += Be(offset + part * i, 4) + Be(length, 4);
    }
    return FullBox("iloc", 1, Be(0x44, 1) + Be(0x00, 1) + Be(1, 2) + item);
  };
  const Bytes hdlr = FullBox("hdlr", 0, Be(0, 4) + "pict" + Bytes(13, '\0'));
  // Construction 1 counts offsets from the start of idat's content, so the item begins at 0
  // wherever the box lies in the file.
  if (construction == 1) {
    const Bytes meta = FullBox("meta", 0, hdlr + iinf + iloc_for(0) + Box("idat", exif_item));
    return ftyp + meta;
  }
  // 12 is meta's own header, 8 bytes of size and type and 4 of version and flags. The 8 added
  // below is mdat's header, so the offset names the item's first byte.
  const std::uint64_t meta_size = 12 + hdlr.size() + iinf.size() + iloc_for(0).size();
  const Bytes meta = FullBox("meta", 0, hdlr + iinf + iloc_for(ftyp.size() + meta_size + 8));
  return ftyp + meta + Box("mdat", exif_item);
}

Bytes Movie(const Bytes& children) {
  return Box("ftyp", Bytes("qt  ") + Be(0, 4) + "qt  ") + Box("moov", children);
}

Bytes Mvhd0(std::uint32_t since_1904) {
  return FullBox("mvhd", 0, Be(since_1904, 4) + Bytes(88, '\0'));
}

Bytes KeyedMeta(std::string_view value, bool full_box) {
  const Bytes hdlr = FullBox("hdlr", 0, Be(0, 4) + "mdta" + Bytes(13, '\0'));
  const std::string key = "com.apple.quicktime.creationdate";
  // Keys are numbered from 1, and each size counts its own 8 bytes of size and namespace: make
  // takes 12 and the date's key 40. In ilst the box type is that number, so the date is the value
  // in box 2.
  const Bytes keys = FullBox(
      "keys", 0, Be(2, 4) + Be(8 + 4, 4) + "mdta" + "make" + Be(8 + key.size(), 4) + "mdta" + key);
  const Bytes data = Box("data", Be(1, 4) + Be(0, 4) + Bytes(value));
  const Bytes ilst =
      Box("ilst", Box(Be(1, 4), Box("data", Be(1, 4) + Be(0, 4) + "Acme")) + Box(Be(2, 4), data));
  const Bytes body = hdlr + keys + ilst;
  // QuickTime's meta has its children right after the header, ISO's has 4 bytes of version and
  // flags before them, and the reader has to tell which it has.
  return full_box ? FullBox("meta", 0, body) : Box("meta", body);
}

TEST(CaptureTimeTest, IsoBmffItemsMoviesAndCanonBoxes) {
  TiffLayout layout{true, 42, {}, {}, {Ascii(0x9003, "2019:07:14 16:05:33")}};
  // An Exif item begins with the number of bytes between this field and the TIFF header, here 6
  // for Exif and its two NULs.
  const Bytes item = Be(6, 4) + Bytes("Exif\0\0", 6) + BuildTiff(layout);
  const Found exif{CaptureTag::ExifDateTimeOriginal, kT1, std::nullopt};
  ExpectFound(Heif(item, 0), exif, "HEIF, Exif item in mdat");
  ExpectFound(Heif(item, 1), exif, "HEIF, Exif item in idat");
  ExpectFound(Heif(item, 0, 3), exif, "HEIF, Exif item in three extents");
  Bytes skip_too_far = item;
  // Counted from behind the 4-byte field, an offset of the item's whole size points 4 bytes past
  // its end.
  skip_too_far.replace(0, 4, Be(item.size(), 4));
  ExpectFound(Heif(skip_too_far, 0), std::nullopt, "HEIF, TIFF header offset past the item");

  // 2019-07-14 16:05:33 UTC in seconds since 1904.
  const std::uint64_t t1_1904 = 1563120333 + 2082844800ull;
  const Found mvhd{CaptureTag::QuickTimeCreateDate, kT1, 0};
  ExpectFound(Movie(Mvhd0(static_cast<std::uint32_t>(t1_1904))), mvhd, "mvhd version 0");
  ExpectFound(Movie(FullBox("mvhd", 1, Be(t1_1904, 8) + Bytes(100, '\0'))), mvhd, "mvhd version 1");
  ExpectFound(Movie(FullBox("mvhd", 1, Be(0xFFFFFFFFFFFFull, 8) + Bytes(100, '\0'))), std::nullopt,
              "mvhd beyond year 9999");
  ExpectFound(Movie(Mvhd0(0)), std::nullopt, "mvhd of 0");
  const Found key{CaptureTag::QuickTimeCreationDate, kT2, 3600};
  // The header comes first in the file and still loses, as rank decides and not position. The
  // offset has no colon here and has one in the next case.
  ExpectFound(Movie(Mvhd0(static_cast<std::uint32_t>(t1_1904)) +
                    KeyedMeta("2020-02-29T23:59:59+0100", false)),
              key, "the key before the movie header, QuickTime's meta");
  ExpectFound(Movie(Box("udta", KeyedMeta("2020-02-29T23:59:59+01:00", true))), key,
              "the key in udta, ISO's meta");
  ExpectFound(Movie(Mvhd0(static_cast<std::uint32_t>(t1_1904)) + KeyedMeta("2020-02-29", false)),
              mvhd, "a key of a date only gives way");
  Bytes mdat_first = Box("ftyp", Bytes("qt  ") + Be(0, 4) + "qt  ") +
                     Box("mdat", Bytes(5000, 'x')) +
                     Box("moov", Mvhd0(static_cast<std::uint32_t>(t1_1904)));
  ExpectFound(mdat_first, mvhd, "moov after the media");
  // A size of 1 says that the real size follows the type in 8 bytes. It counts the 16 bytes of
  // header as well, hence 16 + 3000.
  Bytes large = Box("ftyp", Bytes("mp42") + Be(0, 4) + "mp42") + Be(1, 4) + "mdat" +
                Be(16 + 3000, 8) + Bytes(3000, 'x') +
                Box("moov", Mvhd0(static_cast<std::uint32_t>(t1_1904)));
  ExpectFound(large, mvhd, "a 64-bit box size");

  const Bytes canon_uuid("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16);
  TiffLayout cmt1{false, 42, {}, {Ascii(0x010F, "Canon")}, {}};
  TiffLayout cmt2{false, 42, {}, {Ascii(0x9003, "2020:02:29 23:59:59")}, {}};
  const Bytes cr3 = Box("ftyp", Bytes("crx ") + Be(1, 4) + "crx isom") +
                    Box("moov", Box("uuid", canon_uuid + Box("CMT1", BuildTiff(cmt1)) +
                                                Box("CMT2", BuildTiff(cmt2))) +
                                    Mvhd0(static_cast<std::uint32_t>(t1_1904)));
  ExpectFound(cr3, Found{CaptureTag::ExifDateTimeOriginal, kT2, std::nullopt}, "CR3");
}

// Counts what is read, and answers with a repeated pattern for any offset below its size.
class PatternSource final : public ContentSource {
 public:
  // The bytes are worked out when asked for, so a file of a terabyte takes no memory. repeat must
  // not be empty, since ReadAt divides by its length.
  PatternSource(Bytes start, Bytes repeat, std::uint64_t size)
      : start_(std::move(start)), repeat_(std::move(repeat)), size_(size) {}
  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    std::size_t n = 0;
    for (; n < out.size() && offset + n < size_; ++n) {
      const std::uint64_t at = offset + n;
      out[n] = static_cast<std::uint8_t>(
          at < start_.size() ? start_[at] : repeat_[(at - start_.size()) % repeat_.size()]);
    }
    bytes += n;
    return n;
  }
  int reads = 0;
  std::uint64_t bytes = 0;

 private:
  Bytes start_, repeat_;
  std::uint64_t size_;
};

TEST(CaptureTimeTest, EndlessStructuresEndWithinTheLimits) {
  constexpr std::uint64_t kTerabyte = std::uint64_t{1} << 40;
  const ReadLimits limits;
  const struct {
    const char* what;
    Bytes start, repeat;
  } cases[] = {
      {"JPEG segments without end", "\xFF\xD8", Bytes("\xFF\xE2\x00\x04xx", 6)},
      {"JPEG fill bytes without end", "\xFF\xD8", "\xFF"},
      {"PNG chunks without end", testing::kPngSignature, Bytes("\0\0\0\0tEXt\0\0\0\0", 12)},
      {"RIFF chunks without end", "RIFF\xF0\xFF\xFF\xFFWEBP", Bytes("JUNK\0\0\0\0", 8)},
      {"boxes without end", Box("ftyp", "isom"), Box("free", {})},
      {"a movie of boxes without end", Box("ftyp", "isom") + "\0\0\0\0moov", Box("trak", {})},
      {"a meta box of boxes without end", Box("ftyp", "heic") + "\0\0\0\0meta\0\0\0\0",
       Box("iinf", {})},
      {"an IFD of 65535 entries, repeated", Bytes("II*\0\x08\0\0\0", 8),
       Bytes("\xFF\xFF\x03\x90\x02\0\x14\0\0\0\x08\0\0\0", 14)},
  };
  for (const auto& c : cases) {
    PatternSource source(c.start, c.repeat, kTerabyte);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadCaptureTime(source, limits)) << c.what;
    const auto took = std::chrono::steady_clock::now() - began;
    // Reads and bytes are checked apart, as many tiny reads and a few huge ones run away
    // differently. The clock catches work that loops without reading.
    EXPECT_LE(source.reads, limits.reads) << c.what;
    EXPECT_LE(source.bytes, limits.bytes) << c.what;
    EXPECT_LT(took, std::chrono::seconds(2)) << c.what;
  }
}

TEST(CaptureTimeTest, BrokenStructuresGiveNoTimeOrTheWholeFilesTime) {
  TiffLayout layout;
  layout.exif = {Ascii(0x9003, "2019:07:14 16:05:33"), Ascii(0x9004, "2020:02:29 23:59:59")};
  const Bytes tiff = BuildTiff(layout);
  const Bytes item = Be(6, 4) + Bytes("Exif\0\0", 6) + tiff;
  const std::uint64_t t1_1904 = 1563120333 + 2082844800ull;
  // The samples hold two times, one in the preferred tag and one lower down, so a cut that broke
  // the first and let the second through would be noticed.
  const Bytes samples[] = {
      ExifJpeg(layout.exif),
      tiff,
      Heif(item, 0),
      Heif(item, 1),
      Movie(Mvhd0(static_cast<std::uint32_t>(t1_1904)) +
            KeyedMeta("2020-02-29T23:59:59+0100", false)),
      testing::kPngSignature + testing::PngChunk("eXIf", tiff),
      testing::Webp(testing::RiffChunk("EXIF", tiff)),
  };
  for (const Bytes& whole : samples) {
    const auto full = Read(whole);
    ASSERT_TRUE(full);
    // Tries every length short of the whole. A time is allowed, since the cut may fall behind the
    // date, but then it has to be the whole file's.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const auto cut = Read(whole.substr(0, n));
      if (cut) {
        EXPECT_EQ(cut->tag, full->tag) << "cut at " << n;
        EXPECT_EQ(cut->reading, full->reading) << "cut at " << n;
      }
    }
  }
  // A directory that points back at itself, or at IFD0.
  Bytes loop = BuildTiff({false, 42, {}, {Ascii(0x010F, "Maker")}, {}});
  // The right side is computed before loop grows, so loop.size() is where the new directory
  // begins. Its one entry, 0x8769, points to an EXIF directory at that very place.
  loop += Bytes("\x01\0\x69\x87\x04\0\x01\0\0\0", 10) + Le(loop.size(), 4) + Le(0, 4);
  // The new directory takes 10 + 4 + 4 = 18 bytes, so this makes it the first directory too.
  loop.replace(4, 4, Le(loop.size() - 18, 4));
  EXPECT_FALSE(Read(loop));
  // Values and directories beyond the end of the file.
  Bytes outside = tiff;
  // Only 16 below 2^32, so an end computed in 32 bits could wrap around to a small number and seem
  // to lie inside the file.
  outside.replace(4, 4, Le(0xFFFFFFF0u, 4));
  EXPECT_FALSE(Read(outside));
}

TEST(CaptureTimeTest, ItemListsOfEmptyExtentsEndQuickly) {
  // 65535 items of 65535 extents each, every extent of zero bytes: the Exif item is never
  // reached, and passing over the others must not cost a step per extent.
  Bytes items;
  for (int i = 0; i < 65535; ++i) items += Be(100, 2) + Be(0, 2) + Be(0, 2) + Be(65535, 2);
  // The two zero bytes give offsets, lengths, base offsets and indexes a width of 0, so over four
  // billion extents take no room and the items fill about half a megabyte.
  const Bytes iloc = FullBox("iloc", 1, Be(0x00, 1) + Be(0x00, 1) + Be(65535, 2) + items);
  // Item 7 is declared as EXIF, which gives the reader a reason to search the locations, though
  // they list item 100 alone.
  const Bytes iinf = FullBox(
      "iinf", 0, Be(1, 2) + FullBox("infe", 2, Be(7, 2) + Be(0, 2) + "Exif" + Bytes(1, '\0')));
  const Bytes file = Box("ftyp", "heic") + FullBox("meta", 0, iinf + iloc);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read(file));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// Tags of one family share a label. The corpus test compares these texts with its oracle's, so
// both have to change together.
TEST(CaptureTimeTest, LabelsNameTheSource) {
  EXPECT_EQ(CaptureSourceLabel(CaptureTag::ExifCreateDate), "EXIF");
  EXPECT_EQ(CaptureSourceLabel(CaptureTag::XmpDateTimeOriginal), "XMP");
  EXPECT_EQ(CaptureSourceLabel(CaptureTag::QuickTimeCreationDate), "QuickTime");
  EXPECT_EQ(CaptureSourceLabel(CaptureTag::QuickTimeCreateDate), "QuickTime");
}

}  // namespace
}  // namespace tempalor
