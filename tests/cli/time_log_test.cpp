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

TimeRecord Record(std::string name, std::int64_t mtime = testing::kSummerFile,
                  std::int32_t mtime_ns = 0, std::int64_t atime = testing::kOtherAccess,
                  std::int32_t atime_ns = 0) {
  return {std::move(name), Timestamp::FromSeconds(mtime), mtime_ns, Timestamp::FromSeconds(atime),
          atime_ns};
}

// Checksums worked out apart from this code (zlib's crc32 of the line before the name's field).
TEST(TimeLogRecord, LinesAPersonCanRead) {
  EXPECT_EQ(EncodeTimeRecord(Record("Urlaub\nbild.jpg", testing::kSummerFile, 123456789)),
            "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 "
            "Urlaub\\nbild.jpg\n");
  EXPECT_EQ(EncodeTimeRecord(Record("März \\ \n\0\xFF "s, testing::kSummerFile, 123456789)),
            "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z CABD6023 "
            "März \\\\ \\n\\x00\\xFF\\x20\n");
  EXPECT_EQ(EncodeTimeRecord(Record("a", -1, 999999999, 16725225600, 1)),
            "1969-12-31T23:59:59.999999999Z 2500-01-01T00:00:00.000000001Z 9481C5C7 a\n");
}

TEST(TimeLogRecord, EveryNameComesBackByteForByte) {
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
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const TimeRecord record = Record(name, testing::kSummerFile, 5, -86400 * 365, 999999999);
    const std::string line = EncodeTimeRecord(record);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per record";
    for (const char c : line.substr(0, line.size() - 1)) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << "control byte " << +c;
    }
    EXPECT_NE(line[line.size() - 2], ' ') << "nothing an editor could strip";
    const auto decoded = DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(decoded.has_value()) << line;
    EXPECT_EQ(*decoded, record);
  }
}

TEST(TimeLogRecord, RecordsWithoutATimeOrANameAreNotWritten) {
  EXPECT_EQ(EncodeTimeRecord(Record("")), "");
  EXPECT_EQ(EncodeTimeRecord({"a", Timestamp(), 0, Timestamp::FromSeconds(0), 0}), "");
  EXPECT_EQ(EncodeTimeRecord(Record("a", 0, 1000000000)), "");
  EXPECT_EQ(EncodeTimeRecord(Record("a", 0, 0, 0, -1)), "");
}

TEST(TimeLogRecord, DamageOfAnyKindIsNoRecord) {
  const std::string good =
      "2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\\nbild.jpg";
  ASSERT_TRUE(DecodeTimeRecord(good).has_value());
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
    EXPECT_FALSE(DecodeTimeRecord(line).has_value()) << line;
  }
  // The same instant spelled another way (month 13, hour 24) is not how the writer writes it.
  for (const char* odd : {"2003-13-01T12:22:10.000000000Z", "2003-08-01T24:00:00.000000000Z",
                          "02003-08-01T12:22:10.000000000Z"}) {
    std::string line = EncodeTimeRecord(Record("x"));
    line.replace(0, line.find(' '), odd);
    line.pop_back();
    EXPECT_FALSE(DecodeTimeRecord(line).has_value()) << line;
  }
}

TEST(TimeLogContents, RecordsCommentsAndTheFirstBadLine) {
  const std::string a = EncodeTimeRecord(Record("a", 100));
  const std::string b = EncodeTimeRecord(Record("b", 200));
  const std::string c = EncodeTimeRecord(Record("c", 300));
  const std::string header = std::string(kTimeLogHeader) + "\n";
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> names;
    std::size_t first_bad_line;
    bool cut;
  };
  const Case cases[] = {
      {"sound", header + a + "# von Hand\n\n" + b + c, {"a", "b", "c"}, 0, false},
      {"cut last record", header + a + b + c.substr(0, 40), {"a", "b"}, 4, true},
      {"cut, then ended by a later run",
       header + a + c.substr(0, 40) + "\n" + b,
       {"a", "b"},
       3,
       false},
      {"damage in the middle", header + a + "x" + b + c, {"a", "c"}, 3, false},
      {"two bad lines: the first is named", header + "x\n" + a + "y\n", {"a"}, 2, false},
      {"no header", a + b, {"b"}, 1, false},
      {"header cut", header.substr(0, 10), {}, 1, true},
      {"empty", "", {}, 1, true},
      {"header only", header, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TimeLogContents contents = ParseTimeLog(c.text);
    std::vector<std::string> names;
    for (const TimeRecord& r : contents.records) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(contents.first_bad_line, c.first_bad_line);
    EXPECT_EQ(contents.first_bad_is_cut, c.cut);
  }
}

