// Each file's new time from the file itself or beside it: its name, its metadata, the file of
// the same name in another tree, a CSV file, another of its own times, in a chain. Real files in
// Central European time, each run checked over the whole folder: nothing moves but the
// modification times meant to, and no access time of a file read, to the nanosecond.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "cli_run.h"
#include "support/cet_rules.h"
#include "support/fixed_clock.h"
#include "support/folder_facts.h"
#include "support/metadata_bytes.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::Ascii;
using testing::Bytes;
using testing::CetCompose;
using testing::FolderFacts;
using testing::kSummerFile;
using testing::kToday;
using testing::TempDir;
using testing::Utc;

using testing::CliResult;

CliResult RunTool(const std::vector<std::string>& args) {
  const FixedClock clock(Timestamp::FromSeconds(kToday));
  testing::StringSource in;
  return testing::RunCliCaught(args, in, {RealFileSystem(), clock});
}

struct timespec MTimeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// A JPEG whose Exif block holds these tags.
Bytes ExifJpeg(const std::vector<testing::IfdEntry>& exif) {
  testing::TiffLayout layout;
  layout.exif = exif;
  return testing::Jpeg(testing::JpegSegment(0xE1, Bytes("Exif\0\0", 6) + BuildTiff(layout)));
}

// Files in a folder that is the working folder during each run, so that names may be relative.
class TimeSources : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(start_); }

  // The file with these contents, its modification time with nanoseconds and an access time
  // long before it: a read that the system does not keep from it moves it.
  std::string File(const std::string& name, const std::string& contents = "Inhalt",
                   std::int64_t mtime = kSummerFile, long ns = 0) {
    const std::string path = dir.MakeFile(name, contents, mtime);
    testing::SetOddAccessTime(path);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), ns}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    return name;
  }

  // written: names relative to the folder.
  CliResult RunChecked(const std::vector<std::string>& args, const std::set<std::string>& written) {
    const FolderFacts before = testing::ReadFolderFacts(dir.path());
    CliResult r = RunTool(args);
    std::set<std::string> paths;
    for (const std::string& name : written) paths.insert(dir / name);
    for (const std::string& difference :
         testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), paths)) {
      ADD_FAILURE() << difference;
    }
    return r;
  }

  void ExpectMTime(const std::string& name, std::int64_t seconds, long ns = 0) {
    const struct timespec t = MTimeOf(dir / name);
    EXPECT_EQ(t.tv_sec, seconds) << name << " is " << t.tv_sec - seconds << " s off";
    EXPECT_EQ(t.tv_nsec, ns) << name;
  }

  TempDir dir;
  TempDir elsewhere;  // trees and CSV files, outside the folder checked

 private:
  std::filesystem::path start_;
};

TEST_F(TimeSources, EachNameFormSetsWhatItSays) {
  struct Case {
    const char* name;
    std::int64_t expected;
    long ns;
    const char* shown;  // the new time as the preview shows it
  };
  const Case cases[] = {
      {"IMG_20230101_120000.jpg", CetCompose(2023, 1, 1, 12, 0, 0), 0, "01.01.2023 12:00:00"},
      {"VID_20210615_091500.mp4", CetCompose(2021, 6, 15, 9, 15, 0), 0, "15.06.2021 09:15:00"},
      {"20190714_160533.jpg", CetCompose(2019, 7, 14, 16, 5, 33), 0, "14.07.2019 16:05:33"},
      {"2023-01-01 12.00.00.jpg", CetCompose(2023, 1, 1, 12, 0, 0), 0, "01.01.2023 12:00:00"},
      {"Screenshot_2023-03-05-08-30-15.png", CetCompose(2023, 3, 5, 8, 30, 15), 0,
       "05.03.2023 08:30:15"},
      // UTC, to the millisecond: 18:30:12 UTC is 19:30:12 in winter.
      {"PXL_20221224_183012345.jpg", Utc(2022, 12, 24, 18, 30, 12), 345000000,
       "24.12.2022 19:30:12"},
      // A date only: the file keeps its time of day (14:22:10).
      {"IMG-20220121-WA0004.jpg", CetCompose(2022, 1, 21, 14, 22, 10), 0, "21.01.2022 14:22:10"},
  };
  std::vector<std::string> args = {"--from-name"};
  std::set<std::string> written;
  for (const Case& c : cases) {
    args.push_back(File(c.name));
    written.insert(c.name);
  }
  CliResult preview = RunChecked(
      [&] {
        std::vector<std::string> dry = args;
        dry.push_back("--dry-run");
        return dry;
      }(),
      {});
  EXPECT_EQ(preview.status, kExitSuccess) << preview.err;
  for (const Case& c : cases) {
    EXPECT_NE(
        preview.out.find(std::string(c.name) + " 01.08.2003 14:22:10 -> " + c.shown + " (Name)\n"),
        std::string::npos)
        << preview.out;
  }
  const CliResult r = RunChecked(args, written);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_TRUE(r.out.starts_with("Quellen: --from-name\n")) << r.out;
  for (const Case& c : cases) ExpectMTime(c.name, c.expected, c.ns);
}

