/*
 * Checks the text log of old file times, from one line up to a file on disk. A record is encoded
 * and decoded, text with a header is parsed, the same text is read from a real file, and the
 * records become a restore plan or are appended by the writer. Two versions of the format run
 * through it: the first has relative names and no creation time, the second absolute names and a
 * list of the times changed. Later tests build their input with the encoder itself, so they lean
 * on the literal lines and checksums tested first.
 */
#include "cli/time_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tempalor {
namespace {

using namespace std::string_literals;
using testing::ReadAll;
using testing::WriteAll;

// The name is taken as given, so a relative one stays relative and suits the first version of the
// format. A second-version line needs a leading slash, which Record2 adds.
TimeRecord Record(std::string name, std::int64_t mtime = testing::kSummerFile,
                  std::int32_t mtime_ns = 0, std::int64_t atime = testing::kOtherAccess,
                  std::int32_t atime_ns = 0) {
  TimeRecord record;
  record.name = std::move(name);
  record.mtime = Timestamp::FromSeconds(mtime);
  record.mtime_ns = mtime_ns;
  record.atime = Timestamp::FromSeconds(atime);
  record.atime_ns = atime_ns;
  return record;
}

// A record of this version: an absolute name, and a creation time where one is given.
TimeRecord Record2(std::string name, std::int64_t mtime = testing::kSummerFile,
                   std::uint8_t changes = kLoggedModified, std::int64_t btime = -1) {
  // The slash goes in front here, so a caller who passes "a" must expect "/a" when the record
  // comes back.
  TimeRecord record = Record("/" + std::move(name), mtime);
  record.changes = changes;
  // A negative value means no creation time, which leaves 0 free for a real one at the epoch. The
  // fixed 5 ns make a dropped or swapped nanosecond field show up as a difference.
  if (btime >= 0) {
    record.has_btime = true;
    record.btime = Timestamp::FromSeconds(btime);
    record.btime_ns = 5;
  }
  return record;
}

// The version is passed by hand because the encoder's default writes the second format.
std::string Line1(const TimeRecord& record) {
  return EncodeTimeRecord(record, 1);
}

// Checksums worked out apart from this code (zlib's crc32 of the line without its checksum).
TEST(TimeLogRecord, LinesAPersonCanRead) {
  // Without a creation time the third column is a lone "-", so the number of columns stays the
  // same. The line feed in the name becomes a backslash and an n, which keeps the record on one
  // line.
  EXPECT_EQ(EncodeTimeRecord(Record2("home/ute/Urlaub\nbild.jpg")),
            "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - modified 53DDE003 "
            "/home/ute/Urlaub\\nbild.jpg\n");
  // The s suffix keeps the NUL byte, at which a plain literal would end. In the expected line the
  // backslash is doubled, the NUL and the invalid byte become \x00 and \xFF, and the last blank
  // becomes \x20, while "ä" and the inner blanks stay readable.
  TimeRecord all = Record2("März \\ \n\0\xFF "s, testing::kSummerFile,
                           kLoggedModified | kLoggedAccessed | kLoggedCreated, 1057046400);
  all.mtime_ns = 123456789;
  EXPECT_EQ(EncodeTimeRecord(all),
            "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z "
            "2003-07-01T08:00:00.000000005Z modified,accessed,created 34F2DCB2 "
            "/März \\\\ \\n\\x00\\xFF\\x20\n");
  // Version 1, as earlier runs wrote it.
  EXPECT_EQ(Line1(Record("Urlaub\nbild.jpg", testing::kSummerFile, 123456789)),
            "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 "
            "Urlaub\\nbild.jpg\n");
  // The same bytes are escaped alike in both versions; the columns before the name and the
  // checksum differ.
  EXPECT_EQ(Line1(Record("März \\ \n\0\xFF "s, testing::kSummerFile, 123456789)),
            "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z CABD6023 "
            "März \\\\ \\n\\x00\\xFF\\x20\n");
  // Nanoseconds count forward from the second, also before the epoch: -1 s and 999999999 ns is one
  // nanosecond before 1970. The access time, 16725225600 s, lies in the year 2500 and does not fit
  // in 32 bits.
  EXPECT_EQ(Line1(Record("a", -1, 999999999, 16725225600, 1)),
            "1969-12-31T23:59:59.999999999Z 2500-01-01T00:00:00.000000001Z 9481C5C7 a\n");
}

TEST(TimeLogRecord, EveryNameComesBackByteForByte) {
  // Names are bytes, not text: several of these are not valid UTF-8, and two look like escapes
  // before they are escaped. The last one looks like the start of a record, which must not confuse
  // the split into columns.
  const std::string names[] = {
      "plain.txt",
      "with blanks inside.txt",
      "ends with a blank ",
      " ",
      "back\\slash\\",
      "\\x41 is not A",
      "\\n is not a line feed",
      "line\nfeed",
      "\n",
      "nul\0inside"s,
      "\0"s,
      "tab\tcr\r\x01\x1F\x7F",
      "Grüße aus Köln",
      "emoji \xF0\x9F\x93\xB7",
      "bad \xFF\xFE",
      "overlong \xC0\xAF",
      "surrogate \xED\xA0\x80",
      "cut sequence \xC3",
      "beyond unicode \xF4\x90\x80\x80",
      "-rf",
      "2003-08-01T12:22:10.000000000Z 2003-08-01T12:22:10.000000000Z 00000000 x",
  };
  for (const int version : {1, 2}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // -86400 * 365 is the start of 1969, so the first version is also tried with an access time
      // before the epoch and the largest nanosecond value.
      TimeRecord record = Record(name, testing::kSummerFile, 5, -86400 * 365, 999999999);
      // The second version needs an absolute name, and here also carries a creation time of 0,
      // which must come back as present and not as "-".
      if (version == 2) {
        record = Record2(name, testing::kSummerFile, kLoggedModified | kLoggedCreated, 0);
      }
      const std::string line = EncodeTimeRecord(record, version);
      ASSERT_FALSE(line.empty());
      // The first line feed found must be the last byte. One left raw inside the name would split
      // the record in two for a reader that goes line by line.
      EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per record";
      for (const char c : line.substr(0, line.size() - 1)) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << "control byte " << +c;
      }
      // The byte before the line feed is the last of the name. A trailing blank there would be
      // lost in an editor that trims lines, and the checksum would then no longer fit.
      EXPECT_NE(line[line.size() - 2], ' ') << "nothing an editor could strip";
      // Decoding takes the line without its line feed. The view points into line, which must
      // therefore live until the decoding is done.
      const std::string_view text = std::string_view(line).substr(0, line.size() - 1);
      const auto decoded = DecodeTimeRecord(text, version);
      ASSERT_TRUE(decoded.has_value()) << line;
      EXPECT_EQ(*decoded, record);
      // 3 - version swaps the two versions: 1 gives 2, and 2 gives 1.
      EXPECT_FALSE(DecodeTimeRecord(text, 3 - version))
          << "a line of one version is none of the other";
    }
  }
}