TEST(TimeLogContents, RestoreGoesBackwardsToEachFilesFirstTime) {
  const std::vector<TimeRecord> records = {Record("a", 1), Record("b", 2), Record("a", 3),
                                           Record("c", 4), Record("b", 5)};
  const std::vector<TimeRecord> plan = PlanRestore(records);
  EXPECT_EQ(plan, (std::vector<TimeRecord>{Record("c", 4), Record("b", 2), Record("a", 1)}));
  EXPECT_TRUE(PlanRestore({}).empty());
}

TEST(TimeLogWriter, CreatesAppendsAndEndsACutLine) {
  testing::TempDir dir;
  const std::string path = dir / "zeiten.log";
  {
    auto opened = TimeLogWriter::Open(path);
    ASSERT_EQ(opened.problem, TimeLogWriter::OpenProblem::None);
    ASSERT_TRUE(opened.log.has_value());
    EXPECT_EQ(ReadAll(path), std::string(kTimeLogHeader) + "\n") << "the header at once";
    EXPECT_FALSE(opened.log->Append(Record("a\nb", 1, 2, 3, 4)));
    EXPECT_EQ(ReadAll(path),
              std::string(kTimeLogHeader) + "\n" + EncodeTimeRecord(Record("a\nb", 1, 2, 3, 4)))
        << "each record is in the file as soon as Append returns";
  }
  // A run killed in the middle of a record, then another run on the same log.
  WriteAll(path, ReadAll(path) + EncodeTimeRecord(Record("cut")).substr(0, 20));
  {
    auto opened = TimeLogWriter::Open(path);
    ASSERT_TRUE(opened.log.has_value());
    EXPECT_FALSE(opened.log->Append(Record("c")));
  }
  const TimeLogContents contents = ParseTimeLog(ReadAll(path));
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[0], Record("a\nb", 1, 2, 3, 4));
  EXPECT_EQ(contents.records[1], Record("c"));
  EXPECT_EQ(contents.first_bad_line, 3u);
  EXPECT_FALSE(contents.first_bad_is_cut);
}

TEST(TimeLogWriter, RefusesWhatIsNoLogAndLeavesItAsItWas) {
  testing::TempDir dir;
  const std::string text = dir.MakeFile("brief.txt", "Sehr geehrte Damen und Herren\n");
  const std::string prefix = dir.MakeFile("prefix", "# tempalor-cli Zeitenprotokoll 12\n");
  mkdir((dir / "ordner").c_str(), 0755);
  for (const std::string& path : {text, prefix}) {
    const testing::FileFacts before = testing::ReadFacts(path);
    EXPECT_EQ(TimeLogWriter::Open(path).problem, TimeLogWriter::OpenProblem::NotALog) << path;
    EXPECT_EQ(TimeLogWriter::Check(path).problem, TimeLogWriter::OpenProblem::NotALog) << path;
    EXPECT_EQ(testing::ReadFacts(path), before) << path;
  }
  EXPECT_EQ(TimeLogWriter::Open(dir / "ordner").problem, TimeLogWriter::OpenProblem::NotALog);
  EXPECT_EQ(TimeLogWriter::Check(dir / "ordner").problem, TimeLogWriter::OpenProblem::NotALog);
  auto missing_folder = TimeLogWriter::Open(dir / "fehlt/zeiten.log");
  EXPECT_EQ(missing_folder.problem, TimeLogWriter::OpenProblem::System);
  EXPECT_EQ(missing_folder.error.failure, FailureClass::FileNotFound);

  // A check makes nothing, and finds nothing wrong with a log yet to be made.
  const auto checked = TimeLogWriter::Check(dir / "neu.log");
  EXPECT_EQ(checked.problem, TimeLogWriter::OpenProblem::None);
  EXPECT_FALSE(checked.log.has_value());
  struct stat st {};
  EXPECT_NE(stat((dir / "neu.log").c_str(), &st), 0);
}

}  // namespace
}  // namespace tempalor