TEST_F(TimeSources, AFileNoSourceDatesIsLeftNamedAndCounted) {
  const std::string dated = File("IMG_20230101_120000.jpg");
  const std::string plain = File("urlaub.jpg", ExifJpeg({Ascii(0x013B, "Niemand")}));
  const std::string bad_date = File("IMG_20231301_120000.jpg");  // a 13th month is no date
  const CliResult r =
      RunChecked({"--from-metadata", "--from-name", plain, dated, bad_date}, {dated});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(
      r.err,
      "tempalor-cli: urlaub.jpg: keine Zeit gefunden (--from-metadata, --from-name)\n"
      "tempalor-cli: IMG_20231301_120000.jpg: keine Zeit gefunden (--from-metadata, --from-name)\n"
      "Ohne gefundene Zeit: 2\n");
  ExpectMTime(dated, CetCompose(2023, 1, 1, 12, 0, 0));
  ExpectMTime(plain, kSummerFile);

  // The skip rules come first: a read-only photo is neither read nor changed, a folder neither.
  const std::string locked = File("gesperrt.jpg", ExifJpeg({Ascii(0x9003, "2019:07:14 16:05:33")}));
  ASSERT_EQ(chmod((dir / locked).c_str(), 0444), 0);
  std::filesystem::create_directory(dir / "IMG_20230101_120000");
  const CliResult skipped =
      RunChecked({"--from-metadata", "--from-name", locked, "IMG_20230101_120000"}, {});
  EXPECT_EQ(skipped.status, kExitSuccess) << skipped.err;
  EXPECT_NE(skipped.err.find("Schreibgeschützte Dateien: 1\nVerzeichnisse: 1\n"), std::string::npos)
      << skipped.err;
  ExpectMTime(locked, kSummerFile);
}

TEST_F(TimeSources, TheFirstSourceThatYieldsWins) {
  const Bytes exif = ExifJpeg({Ascii(0x9003, "2019:07:14 16:05:33")});
  const std::int64_t from_exif = CetCompose(2019, 7, 14, 16, 5, 33);
  const std::int64_t from_name = CetCompose(2023, 1, 1, 12, 0, 0);
  // A date only: the time of day stays the file's.
  const std::int64_t from_pattern = CetCompose(2020, 2, 29, 14, 22, 10);
  struct Case {
    std::vector<std::string> chain;
    std::int64_t both;  // a file with EXIF and a name date
    std::int64_t name_only;
    const char* head;
  };
  const Case cases[] = {
      {{"--from-metadata", "--from-name"},
       from_exif,
       from_name,
       "Quellen: --from-metadata, --from-name\n"},
      {{"--from-name", "--from-metadata"},
       from_name,
       from_name,
       "Quellen: --from-name, --from-metadata\n"},
      // A pattern with --from-name is tried before the built-in forms, wherever given.
      {{"--from-name", "--from-metadata", "--name-pattern", "IMG_*_%d.%m.%Y.*"},
       from_pattern,
       from_name,
       "Quellen: --from-name, --from-metadata\n"},
      // Without it, a pattern stands where it is given.
      {{"--from-metadata", "--name-pattern", "IMG_*_%d.%m.%Y.*"},
       from_exif,
       kSummerFile,
       "Quellen: --from-metadata, --name-pattern\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const std::string tag = std::to_string(++n);
    const std::string both = File("IMG_20230101_120000_29.02.2020." + tag + ".jpg", exif);
    const std::string name_only = File("IMG_20230101_120000." + tag + ".jpg");
    std::vector<std::string> args = c.chain;
    args.insert(args.end(), {both, name_only});
    const std::set<std::string> written =
        c.name_only == kSummerFile ? std::set<std::string>{both} : std::set{both, name_only};
    const CliResult r = RunChecked(args, written);
    EXPECT_EQ(r.status, c.name_only == kSummerFile ? kExitFailure : kExitSuccess) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.head)) << r.out;
    ExpectMTime(both, c.both);
    ExpectMTime(name_only, c.name_only);
  }
}