TEST(TimeLogRecord, RecordsWithoutATimeOrANameAreNotWritten) {
  for (const int version : {1, 2}) {
    // Each version gets a name it accepts, so the empty results below come from the times and not
    // from the name.
    const std::string name = version == 1 ? "a" : "/a";
    EXPECT_EQ(EncodeTimeRecord(Record(""), version), "");
    TimeRecord no_time = Record(name);
    no_time.mtime = Timestamp();
    EXPECT_EQ(EncodeTimeRecord(no_time, version), "");
    // Nanoseconds must lie in 0 to 999999999. The modification time is tried one above that range
    // and the access time one below, and an empty string is the encoder's way of refusing.
    EXPECT_EQ(EncodeTimeRecord(Record(name, 0, 1000000000), version), "");
    EXPECT_EQ(EncodeTimeRecord(Record(name, 0, 0, 0, -1), version), "");
  }
  // What a version cannot say: a relative name in this one, which would name another file from
  // another folder; a creation time or a change of another time in the first one.
  EXPECT_EQ(EncodeTimeRecord(Record("a")), "");
  // A mask of 0 would give a line that names no changed time, so it is refused; 8 is refused as
  // well.
  EXPECT_EQ(EncodeTimeRecord(Record2("a", 0, 0)), "");
  EXPECT_EQ(EncodeTimeRecord(Record2("a", 0, 8)), "");
  EXPECT_EQ(Line1(Record2("a", 0, kLoggedModified, 0)), "");
  EXPECT_EQ(Line1(Record2("a", 0, kLoggedAccessed)), "");
}

