// The sources of a file's new time and their chain: what each yields, what it names itself, and
// that the first source with a time wins.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/time_finders.h"
#include "support/cet_rules.h"
#include "support/fake_zone.h"
#include "support/metadata_bytes.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::Utc;

// An hour ahead of UTC all year: a local 04:05:06 is expected as 03:05:06 UTC.
const testing::FakeZone kPlusOne(3600);

// Opens the entry with O_PATH, which gives a descriptor for the file without opening its contents
// for reading. The returned handle owns the descriptor and closes it through the lambda; a failed
// open gives an empty handle.
EntryHandle OpenPath(const std::string& path) {
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  return fd < 0 ? EntryHandle()
                : EntryHandle(fd, [](EntryHandle::Native n) { close(static_cast<int>(n)); });
}

std::string JpegTaken(const char* when, const char* offset) {
  testing::TiffLayout layout;
  layout.exif = {testing::Ascii(0x9003, when), testing::Ascii(0x9011, offset)};
  // The length 6 is passed explicitly because the literal ends in two NUL bytes, which a search
  // for the terminator would drop.
  return testing::Jpeg(
      testing::JpegSegment(0xE1, testing::Bytes("Exif\0\0", 6) + testing::BuildTiff(layout)));
}

TEST(TimeFindersTest, TheChainTakesTheFirstSourceWithATime) {
  testing::TempDir dir;
  // Name and metadata disagree on purpose, 2023 against 2019, so the result shows which source
  // answered.
  testing::WriteAll(dir / "IMG_20230101_120000.jpg", JpegTaken("2019:07:14 16:05:33", "+02:00"));
  testing::WriteAll(dir / "IMG_20230101_130000.jpg", "kein Bild");
  FileStatus old;
  old.m_mtime = Timestamp::FromSeconds(Utc(2001, 1, 1, 0, 0, 0));

  // Position in the vector is the priority. With the two finders swapped, the first file would
  // take its time from its name.
  std::vector<std::unique_ptr<TimeFinder>> chain;
  chain.push_back(std::make_unique<MetadataFinder>(kPlusOne));
  chain.push_back(std::make_unique<NameFinder>(std::vector<NamePattern>{}, true, kPlusOne));
  const ChainRule rule(std::move(chain), TimeSelection{}, std::nullopt, kPlusOne);

  const std::string with_exif = dir / "IMG_20230101_120000.jpg";
  const FoundTimes exif = rule.Find(with_exif, with_exif, old, OpenPath(with_exif));
  ASSERT_TRUE(exif.found);
  EXPECT_EQ(exif.source, "EXIF");
  // The offset in the metadata wins over the zone: 16:05:33 at +02:00 is 14:05:33 UTC, while
  // kPlusOne would have given 15:05:33.
  EXPECT_EQ(exif.modified.mtime, Timestamp::FromSeconds(Utc(2019, 7, 14, 14, 5, 33)));

  const std::string without = dir / "IMG_20230101_130000.jpg";
  const FoundTimes name = rule.Find(without, without, old, OpenPath(without));
  ASSERT_TRUE(name.found);
  EXPECT_EQ(name.source, "Name");
  // A time from the name is local, so 13:00:00 in kPlusOne is 12:00:00 UTC.
  EXPECT_EQ(name.modified.mtime, Timestamp::FromSeconds(Utc(2023, 1, 1, 12, 0, 0)));

  const std::string neither = dir / "bild.jpg";
  testing::WriteAll(neither, "kein Bild");
  EXPECT_FALSE(rule.Find(neither, neither, old, OpenPath(neither)).found);
  EXPECT_EQ(rule.NoTimeText(), "keine Zeit gefunden (--from-metadata, --from-name)");
  EXPECT_FALSE(MetadataFinder(kPlusOne).Find(with_exif, old, EntryHandle()))
      << "no handle, no contents";
}

