// Our capture-time readers against exiftool on real files of every kind: ImageMagick, heif-enc
// and ffmpeg make them, exiftool writes the tags, and the raw formats no tool here writes are
// built byte by byte. exiftool's reading of each tag, put through the same order of preference,
// must give the instant ours gives, in zones with and without daylight saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/metadata/capture_time.h"
#include "support/cet_rules.h"
#include "support/metadata_bytes.h"
#include "support/temp_dir.h"
#include "support/zone_rule.h"

namespace tempalor {
namespace {

using testing::Ascii;
using testing::Be;
using testing::Box;
using testing::BuildTiff;
using testing::Bytes;
using testing::FullBox;
using testing::TempDir;
using testing::TiffLayout;
using testing::Utc;
using testing::ZoneChange;
using testing::ZoneRules;

// Gives the reader under test the same file on disk that exiftool reads. A path that cannot be
// opened counts as an empty file.
class FileSource final : public ContentSource {
 public:
  explicit FileSource(const std::string& path) : in_(path, std::ios::binary) {
    in_.seekg(0, std::ios::end);
    size_ = in_ ? static_cast<std::uint64_t>(in_.tellg()) : 0;
  }
  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // A read that ran into the end leaves the stream failed, and a failed stream refuses to seek.
    // Without clear, one short read would leave the reads after it empty.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

std::string Quote(const std::string& s) {
  std::string out = "'";
  // Between single quotes the shell takes everything literally but the quote itself, so that one
  // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line and gives its standard output, or none when it fails.
std::optional<std::string> RunTool(const std::vector<std::string>& words) {
  // The zone is set for the child alone. With QuickTimeUTC exiftool prints movie times in the
  // local zone, and Oracle's test for a header time of 0 expects them with +00:00.
  std::string line = "TZ=UTC";
  for (const std::string& w : words) line += " " + Quote(w);
  line += " 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose waits for the command and gives its exit status. What a failed command printed is
  // dropped, so half an answer is not taken for a whole one.
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// exiftool -j -G1 prints one "Group:Tag": value per line.
std::map<std::string, std::map<std::string, std::string>> ParseExiftoolJson(
    const std::string& json) {
  // Reads lines, not JSON in general: the key ends at the first quote followed by a colon and a
  // space, and the rest is the value, its escapes left as printed. The result is keyed by path,
  // then by tag.
  std::map<std::string, std::map<std::string, std::string>> files;
  std::map<std::string, std::string> current;
  std::size_t pos = 0;
  while (pos < json.size()) {
    std::size_t end = json.find('\n', pos);
    if (end == std::string::npos) end = json.size();
    std::string line = json.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t key_begin = line.find('"');
    const std::size_t key_end = line.find("\": ");
    if (key_begin == std::string::npos || key_end == std::string::npos) continue;
    const std::string key = line.substr(key_begin + 1, key_end - key_begin - 1);
    std::string value = line.substr(key_end + 3);
    // The comma has to go before the quotes: the next line cuts off the first and last characters,
    // and would take the comma and leave the closing quote.
    if (!value.empty() && value.back() == ',') value.pop_back();
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    if (key == "SourceFile") {
      current.clear();
      files[value] = {};
      current["file"] = value;
    }
    files[current["file"]][key] = value;
  }
  return files;
}

// What exiftool prints: "2019:07:14 16:05:33", a fraction, then "+01:00", "-05:00" or "Z".
struct Printed {
  std::int64_t wall = 0;  // the fields read as UTC
  std::int32_t nanoseconds = 0;
  // Seconds east of UTC, to be subtracted from wall: 16:05:33 with 7200 is 14:05:33 UTC. When
  // empty, the reading is local and its instant depends on the zone.
  std::optional<std::int64_t> offset;
};

std::optional<Printed> ParsePrinted(const std::string& text) {
  int y, mo, d, h, mi, s;
  int used = 0;
  // %n is not among the 6 conversions counted; it tells how far the scan got. Asking for 19
  // characters refuses fields written short, such as 2019:7:14. A zero date fails on its month,
  // and years before 1601 are refused as our readers refuse them.
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
          6 ||
      used != 19 || mo < 1 || mo > 12 || d < 1 || y < 1601) {
    return std::nullopt;
  }
  Printed p;
  p.wall = Utc(y, mo, d, h, mi, s);
  std::string rest = text.substr(19);
  if (!rest.empty() && rest[0] == '.') {
    std::size_t n = 1;
    // The first digit is worth 100,000,000 nanoseconds, the next a tenth of that: .25 is
    // 200,000,000 + 50,000,000. After nine digits the scale is 0 and more digits add nothing.
    std::int32_t scale = 100'000'000;
    for (; n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n])); ++n, scale /= 10) {
      p.nanoseconds += (rest[n] - '0') * scale;
    }
    rest = rest.substr(n);
  }
  if (rest == "Z") {
    p.offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-')) {
    const int minutes = std::stoi(rest.substr(1, 2)) * 60 + std::stoi(rest.substr(4, 2));
    p.offset = (rest[0] == '-' ? -60 : 60) * minutes;
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  return p;
}

std::optional<std::int32_t> ParsePrintedOffset(const std::string& text) {
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  const int minutes = std::stoi(text.substr(1, 2)) * 60 + std::stoi(text.substr(4, 2));
  return (text[0] == '-' ? -60 : 60) * minutes;
}

// exiftool's tags in our order of preference, each with the tags that complete it.
struct OracleTag {
  const char* label;
  std::vector<std::string> keys;  // "Group:Tag" as exiftool -G1 names them
  // Named without a group, since Oracle looks for it in the group where it found the date. Null
  // where the date's own text carries offset and fraction.
  const char* offset_tag;
  const char* subsec_tag;
};

// Goes with the first two entries of kOracleTags by position, so an entry put in front of those
// would pair dates with the wrong composite.
constexpr const char* kComposites[] = {"Composite:SubSecDateTimeOriginal",
                                       "Composite:SubSecCreateDate"};

// The order is the preference and has to match that of ReadCaptureTime. A missing or unreadable
// tag gives way to the next key, then to the next entry.
const OracleTag kOracleTags[] = {
    {"EXIF",
     {"ExifIFD:DateTimeOriginal", "IFD0:DateTimeOriginal"},
     "OffsetTimeOriginal",
     "SubSecTimeOriginal"},
    {"EXIF",
     {"ExifIFD:CreateDate", "IFD0:CreateDate"},
     "OffsetTimeDigitized",
     "SubSecTimeDigitized"},
    {"XMP", {"XMP-photoshop:DateCreated"}, nullptr, nullptr},
    {"XMP", {"XMP-xmp:CreateDate"}, nullptr, nullptr},
    {"XMP", {"XMP-exif:DateTimeOriginal"}, nullptr, nullptr},
    {"QuickTime", {"Keys:CreationDate"}, nullptr, nullptr},
    {"QuickTime", {"QuickTime:CreateDate"}, nullptr, nullptr},
};

struct Expected {
  std::string label;
  Printed time;
  const char* composite = nullptr;  // exiftool's own joining of date, fraction and offset
};

// The first tag exiftool reads a time from. An mvhd time of 0, which exiftool shows as the
// start of 1904, is no time.
std::optional<Expected> Oracle(const std::map<std::string, std::string>& tags) {
  for (const OracleTag& t : kOracleTags) {
    for (const std::string& key : t.keys) {
      const auto it = tags.find(key);
      if (it == tags.end()) continue;
      // ParsePrinted takes years from 1601 on and would accept this one, so zero.mp4 would be
      // expected to have a time.
      if (key == "QuickTime:CreateDate" && it->second == "1904:01:01 00:00:00+00:00") continue;
      auto printed = ParsePrinted(it->second);
      if (!printed) continue;
      const std::string group = key.substr(0, key.find(':') + 1);
      if (t.offset_tag != nullptr) {
        const auto offset = tags.find(group + t.offset_tag);
        if (offset != tags.end()) {
          const auto seconds = ParsePrintedOffset(offset->second);
          // A date whose offset cannot be read is passed over, not taken as local, just as our
          // reader is expected to treat it.
          if (!seconds) continue;
          printed->offset = *seconds;
        }
        const auto subsec = tags.find(group + t.subsec_tag);
        if (subsec != tags.end()) {
          // These digits follow the decimal point, so zeros in front count: 012 is 12,000,000
          // nanoseconds and 5 is 500,000,000.
          std::int32_t scale = 100'000'000;
          for (const char c : subsec->second) {
            printed->nanoseconds += (c - '0') * scale;
            scale /= 10;
          }
        }
      }
      // t has to be a reference into the array for this subtraction to give its position.
      // Positions 0 and 1 are the EXIF entries.
      const auto index = &t - kOracleTags;
      return Expected{t.label, *printed, index < 2 ? kComposites[index] : nullptr};
    }
  }
  return std::nullopt;
}

// Zones stated by their changes, 2010 to 2030.
int NthSunday(int y, int mo, int n) {
  const std::int64_t first = Utc(y, mo, 1, 0, 0, 0) / 86400;
  const int weekday = static_cast<int>((first + 4) % 7);  // 0 is Sunday
  // 1 March 2023 was a Wednesday, 3, so the first Sunday is 1 + 4 = 5 and the second is the 12th.
  // The % 7 keeps a month that begins on a Sunday at the 1st instead of the 8th.
  return 1 + (7 - weekday) % 7 + 7 * (n - 1);
}

// Both changes fall at 01:00 UTC whatever the local clock shows, so CET and Dublin change at the
// same instant. The flag tells which half of the year is marked as daylight saving and leaves the
// offsets alone.
ZoneRules European(std::int64_t winter, bool winter_is_daylight_saving) {
  ZoneRules rules{winter, winter_is_daylight_saving, {}};
  for (int y = 2010; y <= 2030; ++y) {
    rules.changes.push_back({Utc(y, 3, testing::LastSunday(y, 3, 31), 1, 0, 0), winter + 3600,
                             !winter_is_daylight_saving});
    rules.changes.push_back(
        {Utc(y, 10, testing::LastSunday(y, 10, 31), 1, 0, 0), winter, winter_is_daylight_saving});
  }
  return rules;
}

ZoneRules NewYork() {
  ZoneRules rules{-18000, false, {}};
  for (int y = 2010; y <= 2030; ++y) {
    // The clocks change at 02:00 local time, which is 07:00 UTC at the winter offset of -18000 and
    // 06:00 UTC at the summer offset of -14400.
    rules.changes.push_back({Utc(y, 3, NthSunday(y, 3, 2), 7, 0, 0), -14400, true});
    rules.changes.push_back({Utc(y, 11, NthSunday(y, 11, 1), 6, 0, 0), -18000, false});
  }
  return rules;
}

struct NamedZone {
  const char* name;
  ZoneRules rules;
};

const std::vector<NamedZone>& Zones() {
  // Built once and shared by the tests. Besides the usual summer hour, the zones cover a winter
  // marked as daylight saving, an offset west of Greenwich, and a half-hour offset without
  // changes.
  static const std::vector<NamedZone> zones = {
      {"CET", European(3600, false)},
      // Irish rules: summer time is the standard, winter the negative daylight saving.
      {"Europe/Dublin", European(0, true)},
      {"America/New_York", NewYork()},
      {"Asia/Kolkata", {19800, false, {}}},
  };
  return zones;
}

struct Case {
  std::string file;
  std::string file_type;          // exiftool's FileType, which shows the structure is the real one
  std::vector<std::string> tags;  // exiftool's arguments that write them
  // False states that exiftool too must find no time, so a tag that failed to be written is not
  // mistaken for agreement.
  bool has_time = true;
};

// Runs exiftool on every file and checks that our reading gives what exiftool's does.
// Counts into *composites the files whose fraction or offset exiftool joined itself.
void ExpectAgreement(const TempDir& dir, const std::vector<Case>& cases,
                     int* composites = nullptr) {
  // -G1 gives the group names Oracle looks for. QuickTimeUTC makes exiftool treat the movie
  // header's time as UTC and print it with an offset; printed bare, it would be resolved as a
  // local reading.
  std::vector<std::string> command = {"exiftool",
                                      "-j",
                                      "-G1",
                                      "-api",
                                      "QuickTimeUTC",
                                      "-FileType",
                                      "-EXIF:all",
                                      "-XMP:all",
                                      "-Keys:CreationDate",
                                      "-QuickTime:CreateDate",
                                      "-Composite:SubSecDateTimeOriginal",
                                      "-Composite:SubSecCreateDate"};
  for (const Case& c : cases) command.push_back(dir / c.file);
  const auto json = RunTool(command);
  ASSERT_TRUE(json) << "exiftool failed";
  const auto read = ParseExiftoolJson(*json);
  FileStatus old;
  old.m_mtime = Timestamp::FromSeconds(Utc(2001, 1, 1, 0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto it = read.find(dir / c.file);
    ASSERT_NE(it, read.end());
    EXPECT_EQ(it->second.at("File:FileType"), c.file_type);
    const auto expected = Oracle(it->second);
    FileSource source(dir / c.file);
    const auto ours = ReadCaptureTime(source);
    // The case is checked before our reader is: if the tags did not take, both readers could find
    // nothing, and comparing them alone would pass.
    ASSERT_EQ(expected.has_value(), c.has_time) << "exiftool's reading is not the case's";
    ASSERT_EQ(ours.has_value(), expected.has_value());
    if (!ours) continue;
    // The label tells only the family. A wrong tag within it shows in the times below, where the
    // case gives its tags different dates.
    EXPECT_EQ(CaptureSourceLabel(ours->tag), expected->label);
    // Where exiftool joins the EXIF date with its fraction and offset itself, it joins them as
    // the oracle does.
    if (expected->composite != nullptr && it->second.count(expected->composite) != 0) {
      const auto joined = ParsePrinted(it->second.at(expected->composite));
      ASSERT_TRUE(joined) << it->second.at(expected->composite);
      EXPECT_EQ(joined->wall, expected->time.wall);
      EXPECT_EQ(joined->nanoseconds, expected->time.nanoseconds);
      EXPECT_EQ(joined->offset, expected->time.offset);
      if (composites != nullptr) ++*composites;
    }
    for (const NamedZone& zone : Zones()) {
      const auto fake = testing::ZoneOf(zone.rules);
      const NewTime got = ResolveReading(ours->reading, old, fake);
      // An offset fixes the instant for all zones. Without one the zone decides: 2019-07-14
      // 16:05:33 is 14:05:33 UTC in CET, 20:05:33 in New York and 10:35:33 in Kolkata.
      const auto want = expected->time.offset
                            ? std::optional(expected->time.wall - *expected->time.offset)
                            : testing::ComposeByRule(expected->time.wall, zone.rules);
      ASSERT_TRUE(want);
      EXPECT_EQ(got.mtime, Timestamp::FromSeconds(*want)) << zone.name;
      EXPECT_EQ(got.nanoseconds, expected->time.nanoseconds) << zone.name;
      // The system's own zone data, where installed, composes as the stated changes do.
      const std::string tz = std::string("/usr/share/zoneinfo/") + zone.name;
      if (std::string_view(zone.name) != "CET" && std::ifstream(tz)) {
        // TZ belongs to the whole process, so SystemZone is refreshed once it is set, and the zone
        // is pinned to CET again before the next step. The check between is an EXPECT, so the
        // pinning is reached even when it fails.
        setenv("TZ", zone.name, 1);
        SystemZone().Refresh();
        EXPECT_EQ(ResolveReading(ours->reading, old, SystemZone()).mtime, got.mtime)
            << zone.name << " from the system's zone data";
        testing::PinZoneToCet();
      }
    }
  }
}

// Cases without tags keep the file as it was made. -overwrite_original keeps exiftool from leaving
// a backup copy. A failed ASSERT leaves this function but not the test that called it.
void WriteTags(const TempDir& dir, const Case& c) {
  if (c.tags.empty()) return;
  std::vector<std::string> command = {"exiftool", "-q", "-overwrite_original"};
  command.insert(command.end(), c.tags.begin(), c.tags.end());
  command.push_back(dir / c.file);
  ASSERT_TRUE(RunTool(command)) << "exiftool could not write " << c.file;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the helper and let the test run on without its tools.
#define REQUIRE_TOOLS(...)                                            \
  for (const char* tool : {__VA_ARGS__}) {                            \
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed"; \
  }

// Readings around the changes of 2023: the spring gap and the autumn overlap in CET and Dublin.
const char* kEdgeReadings[] = {"2023:03:26 01:30:00", "2023:03:26 02:30:00", "2023:10:29 01:30:00",
                               "2023:10:29 02:30:00"};

TEST(CaptureCorpusTest, ImagesMadeByImageMagick) {
  REQUIRE_TOOLS("exiftool", "convert");
  TempDir dir;
  // Lower-ranked tags hold other dates, so taking the wrong one changes the result. The # in
  // zero.jpg writes the value without exiftool's conversion. There the digitized date counts with
  // its own offset: 23:59:59.5 at -05:30 is 05:29:59.5 UTC on 1 March.
  std::vector<Case> cases = {
      {"exif.jpg",
       "JPEG",
       {"-DateTimeOriginal=2019:07:14 16:05:33", "-OffsetTimeOriginal=+02:00",
        "-SubSecTimeOriginal=012", "-CreateDate=2001:01:01 01:01:01"}},
      {"zero.jpg",
       "JPEG",
       {"-DateTimeOriginal#=0000:00:00 00:00:00", "-CreateDate=2020:02:29 23:59:59",
        "-OffsetTimeDigitized=-05:30", "-SubSecTimeDigitized=5"}},
      {"xmp.jpg", "JPEG", {"-XMP-photoshop:DateCreated=2019:07:14 16:05:33.25+01:00"}},
      {"xmp-order.jpg",
       "JPEG",
       {"-XMP-exif:DateTimeOriginal=2018:01:01 00:00:00",
        "-XMP-xmp:CreateDate=2019:07:14 16:05:33"}},
      {"both.jpg",
       "JPEG",
       {"-CreateDate=2019:07:14 16:05:33", "-XMP-photoshop:DateCreated=2018:01:01 00:00:00"}},
      {"none.jpg", "JPEG", {"-Artist=Niemand"}, false},
      {"exif.tif", "TIFF", {"-DateTimeOriginal=2019:07:14 16:05:33"}},
      {"exif.png", "PNG", {"-DateTimeOriginal=2019:07:14 16:05:33", "-OffsetTimeOriginal=-03:00"}},
      {"xmp.png", "PNG", {"-XMP-xmp:CreateDate=2019:07:14 16:05:33Z"}},
      {"exif.webp",
       "Extended WEBP",
       {"-DateTimeOriginal=2019:07:14 16:05:33", "-XMP-xmp:CreateDate=2018:01:01 00:00:00"}},
      {"xmp.webp", "Extended WEBP", {"-XMP-exif:DateTimeOriginal=2019:07:14 16:05:33-08:00"}},
  };
  // In CET 02:30 on 26 March does not exist and 02:30 on 29 October comes twice. In Dublin, an
  // hour behind, the same holds of the two readings at 01:30.
  for (int i = 0; const char* reading : kEdgeReadings) {
    cases.push_back({"edge" + std::to_string(i++) + ".jpg",
                     "JPEG",
                     {std::string("-DateTimeOriginal=") + reading}});
  }
  for (const Case& c : cases) {
    ASSERT_TRUE(RunTool({"convert", "-size", "16x16", "xc:red", dir / c.file})) << c.file;
    WriteTags(dir, c);
  }
  int composites = 0;
  ExpectAgreement(dir, cases, &composites);
  // exif.jpg and zero.jpg carry both a fraction and an offset. Without this check the comparison
  // with the composites could drop out unnoticed.
  EXPECT_GE(composites, 2) << "exiftool joined no fraction or offset";
}

TEST(CaptureCorpusTest, HeifAndAvifMadeByHeifEnc) {
  REQUIRE_TOOLS("exiftool", "convert", "heif-enc");
  TempDir dir;
  ASSERT_TRUE(RunTool({"convert", "-size", "64x64", "xc:blue", dir / "source.jpg"}));
  std::vector<Case> cases = {
      {"exif.heic",
       "HEIC",
       {"-DateTimeOriginal=2019:07:14 16:05:33", "-OffsetTimeOriginal=+09:00"}},
      {"local.heic", "HEIC", {"-DateTimeOriginal=2023:10:29 02:30:00"}},
      {"xmp.heic", "HEIC", {"-XMP-photoshop:DateCreated=2019:07:14 16:05:33"}},
      {"exif.avif", "AVIF", {"-DateTimeOriginal=2023:03:26 02:30:00"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> encode = {"heif-enc",         "-q", "50",
                                       dir / "source.jpg", "-o", dir / c.file};
    // -A asks for AV1 instead of HEVC. It goes in second, because the first word is the command
    // that RunTool runs.
    if (c.file.ends_with(".avif")) encode.insert(encode.begin() + 1, "-A");
    ASSERT_TRUE(RunTool(encode)) << c.file;
    WriteTags(dir, c);
  }
  ExpectAgreement(dir, cases);
}

TEST(CaptureCorpusTest, MoviesMadeByFfmpeg) {
  REQUIRE_TOOLS("exiftool", "ffmpeg");
  TempDir dir;
  struct Movie {
    Case c;
    std::vector<std::string> format;
    std::string creation_time;
  };
  // Where a file has both a key and a header time, the key has to win. In movie.mov 02:30 at
  // +01:00 is 01:30 UTC, the second of CET's two 02:30s. local-key.mov gets no header time, so its
  // key stands alone.
  const std::vector<Movie> movies = {
      {{"movie.mp4", "MP4", {}}, {}, "2019-07-14T16:05:33Z"},
      {{"movie.mov", "MOV", {"-Keys:CreationDate=2023:10:29 02:30:00+01:00"}},
       {},
       "2019-07-14T16:05:33Z"},
      {{"local-key.mov", "MOV", {"-Keys:CreationDate=2023:03:26 02:30:00"}}, {}, ""},
      {{"movie.m4v", "M4V", {}}, {"-f", "ipod"}, "2023-03-26T01:30:00Z"},
      {{"movie.3gp", "3GP", {}}, {"-c:v", "mpeg4", "-f", "3gp"}, "2020-02-29T23:59:59Z"},
      // ffmpeg's own keys, in udta: one with its offset, one a local reading.
      {{"keys.mov", "MOV", {}},
       {"-movflags", "use_metadata_tags", "-metadata",
        "com.apple.quicktime.creationdate=2021-06-15T09:15:00+0200"},
       "2019-07-14T16:05:33Z"},
      {{"local-keys.mp4", "MP4", {}},
       {"-movflags", "use_metadata_tags", "-metadata",
        "com.apple.quicktime.creationdate=2023-10-29T02:30:00"},
       "2019-07-14T16:05:33Z"},
      // ffmpeg writes a movie header time of 0 where it is given none.
      {{"zero.mp4", "MP4", {}, false}, {}, ""},
  };
  std::vector<Case> cases;
  for (const Movie& m : movies) {
    std::vector<std::string> command = {
        "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=176x144:d=0.1"};
    // ffmpeg applies options to the next file named, so these go after the input and before the
    // output.
    command.insert(command.end(), m.format.begin(), m.format.end());
    if (!m.creation_time.empty()) {
      command.insert(command.end(), {"-metadata", "creation_time=" + m.creation_time});
    }
    command.push_back(dir / m.c.file);
    ASSERT_TRUE(RunTool(command)) << m.c.file;
    WriteTags(dir, m.c);
    cases.push_back(m.c);
  }
  ExpectAgreement(dir, cases);
}

// TIFF-based raw files with each format's own header and the tags that mark it.
Bytes RawTiff(bool big, std::uint16_t magic, Bytes after_header,
              std::vector<testing::IfdEntry> ifd0, const char* original) {
  ifd0.push_back(Ascii(0x0132, "2001:01:01 01:01:01"));  // ModifyDate, never the capture time
  // 0x9003 is the original date and has to win. The digitized date, 0x9004, and the one added
  // above both say 2001, so taking either is off by at least 18 years.
  return BuildTiff({big,
                    magic,
                    std::move(after_header),
                    std::move(ifd0),
                    {Ascii(0x9003, original), Ascii(0x9004, "2001:01:01 01:01:01")}});
}

// What follows RW2's header, which tells it from Panasonic's older RAW.
const Bytes kRw2Signature("\x88\xe7\x74\xd8\xf8\x25\x1d\x4d\x94\x7a\x6e\x77\x82\x2b\x5d\x6a", 16);

TEST(CaptureCorpusTest, RawFormatsBuiltByteByByte) {
  REQUIRE_TOOLS("exiftool");
  TempDir dir;
  const testing::IfdEntry dng_version{0xC612, 1, 4, Bytes("\x01\x04\0\0", 4)};
  const Bytes canon_uuid("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16);
  // Each CMT box holds a TIFF of its own, and the date lies in CMT2's first directory. The movie
  // header gives another time, counted from 1904: 1563120333 + 2082844800 is 3645965133, which
  // fits in 32 unsigned bits. The label has to be EXIF, not QuickTime.
  const Bytes cr3 =
      Box("ftyp", Bytes("crx ") + Be(1, 4) + "crx isom") +
      Box("moov",
          Box("uuid",
              canon_uuid + Box("CNCV", "CanonCR3_001/00.09.00/00.00.00") +
                  Box("CMT1", BuildTiff({false,
                                         42,
                                         {},
                                         {Ascii(0x010F, "Canon"), Ascii(0x0110, "Canon EOS R5")},
                                         {}})) +
                  Box("CMT2",
                      BuildTiff({false, 42, {}, {Ascii(0x9003, "2023:10:29 02:30:00")}, {}}))) +
              FullBox("mvhd", 0, Be(1563120333 + 2082844800ull, 4) + Bytes(88, '\0')));
  // The tag lists are empty because exiftool only reads these files. The dates include the missing
  // and repeated hours, so the raw formats go through those as well.
  const std::vector<std::pair<Case, Bytes>> files = {
      {{"raw.cr2", "CR2", {}},
       RawTiff(false, 42, Bytes("CR\x02\0\0\0\0\0", 8), {Ascii(0x010F, "Canon")},
               "2019:07:14 16:05:33")},
      {{"raw.nef", "NEF", {}},
       RawTiff(true, 42, {}, {Ascii(0x010F, "NIKON CORPORATION"), Ascii(0x0110, "NIKON D850")},
               "2023:03:26 02:30:00")},
      {{"raw.arw", "ARW", {}},
       RawTiff(false, 42, {}, {Ascii(0x010F, "SONY"), Ascii(0x0110, "ILCE-7M3")},
               "2023:10:29 01:30:00")},
      {{"raw.dng", "DNG", {}},
       RawTiff(false, 42, {}, {Ascii(0x010F, "Acme"), dng_version}, "2020:02:29 23:59:59")},
      {{"raw.orf", "ORF", {}},
       RawTiff(false, 0x4F52, {}, {Ascii(0x010F, "OLYMPUS IMAGING CORP.")}, "2019:07:14 16:05:33")},
      {{"raw.rw2", "RW2", {}},
       RawTiff(false, 0x55, kRw2Signature, {Ascii(0x010F, "Panasonic")}, "2023:03:26 01:30:00")},
      {{"raw.cr3", "CR3", {}}, cr3},
  };
  std::vector<Case> cases;
  for (const auto& [c, bytes] : files) {
    testing::WriteAll(dir / c.file, bytes);
    cases.push_back(c);
  }
  ExpectAgreement(dir, cases);
}

}  // namespace
}  // namespace tempalor