TEST(TimeLogRecord, DamageOfAnyKindIsNoRecord) {
  const std::string good =
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg";
  // The sound line has to decode first. Otherwise the refusals below could come from a fault
  // common to all the lines and would show nothing about the damage.
  ASSERT_TRUE(DecodeTimeRecord(good, 1).has_value());
  // Most entries differ from the sound line in one place: a digit, the case of a letter, a
  // separator, an escape or a missing end. Lower-case hex in the checksum is refused even though
  // its value is the same. The last entry is one string, two records joined with no line feed,
  // because no comma stands between its two literals.
  const std::string damaged[] = {
      "2003-08-01T12:22:11.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpG",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325e3 Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E4 Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg\r",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jp",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 ",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z",
      "2003-08-01T12:22:10.12345678Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg",
      "2003-08-01 12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.123456789Z  2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.123456789 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\qbild.jpg",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\x0",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\nbild.jpg",
      "2003-08-01T12:22:10.123456789Z",
      "",
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg"
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg",
  };
  for (const std::string& line : damaged) {
    EXPECT_FALSE(DecodeTimeRecord(line, 1).has_value()) << line;
  }
  const std::string good2 =
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - modified 53DDE003 "
      "/home/ute/Urlaub\\nbild.jpg";
  // The same check on a sound line, here with the decoder's default version.
  ASSERT_TRUE(DecodeTimeRecord(good2).has_value());
  const std::string damaged2[] = {
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - modified 53DDE003 "
      "/home/ute/Urlaub\\nbild.jpG",
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - accessed 53DDE003 "
      "/home/ute/Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - Modified 53DDE003 "
      "/home/ute/Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z x modified 53DDE003 "
      "/home/ute/Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z modified 53DDE003 "
      "/home/ute/Urlaub\\nbild.jpg",
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - modified 53DDE003",
      "2003-08-01T12:22:10.000000000Z 2009-02-13T23:31:30.000000000Z - 53DDE003 /x",
  };
  for (const std::string& line : damaged2) {
    EXPECT_FALSE(DecodeTimeRecord(line).has_value()) << line;
  }
  // Every spelling of the changes but the writer's own, and a name made relative, even with
  // the checksum that fits them.
  for (const std::string changes :
       {"modified,", ",modified", "accessed,modified", "modified,modified", "", "m"}) {
    std::string line = EncodeTimeRecord(Record2("a"));
    // 8 is the length of "modified", so the whole column is swapped. The name "/a" cannot be hit
    // by the search.
    line.replace(line.find("modified"), 8, changes);
    line.pop_back();
    EXPECT_FALSE(DecodeTimeRecord(line).has_value()) << line;
  }
  {
    // A line of the first version is read with the default version here, and is no record.
    const std::string line = Line1(Record("a"));
    EXPECT_FALSE(DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1)));
  }
  // The same instant spelled another way (month 13, hour 24) is not how the writer writes it.
  for (const char* odd : {"2003-13-01T12:22:10.000000000Z", "2003-08-01T24:00:00.000000000Z",
                          "02003-08-01T12:22:10.000000000Z"}) {
    std::string line = EncodeTimeRecord(Record2("x"));
    // The first blank ends the first column, so the modification time alone is replaced. As plain
    // arithmetic, month 13 of 2003 would be January 2004 and hour 24 would be midnight of the next
    // day.
    line.replace(0, line.find(' '), odd);
    line.pop_back();
    EXPECT_FALSE(DecodeTimeRecord(line).has_value()) << line;
  }
}