TEST_F(TimeSources, ATreeAndACsvSetTimesToTheNanosecond) {
  std::filesystem::create_directories(elsewhere / "baum/unter");
  std::filesystem::create_directory(dir / "unter");
  const std::string in_tree = File("unter/a.txt");
  const std::string top = File("b.txt");
  const std::string missing = File("c.txt");
  const std::string absolute = File("e.txt");
  for (const auto& [name, ns] :
       {std::pair{"baum/unter/a.txt", 123456789L}, {"baum/b.txt", 1L}, {"baum/e.txt", 2L}}) {
    const std::string path = elsewhere.MakeFile(name, "x");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, ns}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // A listed absolute name has no place in another tree.
  const CliResult tree =
      RunChecked({"--from-tree", elsewhere / "baum", in_tree, "./" + top, missing, dir / absolute},
                 {in_tree, top});
  EXPECT_EQ(tree.status, kExitFailure);
  ExpectMTime(in_tree, 1500000000, 123456789);
  ExpectMTime(top, 1500000000, 1);
  ExpectMTime(missing, kSummerFile);
  ExpectMTime(absolute, kSummerFile);
  EXPECT_NE(tree.err.find(dir / absolute + ": keine Zeit gefunden (--from-tree)"),
            std::string::npos)
      << tree.err;
  EXPECT_NE(tree.err.find("Ohne gefundene Zeit: 2\n"), std::string::npos) << tree.err;

  // The CSV's names are the list when none is given; its names are relative to the working
  // folder, whatever form they take.
  const std::string d = File("d e.txt");
  const std::string unreadable = File("f.txt");
  testing::WriteAll(elsewhere / "zeiten.csv",
                    "time,name\r\n"
                    "2019-07-14T16:05:33.987654321+02:00,unter/a.txt\r\n"
                    "\"25.12.2026 17:03:29\",./b.txt\r\n"
                    "2020-02-29 23:59:59,\"d e.txt\"\r\n"
                    "kein Datum,f.txt\r\n");
  const CliResult csv = RunChecked({"--from-csv", elsewhere / "zeiten.csv"}, {in_tree, top, d});
  EXPECT_EQ(csv.status, kExitFailure);
  EXPECT_EQ(csv.err,
            "tempalor-cli: f.txt: keine Zeit gefunden (--from-csv)\nOhne gefundene Zeit: 1\n");
  ExpectMTime(in_tree, Utc(2019, 7, 14, 14, 5, 33), 987654321);
  ExpectMTime(top, CetCompose(2026, 12, 25, 17, 3, 29));
  ExpectMTime(d, CetCompose(2020, 2, 29, 23, 59, 59));
  ExpectMTime(unreadable, kSummerFile);
  ExpectMTime(missing, kSummerFile);  // not in the CSV: not in the list

  // A name in the CSV is the file, however the command line names it.
  testing::WriteAll(elsewhere / "absolut.csv", dir / "d e.txt" + ",2021-06-01T10:00:00Z\n");
  const CliResult by_absolute =
      RunChecked({"--from-csv", elsewhere / "absolut.csv", "d e.txt"}, {d});
  EXPECT_EQ(by_absolute.status, kExitSuccess) << by_absolute.err;
  ExpectMTime(d, Utc(2021, 6, 1, 10, 0, 0));

  // Names given: only those, the CSV for their times; --shift moves what was found.
  const CliResult shifted = RunChecked(
      {"--from-csv", elsewhere / "zeiten.csv", "--shift", "+1h", "unter/a.txt"}, {in_tree});
  EXPECT_EQ(shifted.status, kExitSuccess) << shifted.err;
  EXPECT_TRUE(shifted.out.starts_with("Quellen: --from-csv\nVerschiebung: +1h\n")) << shifted.out;
  ExpectMTime(in_tree, Utc(2019, 7, 14, 15, 5, 33), 987654321);
}

TEST_F(TimeSources, AnotherOfTheFilesOwnTimes) {
  const std::string a = File("a.txt", "a", kSummerFile, 5);
  struct statx sx {};
  ASSERT_EQ(statx(AT_FDCWD, (dir / a).c_str(), 0, STATX_BTIME | STATX_ATIME, &sx), 0);
  const CliResult accessed = RunChecked({"--from-accessed", a}, {a});
  EXPECT_EQ(accessed.status, kExitSuccess) << accessed.err;
  ExpectMTime(a, sx.stx_atime.tv_sec, static_cast<long>(sx.stx_atime.tv_nsec));

  const CliResult created = RunChecked({"--from-created", a}, {a});
  if (sx.stx_mask & STATX_BTIME) {
    EXPECT_EQ(created.status, kExitSuccess) << created.err;
    ExpectMTime(a, sx.stx_btime.tv_sec, static_cast<long>(sx.stx_btime.tv_nsec));
  } else {
    // No creation time reported: no stand-in.
    EXPECT_EQ(created.status, kExitFailure);
    EXPECT_NE(created.err.find("keine Zeit gefunden (--from-created)"), std::string::npos);
  }
}