TEST(TimeFindersTest, PatternsComeBeforeTheBuiltInForms) {
  std::string problem;
  std::vector<NamePattern> patterns;
  // Day and month are swapped against the usual order, so 20231202 reads as 12 February here and
  // would be 2 December as year, month, day. That difference shows that the pattern was asked
  // first.
  patterns.push_back(*NamePattern::Compile("IMG_%Y%d%m_*", &problem));
  FileStatus old;
  old.m_mtime = Timestamp::FromSeconds(Utc(2001, 1, 1, 10, 20, 30));
  const NameFinder both(patterns, true, kPlusOne);
  const auto found = both.Find("a/IMG_20231202_120000.jpg", old, EntryHandle());
  ASSERT_TRUE(found);
  // The pattern reads day 12 of February and has no time of day: the file keeps its own.
  EXPECT_EQ(found->time.mtime, Timestamp::FromSeconds(Utc(2023, 2, 12, 10, 20, 30)));
  // With the flag off, a name that no pattern matches yields nothing, whatever date it contains.
  const NameFinder only_patterns(patterns, false, kPlusOne);
  EXPECT_FALSE(only_patterns.Find("VID_20210615_091500.mp4", old, EntryHandle()));
  EXPECT_EQ(only_patterns.Option(), "--name-pattern");
}

TEST(TimeFindersTest, CsvNamesAndTheirTimes) {
  CsvFinder csv(kPlusOne);
  // The header puts the time column first. The last row names the first file again in another
  // spelling but with the same time, which is accepted.
  ASSERT_EQ(csv.Load(ParseCsvTimes("time,name\n"
                                   "2023-01-01T12:00:00.5Z,./fotos//a.jpg\n"
                                   "01.02.2003 04:05:06,b.jpg\n"
                                   "kaputt,c.jpg\n"
                                   "2023-01-01T12:00:00.5Z,fotos/a.jpg\n")),
            "");
  // Names come back as first written, once per file, and c.jpg is listed although its time cannot
  // be read.
  EXPECT_EQ(csv.Names(), (std::vector<std::string>{"./fotos//a.jpg", "b.jpg", "c.jpg"}));
  const FileStatus old;
  const auto a = csv.Find("fotos/./a.jpg", old, EntryHandle());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->time.mtime, Timestamp::FromSeconds(Utc(2023, 1, 1, 12, 0, 0)));
  EXPECT_EQ(a->time.nanoseconds, 500'000'000);
  EXPECT_EQ(a->source, "CSV");
  const auto b = csv.Find("./b.jpg", old, EntryHandle());
  ASSERT_TRUE(b);
  // Without a Z the time is local, so 04:05:06 becomes 03:05:06 UTC; the row for a.jpg has a Z and
  // is taken as it stands.
  EXPECT_EQ(b->time.mtime, Timestamp::FromSeconds(Utc(2003, 2, 1, 3, 5, 6)));
  EXPECT_FALSE(csv.Find("c.jpg", old, EntryHandle())) << "a time that cannot be read";
  EXPECT_FALSE(csv.Find("/fotos/a.jpg", old, EntryHandle())) << "absolute is another name";

  CsvFinder twice(kPlusOne);
  // Both names normalise to a.jpg but their times differ by a second, so loading must report a
  // problem instead of choosing one.
  EXPECT_NE(twice.Load(ParseCsvTimes("a.jpg,2023-01-01T12:00:00\n./a.jpg,2023-01-01T12:00:01\n")),
            "");
}

TEST(TimeFindersTest, NormalCsvNames) {
  EXPECT_EQ(NormalCsvName("./a//b/./c.jpg"), "a/b/c.jpg");
  EXPECT_EQ(NormalCsvName("/a/./b"), "/a/b");
  EXPECT_EQ(NormalCsvName("a/../b"), "a/../b") << "'..' depends on links: left as written";
  // A trailing slash is kept.
  EXPECT_EQ(NormalCsvName("a/"), "a/");
  EXPECT_EQ(NormalCsvName("/"), "/");
}

}  // namespace
}  // namespace tempalor