TEST(TimeLogContents, RecordsCommentsAndTheFirstBadLine) {
  // The three modification times differ, and the names come back as "/a", "/b" and "/c".
  const std::string a = EncodeTimeRecord(Record2("a", 100));
  const std::string b = EncodeTimeRecord(Record2("b", 200));
  const std::string c = EncodeTimeRecord(Record2("c", 300));
  const std::string old_a = Line1(Record("a", 100)), old_b = Line1(Record("b", 200));
  const std::string header = std::string(kTimeLogHeader) + "\n";
  const std::string header1 = std::string(kTimeLogHeaderV1) + "\n";
  // Lines are counted from 1, and first_bad_line is 0 when there is none. cut is true when that
  // first bad line is the last of the text and has no line feed.
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> names;
    std::size_t first_bad_line;
    bool cut;
    int version = kTimeLogVersion;
  };
  const Case cases[] = {
      {"sound", header + a + "# von Hand\n\n" + b + c, {"/a", "/b", "/c"}, 0, false},
      {"cut last record", header + a + b + c.substr(0, 40), {"/a", "/b"}, 4, true},
      {"cut, then ended by a later run",
       header + a + c.substr(0, 40) + "\n" + b,
       {"/a", "/b"},
       3,
       false},
      {"damage in the middle", header + a + "x" + b + c, {"/a", "/c"}, 3, false},
      {"two bad lines: the first is named", header + "x\n" + a + "y\n", {"/a"}, 2, false},
      {"no header", a + b, {"/b"}, 1, false},
      {"header cut", header.substr(0, 10), {}, 1, true},
      {"empty", "", {}, 1, true},
      {"header only", header, {}, 0, false},
      // A log of the first version is read by its own rules, and only by them.
      {"version 1", header1 + old_a + "# von Hand\n" + old_b, {"a", "b"}, 0, false, 1},
      {"version 1 with a record of 2", header1 + old_a + b, {"a"}, 3, false, 1},
      {"version 2 with a record of 1", header + a + old_b, {"/a"}, 3, false},
      {"no header: records of 1 are no records", old_a + old_b + a, {"/a"}, 1, false},
      {"header of 1 after the first line", header + header1 + old_a, {}, 3, false},
  };
  // From here c is a case and hides the encoded record of the same name above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TimeLogContents contents = ParseTimeLog(c.text);
    std::vector<std::string> names;
    for (const TimeRecord& r : contents.records) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(contents.first_bad_line, c.first_bad_line);
    EXPECT_EQ(contents.first_bad_is_cut, c.cut);
    EXPECT_EQ(contents.version, c.version);

    // Read from a file, a block at a time, the same.
    testing::TempDir dir;
    WriteAll(dir / "log", c.text);
    // Parsing a string and reading a file must agree in full, so the file read is held against the
    // parsed records and the same expected values.
    const TimeLogRead read = ReadTimeLogFile(dir / "log");
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.not_a_file, NotAFile::None);
    EXPECT_FALSE(read.too_large);
    EXPECT_EQ(read.contents.records, contents.records);
    EXPECT_EQ(read.contents.first_bad_line, c.first_bad_line);
    EXPECT_EQ(read.contents.first_bad_is_cut, c.cut);
    EXPECT_EQ(read.contents.version, c.version);
  }
}