// With several times set, another tree's file gives each from its counterpart, as touch -r
// does; a source of one moment gives it to each. A name a walk found is relative to the folder
// walked.
TEST_F(TimeSources, LikeForLikeAndNamesAWalkFound) {
  std::filesystem::create_directories(elsewhere / "baum/sub");
  std::filesystem::create_directories(dir / "fotos/sub");
  const std::string walked = File("fotos/sub/a.txt");
  const std::string named = File("IMG_20230101_120000.jpg");
  const std::string counterpart = elsewhere.MakeFile("baum/sub/a.txt", "x");
  const struct timespec times[2] = {{1400000000, 11}, {1500000000, 22}};
  ASSERT_EQ(utimensat(AT_FDCWD, counterpart.c_str(), times, 0), 0);

  const CliResult tree =
      RunTool({"--set", "modified,accessed", "--from-tree", elsewhere / "baum", "-R", "fotos"});
  EXPECT_EQ(tree.status, kExitSuccess) << tree.err;
  ExpectMTime(walked, 1500000000, 22);
  struct stat st {};
  ASSERT_EQ(stat((dir / walked).c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1400000000);
  EXPECT_EQ(st.st_atim.tv_nsec, 11);

  const CliResult name = RunTool({"--set", "modified,accessed", "--from-name", named});
  EXPECT_EQ(name.status, kExitSuccess) << name.err;
  ASSERT_EQ(stat((dir / named).c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, CetCompose(2023, 1, 1, 12, 0, 0));
  EXPECT_EQ(st.st_atim.tv_sec, CetCompose(2023, 1, 1, 12, 0, 0));

  // The modification time given to the access time: no longer its own source alone.
  const std::string c = File("c.txt", "c", kSummerFile, 77);
  const CliResult own = RunTool({"--set", "modified,accessed", "--from-modified", c});
  EXPECT_EQ(own.status, kExitSuccess) << own.err;
  ASSERT_EQ(stat((dir / c).c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, kSummerFile);
  EXPECT_EQ(st.st_atim.tv_nsec, 77);
  ExpectMTime(c, kSummerFile, 77);
}

// A run from the sources keeps the old times in a log that puts them back; names come from a
// list as well as from the command line.
TEST_F(TimeSources, TheOldTimesAreSavedAndPutBackAndListsWork) {
  const std::string a = File("IMG_20230101_120000.jpg", "a", kSummerFile, 123);
  const std::string b = File("20190714_160533.jpg", "b", kSummerFile + 60, 456);
  testing::WriteAll(elsewhere / "liste", b + std::string(1, '\0'));
  const std::string log = elsewhere / "zeiten.log";
  const CliResult run = RunChecked({"--from-name", "--save-times", log, "--jobs", "2",
                                    "--files-from", elsewhere / "liste", "-0", a},
                                   {a, b});
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  ExpectMTime(a, CetCompose(2023, 1, 1, 12, 0, 0));
  ExpectMTime(b, CetCompose(2019, 7, 14, 16, 5, 33));
  const CliResult back = RunChecked({"--restore", log}, {a, b});
  EXPECT_EQ(back.status, kExitSuccess) << back.err;
  ExpectMTime(a, kSummerFile, 123);
  ExpectMTime(b, kSummerFile + 60, 456);
}

TEST_F(TimeSources, SourcesThatDoNotFitAreUsageErrors) {
  const std::string a = File("a.txt");
  const std::vector<std::vector<std::string>> cases = {
      {"--from-modified", a},
      {"--set", "accessed", "--from-accessed", a},
      {"--from-name", "--folders-from-newest", a},
      {"--from-name", "--date", "1.1.2020", a},
      {"--time", "8", "--from-metadata", a},
      {"--from-tree", "x", "--reference", a, a},
      {"--from-name", "--now", a},
      {"--restore", "log", "--from-name"},
      {"--name-pattern", "%Y", a},  // no month and day
      {"--from-name"},              // no file
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const CliResult r = RunChecked(args, {});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Aufruf:"), std::string::npos) << r.err;
  }
  // Nor does a tree that is no folder.
  for (const std::string& tree : {dir / "fehlt", dir / a}) {
    const CliResult r = RunChecked({"--from-tree", tree, a}, {});
    EXPECT_EQ(r.status, kExitUsage) << tree;
    EXPECT_EQ(r.out, "") << tree;
  }
  // A CSV that cannot be read to its end touches nothing.
  testing::WriteAll(elsewhere / "kaputt.csv", "name,time\na.txt,\"2020-01-01\n");
  const CliResult broken = RunChecked({"--from-csv", elsewhere / "kaputt.csv", a}, {});
  EXPECT_EQ(broken.status, kExitUsage);
  EXPECT_NE(broken.err.find("kaputt.csv, Zeile 2"), std::string::npos) << broken.err;
}

}  // namespace
}  // namespace tempalor