// --restore reads only a regular file, in bounded memory: what has no end is refused unread.
TEST(TimeLogFile, OnlyARegularFileOfBoundedSizeIsRead) {
  testing::TempDir dir;
  mkdir((dir / "ordner").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink((dir / "ordner").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(ReadTimeLogFile(dir / "ordner").not_a_file, NotAFile::Directory);
  EXPECT_EQ(ReadTimeLogFile(dir / "link").not_a_file, NotAFile::Directory) << "links followed";
  // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
  // here, so a reader that waited would hang the test.
  EXPECT_EQ(ReadTimeLogFile(dir / "fifo").not_a_file, NotAFile::Fifo) << "and no wait for a writer";
  EXPECT_EQ(ReadTimeLogFile("/dev/zero").not_a_file, NotAFile::Device);
  EXPECT_EQ(ReadTimeLogFile(dir / "fehlt").error->failure, FailureClass::FileNotFound);

  // Over the limit: refused, by its size or by what the read finds.
  const std::string header = std::string(kTimeLogHeader) + "\n";
  const std::string a = EncodeTimeRecord(Record2("a"));
  WriteAll(dir / "log", header + a + a);
  // The second argument is the largest size taken, in bytes. The file holds the header and two
  // records: a limit one record short refuses it, and a limit equal to its size still passes.
  EXPECT_TRUE(ReadTimeLogFile(dir / "log", header.size() + a.size()).too_large);
  EXPECT_FALSE(ReadTimeLogFile(dir / "log", header.size() + 2 * a.size()).too_large);

  // A line longer than any record is a bad line, and the records after it still count.
  WriteAll(dir / "long", header + a + std::string(kMaxTimeLogLine + 1, 'x') + "\n" + a +
                             std::string(3 * kMaxTimeLogLine, 'y'));
  // The lines are the header, a record, the overlong x line, a record, and a y line without an
  // end. Two records count, and the first bad line is 3. It has its line feed, so it is not called
  // cut, although the y line after it has none.
  const TimeLogRead read = ReadTimeLogFile(dir / "long");
  EXPECT_EQ(read.contents.records.size(), 2u);
  EXPECT_EQ(read.contents.first_bad_line, 3u);
  EXPECT_FALSE(read.contents.first_bad_is_cut);
  // The longest line taken is still a record; a byte more, and it is a bad line.
  const std::size_t fixed = EncodeTimeRecord(Record2("x")).size() - 3;  // all but "/x\n"
  for (const std::size_t extra : {0, 1}) {
    // The slash added by Record2 takes one byte, hence the - 1. The encoded line is then
    // kMaxTimeLogLine + extra bytes long plus its line feed, which does not count towards the
    // limit.
    const std::string line =
        EncodeTimeRecord(Record2(std::string(kMaxTimeLogLine - fixed - 1 + extra, 'n')));
    ASSERT_EQ(line.size(), kMaxTimeLogLine + extra + 1);
    WriteAll(dir / "longest", header + line);
    const TimeLogRead longest = ReadTimeLogFile(dir / "longest");
    EXPECT_EQ(longest.contents.records.size(), 1 - extra);
    EXPECT_EQ(longest.contents.first_bad_line, 2 * extra);
  }
}

TEST(TimeLogContents, RestoreGoesBackwardsToEachFilesFirstTime) {
  // Files are ordered by their first record, last one first. The first records of a, b and c stand
  // at places 0, 1 and 3, so the plan is c, b, a. The later records a 3 and b 5 add no entry, and
  // their times are ignored.
  const std::vector<TimeRecord> records = {Record("a", 1), Record("b", 2), Record("a", 3),
                                           Record("c", 4), Record("b", 5)};
  const std::vector<TimeRecord> plan = PlanRestore(records);
  EXPECT_EQ(plan, (std::vector<TimeRecord>{Record("c", 4), Record("b", 2), Record("a", 1)}));
  EXPECT_TRUE(PlanRestore({}).empty());
  // Every time some run changed is put back, each to its first recorded value.
  const std::vector<TimeRecord> mixed = {Record2("a", 1, kLoggedAccessed), Record2("b", 2),
                                         Record2("a", 3, kLoggedModified | kLoggedCreated)};
  const std::vector<TimeRecord> merged = PlanRestore(mixed);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[1].name, "/a");
  EXPECT_EQ(merged[1].mtime.Seconds(), 1);
  EXPECT_EQ(merged[1].changes, kLoggedModified | kLoggedAccessed | kLoggedCreated);
  EXPECT_EQ(PlanRestore({Record2("c", 1, kLoggedAccessed)})[0].changes, kLoggedAccessed);
}

// The compact plan --restore keeps: read from the file as it comes, the same files in the same
// order as PlanRestore, and each found by its exact name only.
TEST(TimeLogContents, CompactPlanFromAFileMatchesThePlanAndFindsByExactName) {
  testing::TempDir dir;
  // This first record of "/ab" says only that the access time changed; a later one adds the
  // modification time. Its odd nanoseconds show below that the first record's values are kept.
  TimeRecord accessed = Record2("ab", 7, kLoggedAccessed, 99);
  accessed.atime_ns = 123456789;
  const std::vector<TimeRecord> records = {
      Record2("a", 1),    accessed,
      Record2("a\nb", 3), Record2("a", 4, kLoggedAccessed),
      Record2("ab", 5),   Record2("b", 6, kLoggedModified | kLoggedCreated, 0)};
  std::string text(kTimeLogHeader);
  text += '\n';
  for (const TimeRecord& r : records) text += EncodeTimeRecord(r);
  WriteAll(dir / "log", text);
  RestorePlan plan;
  // Given a plan, the reader hands it the records as they come and leaves contents.records empty;
  // bad lines are still reported in contents.
  const TimeLogRead read = ReadTimeLogFile(dir / "log", kMaxTimeLogBytes, &plan);
  EXPECT_TRUE(read.contents.records.empty()) << "the records went to the plan only";
  EXPECT_EQ(read.contents.first_bad_line, 0u);
  const std::vector<TimeRecord> expected = PlanRestore(records);
  // Six records name four files, so both plans hold four entries: "/b", the name with the line
  // feed, "/ab" and "/a".
  ASSERT_EQ(plan.size(), expected.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan.Record(i), expected[i]) << i;
    EXPECT_EQ(plan.Name(i), expected[i].name);
    EXPECT_EQ(plan.Find(expected[i].name), expected[i]);
  }
  EXPECT_EQ(plan.Find("/ab")->atime_ns, 123456789);
  EXPECT_EQ(plan.Find("/ab")->changes, kLoggedAccessed | kLoggedModified);
  EXPECT_TRUE(plan.Find("/b")->btime.IsValid()) << "a creation time at the epoch is one";
  // These are near misses: "/a\n" is the start of a stored name, "/abc" extends one, and "a" lacks
  // the slash. A lookup by prefix would wrongly find some of them.
  for (const std::string_view absent : {"", "/", "/a\n", "/abc", "a", "/c"}) {
    EXPECT_FALSE(plan.Find(absent)) << absent;
  }
  RestorePlan empty;
  // No file was read into this plan, so the test finishes it by hand before it asks for anything.
  empty.Finish();
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_FALSE(empty.Find("/a"));
}

TEST(TimeLogWriter, CreatesAppendsAndEndsACutLine) {
  testing::TempDir dir;
  const std::string path = dir / "zeiten.log";
  {
    // The block ends this writer's life before the file is altered from outside and opened again.
    auto opened = TimeLogWriter::Open(path);
    ASSERT_EQ(opened.problem, TimeLogWriter::OpenProblem::None);
    ASSERT_TRUE(opened.log.has_value());
    EXPECT_EQ(ReadAll(path), std::string(kTimeLogHeader) + "\n") << "the header at once";
    // Append returns an error if there is one, so false means the record was written.
    EXPECT_FALSE(opened.log->Append(Record2("a\nb", 1)));
    EXPECT_EQ(ReadAll(path),
              std::string(kTimeLogHeader) + "\n" + EncodeTimeRecord(Record2("a\nb", 1)))
        << "each record is in the file as soon as Append returns";
  }
  // A run killed in the middle of a record, then another run on the same log.
  WriteAll(path, ReadAll(path) + EncodeTimeRecord(Record2("cut")).substr(0, 20));
  {
    // Opening has to end the 20-byte stump with a line feed. Without that, the next record would
    // be glued to it and both would be lost.
    auto opened = TimeLogWriter::Open(path);
    ASSERT_TRUE(opened.log.has_value());
    EXPECT_FALSE(opened.log->Append(Record2("c")));
  }
  const TimeLogContents contents = ParseTimeLog(ReadAll(path));
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[0], Record2("a\nb", 1));
  EXPECT_EQ(contents.records[1], Record2("c"));
  EXPECT_EQ(contents.first_bad_line, 3u);
  EXPECT_FALSE(contents.first_bad_is_cut);
}

TEST(TimeLogWriter, RefusesWhatIsNoLogAndLeavesItAsItWas) {
  testing::TempDir dir;
  const std::string text = dir.MakeFile("brief.txt", "Sehr geehrte Damen und Herren\n");
  // A first line that merely resembles a header must not pass either: this one ends in 12, while
  // the tests here know versions 1 and 2.
  const std::string prefix = dir.MakeFile("prefix", "# tempalor-cli Zeitenprotokoll 12\n");
  mkdir((dir / "ordner").c_str(), 0755);
  for (const std::string& path : {text, prefix}) {
    // The facts are taken before Open and compared after both calls, so a refusal that had already
    // written to the file would show.
    const testing::FileFacts before = testing::ReadFacts(path);
    EXPECT_EQ(TimeLogWriter::Open(path).problem, TimeLogWriter::OpenProblem::NotALog) << path;
    EXPECT_EQ(TimeLogWriter::Check(path).problem, TimeLogWriter::OpenProblem::NotALog) << path;
    EXPECT_EQ(testing::ReadFacts(path), before) << path;
  }
  // A log of the first version is left as it is: its names are relative to another folder.
  const std::string old_log =
      dir.MakeFile("alt.log", std::string(kTimeLogHeaderV1) + "\n" + Line1(Record("a")));
  {
    const testing::FileFacts before = testing::ReadFacts(old_log);
    // An old log has its own problem value, so a caller can tell it from a file that is no log at
    // all.
    EXPECT_EQ(TimeLogWriter::Open(old_log).problem, TimeLogWriter::OpenProblem::OldVersion);
    EXPECT_EQ(TimeLogWriter::Check(old_log).problem, TimeLogWriter::OpenProblem::OldVersion);
    EXPECT_EQ(testing::ReadFacts(old_log), before);
  }
  EXPECT_EQ(TimeLogWriter::Open(dir / "ordner").problem, TimeLogWriter::OpenProblem::NotALog);
  EXPECT_EQ(TimeLogWriter::Check(dir / "ordner").problem, TimeLogWriter::OpenProblem::NotALog);
  // A folder in place of the log is no log, but a missing parent folder is an error of the system,
  // with the cause given in error.
  auto missing_folder = TimeLogWriter::Open(dir / "fehlt/zeiten.log");
  EXPECT_EQ(missing_folder.problem, TimeLogWriter::OpenProblem::System);
  EXPECT_EQ(missing_folder.error.failure, FailureClass::FileNotFound);

  // A check makes nothing, and finds nothing wrong with a log yet to be made.
  const auto checked = TimeLogWriter::Check(dir / "neu.log");
  EXPECT_EQ(checked.problem, TimeLogWriter::OpenProblem::None);
  EXPECT_FALSE(checked.log.has_value());
  // The file must still be missing after the check, so stat has to fail.
  struct stat st {};
  EXPECT_NE(stat((dir / "neu.log").c_str(), &st), 0);
}

}  // namespace
}  // namespace tempalor
