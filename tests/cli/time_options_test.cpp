// The ways of making a new time other than typed fields: a shift, a reference file, the
// present, and putting back what a log of old times holds. Real files, and a check over the
// whole folder that nothing moved but the modification times meant to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "cli/time_log.h"
#include "cli_run.h"
#include "core/batch.h"
#include "support/cet_rules.h"
#include "support/fixed_clock.h"
#include "support/folder_facts.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::CetCompose;
using testing::FolderFacts;
using testing::kSummerFile;
using testing::kToday;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

using testing::CliResult;

// Runs the command line inside the test process, with a clock that stands at kToday, so results
// that depend on the present can be compared exactly. input is what the tool reads as standard
// input.
CliResult RunTool(const std::vector<std::string>& args, FileSystem& fs = RealFileSystem(),
                  const std::string& input = {}) {
  const FixedClock clock(Timestamp::FromSeconds(kToday));
  testing::StringSource in(input);
  return testing::RunCliCaught(args, in, {fs, clock});
}

// A failed stat is reported but does not stop the test. The structure starts out zeroed, so the
// caller then gets time 0 and not a random value.
struct timespec MTimeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// The modification time to the nanosecond; the access time left as it is.
void SetMTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time. ASSERT_EQ returns from the function when it fails, which is why this one
  // has to return void.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Files in one folder, and a run over them checked against the whole folder: every path not in
// `written` keeps every fact, and those in it keep all but their modification time.
class TimeOptions : public ::testing::Test {
 protected:
  // The modification time is set last, after the content is written and the access time is set, so
  // that neither step can move it. SetMTime in turn leaves the odd access time in place, and a run
  // that changes it is noticed.
  std::string File(const std::string& name, std::int64_t mtime = kSummerFile, long ns = 0) {
    const std::string path = dir.MakeFile(name, "contents of " + name, mtime);
    testing::SetOddAccessTime(path);
    SetMTime(path, mtime, ns);
    return path;
  }

  // Compares the facts of the whole folder before and after the run and reports each difference as
  // a failure. An empty `written` therefore means that the run must change nothing in the folder.
  // Logs belong in `elsewhere`, or they would themselves count as changes.
  CliResult RunChecked(const std::vector<std::string>& args, const std::set<std::string>& written,
                       FileSystem& fs = RealFileSystem(), const std::string& input = {}) {
    const FolderFacts before = testing::ReadFolderFacts(dir.path());
    CliResult r = RunTool(args, fs, input);
    for (const std::string& difference :
         testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), written)) {
      ADD_FAILURE() << difference;
    }
    return r;
  }

  void ExpectMTime(const std::string& path, std::int64_t seconds, long ns) {
    const struct timespec t = MTimeOf(path);
    // The message gives the distance in seconds, as a slip in the summer time rules shows at once
    // as 3600.
    EXPECT_EQ(t.tv_sec, seconds) << path << " is " << t.tv_sec - seconds << " s off";
    EXPECT_EQ(t.tv_nsec, ns) << path;
  }

  TempDir dir;
  TempDir elsewhere;  // for logs and lists, outside the folder checked
};

// --- --shift ---------------------------------------------------------------------------------

TEST_F(TimeOptions, ShiftMovesEachFileAcrossTheSpringAndAutumnChanges) {
  // shift is what is typed and normal the spelling expected in the output, which differs where
  // units can be combined.
  struct Case {
    const char* label;
    std::int64_t from;
    const char* shift;
    const char* normal;
    std::int64_t to;
  };
  // Days keep the local clock time, while hours, minutes and seconds are elapsed time. From 14:00
  // on 29 March 2003, 13:00 UTC, +1d gives 14:00 summer time, 12:00 UTC and so 23 hours later,
  // while +24h gives 15:00. For this reason +1440m is written as +24h and not as +1d. With -2d3h
  // the days go first: 27 October 9:00 becomes 25 October 9:00 summer time, and three hours
  // earlier is 6:00.
  const Case cases[] = {
      {"a day into summer time keeps 14:00", CetCompose(2003, 3, 29, 14, 0, 0), "+1d", "+1d",
       CetCompose(2003, 3, 30, 14, 0, 0)},
      {"a day into winter time keeps 14:00", CetCompose(2003, 10, 25, 14, 0, 0), "+1d", "+1d",
       CetCompose(2003, 10, 26, 14, 0, 0)},
      {"24 hours into summer time are 15:00", CetCompose(2003, 3, 29, 14, 0, 0), "+24h", "+24h",
       CetCompose(2003, 3, 30, 15, 0, 0)},
      {"24 hours into winter time are 13:00", CetCompose(2003, 10, 25, 14, 0, 0), "+1440m", "+24h",
       CetCompose(2003, 10, 26, 13, 0, 0)},
      {"back over the autumn change by days and hours", CetCompose(2003, 10, 27, 9, 0, 0), "-2d3h",
       "-2d3h", CetCompose(2003, 10, 25, 6, 0, 0)},
      {"half an hour, in seconds", kSummerFile, "+1800s", "+30m", kSummerFile + 1800},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The files of earlier cases stay in the folder: no later run may move them.
    const std::string file = File("bild " + std::to_string(++n), c.from, 250000000);
    const std::string other = File("anderes " + std::to_string(n), c.from + 600, 7);
    // Two files with different times go into each run, which shows that each is shifted from its
    // own time and not set to a common one.
    const CliResult r = RunChecked({"--shift", c.shift, file, other}, {file, other});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_TRUE(r.out.starts_with(std::string("Verschiebung: ") + c.normal + "\n")) << r.out;
    ExpectMTime(file, c.to, 250000000);  // each keeps its own part of a second
    // Ten minutes later is still on the same side of each clock change, so the expected time is
    // simply 600 s further on.
    ExpectMTime(other, c.to + 600, 7);
  }
}

// --- --reference -----------------------------------------------------------------------------

TEST_F(TimeOptions, ReferenceGivesItsTimeToTheNanosecondOrOnlyThePartNotTyped) {
  const std::string reference = File("vorlage.txt", kSummerFile, 123456789);
  struct Case {
    std::vector<std::string> typed;
    const char* head;
    std::int64_t seconds;
    long ns;
  };
  // What is typed replaces that part of the reference. A date alone keeps the time of day with its
  // fraction, so 123456789 ns remain. A time alone replaces the whole time of day, so the fraction
  // becomes 0.
  const Case cases[] = {
      {{}, "Referenz: 01.08.2003 14:22:10,123456789\n", kSummerFile, 123456789},
      {{"--date", "5.3.2003"},
       "Referenz: 01.08.2003 14:22:10,123456789\nDatum: 05.03.2003\n",
       CetCompose(2003, 3, 5, 14, 22, 10),
       123456789},
      {{"--time", "8"},
       "Referenz: 01.08.2003 14:22:10,123456789\nZeit: 08:00:00\n",
       CetCompose(2003, 8, 1, 8, 0, 0),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    // The expected seconds differ from case to case and so give each case its own file names.
    const std::string a = File("a" + std::to_string(c.seconds), 1000000000);
    const std::string b = File("b" + std::to_string(c.seconds), 1500000000, 1);
    std::vector<std::string> args = {"--reference", reference};
    args.insert(args.end(), c.typed.begin(), c.typed.end());
    args.insert(args.end(), {a, b});
    const CliResult r = RunChecked(args, {a, b});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.head)) << r.out;
    ExpectMTime(a, c.seconds, c.ns);
    ExpectMTime(b, c.seconds, c.ns);
    // The reference lies in the checked folder, and being read must not alter its time.
    ExpectMTime(reference, kSummerFile, 123456789);
  }
}

TEST_F(TimeOptions, AnUnreadableReferenceTouchesNothing) {
  const std::string file = File("a");
  const CliResult r = RunChecked({"--reference", dir / "fehlt", file}, {});
  // An unreadable reference counts as a usage error and ends the run before any output, unlike a
  // listed file that fails.
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(dir / "fehlt" + " wurde nicht gefunden."), std::string::npos) << r.err;
}

// --- --now -----------------------------------------------------------------------------------

TEST_F(TimeOptions, NowSetsThePresentAndKeepsTheSkipRules) {
  // The 5 ns must be gone afterwards: the fixed clock stands at a whole second, and the new time
  // replaces the fraction too.
  const std::string file = File("a", kSummerFile, 5);
  const std::string locked = File("gesperrt");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  mkdir((dir / "ordner").c_str(), 0755);
  // The read-only file and the folder are named but not listed as written. Passing over them does
  // not make the run a failure, so the status is still success.
  const CliResult r = RunChecked({"--now", file, locked, dir / "ordner"}, {file});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  // 13:00 is local winter time for the fixed clock, one hour ahead of UTC.
  EXPECT_TRUE(r.out.starts_with("Jetzt: 10.12.2026 13:00:00\n")) << r.out;
  ExpectMTime(file, kToday, 0);
  EXPECT_NE(r.err.find("Schreibgeschützte Dateien: 1\nVerzeichnisse: 1\n"), std::string::npos)
      << r.err;
}

// --- What does not go together ----------------------------------------------------------------

TEST(TimeOptionsArguments, OneWayOfMakingTheTimePerRun) {
  // The first cases join two ways of making the time. --reference with both a date and a time has
  // nothing left to supply, and --restore takes its files and times from the log alone. Of the
  // spans, "1.5h" has a fraction, "+1h1d" has its units out of order and "+90" has no unit. In
  // "--shift --now" an option stands where the span belongs. The last case saves times but gives
  // no new one.
  const std::vector<std::string> cases[] = {
      {"--shift", "+1h", "--date", "1.1.2003", "a"},
      {"--shift", "+1h", "--time", "8", "a"},
      {"--shift", "+1h", "--reference", "a", "a"},
      {"--shift", "+1h", "--now", "a"},
      {"--now", "--date", "1.1.2003", "a"},
      {"--now", "--reference", "a", "a"},
      {"--reference", "a", "--date", "1.1.2003", "--time", "8", "a"},
      {"--restore", "log", "--date", "1.1.2003"},
      {"--restore", "log", "--shift", "+1h"},
      {"--restore", "log", "a"},
      {"--restore", "log", "--files-from", "-"},
      {"--shift", "1.5h", "a"},
      {"--shift", "+1h1d", "a"},
      {"--shift", "+90", "a"},
      {"--shift", "--now", "a"},
      {"--save-times", "log", "a"},
  };
  for (const auto& args : cases) {
    // A new recording file system for each case shows that the arguments are refused before any
    // file is read or written.
    testing::WrappedFileSystem fs;
    const CliResult r = RunTool(args, fs);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tempalor-cli: ")) << r.err;
    EXPECT_TRUE(fs.reads.empty());
    EXPECT_TRUE(fs.writes.empty());
  }
}

// A shift beyond the longest is refused with the range it names, as a malformed one is, before
// any file is touched; the longest itself is a shift.
TEST(TimeOptionsArguments, AShiftBeyondTheRangeIsRefusedWithTheRange) {
  const std::string range = " von höchstens 3652425 Tagen (10.000 Jahren)";
  // 3652425 days are 87658200 hours or 315569520000 seconds, so the first four spans lie one unit
  // outside the range. The last one is malformed and gets the same message.
  for (const char* shift : {"+3652426d", "-3652426d", "+87658201h", "-315569520001s", "+1h1d"}) {
    SCOPED_TRACE(shift);
    testing::WrappedFileSystem fs;
    const CliResult r = RunTool({"--shift", shift, "a"}, fs);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tempalor-cli: „" + std::string(shift) +
                                  "“ ist keine Verschiebung wie +1h, -2d3h, +30m oder +45s" +
                                  range + "\n"))
        << r.err;
    EXPECT_TRUE(fs.reads.empty());
    EXPECT_TRUE(fs.writes.empty());
  }
  // These are the same longest span in days and in hours, once forward and once back. The run may
  // still fail over the file "a", so the test asks only that the shift itself is accepted.
  for (const char* shift : {"+3652425d", "-87658200h"}) {
    testing::WrappedFileSystem fs;
    const CliResult r = RunTool({"--shift", shift, "--dry-run", "a"}, fs);
    EXPECT_EQ(r.err.find(range), std::string::npos) << shift << ": " << r.err;
    EXPECT_NE(r.status, kExitUsage) << shift;
  }
}

TEST(TimeOptionsArguments, HelpNamesEveryWayOfMakingTheTime) {
  const CliResult r = RunTool({"--help"});
  EXPECT_EQ(r.status, kExitSuccess);
  for (const char* part : {"--restore PROTOKOLL [--dry-run]", "--shift SPANNE", "+1h, -2d3h",
                           "--reference DATEI", "--now", "--save-times PROTOKOLL",
                           "--restore PROTOKOLL", "tempalor-cli --restore zeiten.log"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

TEST_F(TimeOptions, ADryRunShowsTheShiftedTimeAndWritesNothing) {
  // The 9 ns do not appear in the expected output, which shows whole seconds.
  const std::string file = File("a", CetCompose(2003, 3, 29, 14, 0, 0), 9);
  // The empty set demands that no file changes. The name comes in on standard input, one per line.
  const CliResult r = RunChecked({"--shift", "+1d", "--dry-run", "--files-from", "-"}, {},
                                 RealFileSystem(), file + "\n");
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out, "Verschiebung: +1d\n" + file + " 29.03.2003 14:00:00 -> 30.03.2003 14:00:00\n");
}

// --- --save-times and --restore ------------------------------------------------------------------

TEST_F(TimeOptions, SavedTimesComeBackExactlyAndOnlyForTheFilesChanged) {
  const std::string log = elsewhere / "zeiten.log";
  const std::string a = File("a", 1000000000, 111);
  const std::string b = File("b mit\nzeilenumbruch", 1100000000, 222);
  const std::string c = File("c-\xFF-ungültig", 1200000000, 333);
  const std::string untouched = File("nie genannt", 1300000000, 444);
  const std::string locked = File("gesperrt", 1400000000, 555);
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  // Taken after the chmod, so the final comparison includes the read-only mode.
  const FolderFacts original = testing::ReadFolderFacts(dir.path());

  // Two runs into the same log; "a" changes in both and is named twice in the first, where its
  // second turn is passed over: a file changes once per run. One job, so that the records stand
  // in list order.
  CliResult r = RunChecked(
      {"--jobs", "1", "--save-times", log, "--date", "1.1.2010", "--files-from", "-", "-0"},
      {a, b, locked}, RealFileSystem(), a + '\0' + b + '\0' + locked + '\0' + a + '\0');
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  r = RunChecked({"--jobs", "1", "--save-times", log, "--shift", "+1h", a, c}, {a, c});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  const TimeLogContents saved = ParseTimeLog(ReadAll(log));
  EXPECT_EQ(saved.first_bad_line, 0u);
  std::vector<std::string> names;
  for (const TimeRecord& record : saved.records) names.push_back(record.name);
  // The read-only file is in the list but has no record. The second record of a holds the time set
  // by the first run, not the original one.
  ASSERT_EQ(names, (std::vector<std::string>{a, b, a, c})) << "one record per write";
  // The fraction of the first record is that of the original file, which the restore needs.
  EXPECT_EQ(saved.records[0].mtime_ns, 111);

  // A preview of the restore changes nothing.
  r = RunChecked({"--restore", log, "--dry-run"}, {});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;

  // Four records lead to three writes: a has two records, and its first one, with the original
  // time, wins.
  testing::WrappedFileSystem fs;
  r = RunChecked({"--restore", log}, {a, b, c}, fs);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(fs.writes, (std::vector<std::string>{c, b, a})) << "last changed, first put back";
  // The allowed set is empty here, so the modification times too must match the original folder,
  // down to the nanosecond.
  for (const std::string& difference :
       testing::CompareFolderFacts(original, testing::ReadFolderFacts(dir.path()), {})) {
    ADD_FAILURE() << "after the restore: " << difference;
  }
  (void)untouched;
}

TEST_F(TimeOptions, ADamagedLogRestoresWhatItCanAndNamesTheFirstBadRecord) {
  const std::string log = elsewhere / "zeiten.log";
  const std::string a = File("a", 1000000000, 1);
  const std::string b = File("b", 1100000000, 2);  // 2004-11-09T11:33:20Z
  const std::string c = File("c", 1200000000, 3);
  const std::string gone = File("weg", 1250000000, 4);
  // One job, so that the records stand in list order.
  ASSERT_EQ(RunTool({"--jobs", "1", "--save-times", log, "--time", "8", a, b, gone, c}).status,
            kExitSuccess);
  ASSERT_EQ(unlink(gone.c_str()), 0);
  // One digit of b's record changed, and the last record, c's, cut short.
  std::string text = ReadAll(log);
  ASSERT_NE(text.find("\n2004-11-09T11:33:20.000000002Z"), std::string::npos) << text;
  // Counted from the line feed, offset 4 is the last digit of the year, so 2004 becomes 2005. The
  // line still looks like a record, but its checksum no longer fits.
  text[text.find("\n2004-11-09T11:33:20.000000002Z") + 4] = '5';
  // Five bytes take the line feed and the end of the name of c, which leaves the last line without
  // an end.
  text.resize(text.size() - 5);
  WriteAll(log, text);

  CliResult r = RunChecked({"--restore", log}, {a});
  EXPECT_EQ(r.status, kExitFailure);
  ExpectMTime(a, 1000000000, 1);
  // b keeps 8:00 on its own date, the time set by the run, since its old time can no longer be
  // read.
  ExpectMTime(b, CetCompose(2004, 11, 9, 8, 0, 0), 0);  // its record is not believed
  ExpectMTime(c, CetCompose(2008, 1, 10, 8, 0, 0), 0);
  EXPECT_NE(r.err.find(log + ", Zeile 3: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(gone + " wurde nicht gefunden."), std::string::npos) << r.err;

  // A cut last record alone is enough for the failure, and names its line.
  TimeRecord c_record;
  c_record.name = c;
  c_record.mtime = c_record.atime = Timestamp::FromSeconds(1200000000);
  c_record.mtime_ns = c_record.atime_ns = 3;
  WriteAll(log,
           std::string(kTimeLogHeader) + "\n" + EncodeTimeRecord(c_record) + "2004-11-09T11:33");
  r = RunChecked({"--restore", log}, {c});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.err.find(log + ", Zeile 3: "), std::string::npos) << r.err;
  ExpectMTime(c, 1200000000, 3);
}

TEST_F(TimeOptions, ARestoreKeepsTheSkipRules) {
  const std::string log = elsewhere / "zeiten.log";
  const std::string a = File("a", 1000000000, 1);
  const std::string b = File("b", 1100000000, 2);
  // Both files must still be writable here, so that both get a record before b is locked.
  ASSERT_EQ(RunTool({"--save-times", log, "--now", a, b}).status, kExitSuccess);
  ASSERT_EQ(chmod(b.c_str(), 0444), 0);  // read-only since: passed over, as in any run
  const CliResult r = RunChecked({"--restore", log}, {a});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  // The count in the first line is that of the files in the log, including b, which is then passed
  // over.
  EXPECT_TRUE(r.out.starts_with("Protokoll: " + log + ", 2 Dateien\n")) << r.out;
  EXPECT_NE(r.err.find("Datei ist schreibgeschützt. (" + b + ")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Schreibgeschützte Dateien: 1\n"), std::string::npos) << r.err;
  ExpectMTime(a, 1000000000, 1);
  ExpectMTime(b, kToday, 0);
}

// Checks, as each write arrives, that the log already holds that file's old times.
class LogWatchingFileSystem final : public FileSystem {
 public:
  explicit LogWatchingFileSystem(std::string log) : log_(std::move(log)) {}
  // Reading the status is passed straight through; the check belongs to the write.
  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override {
    return RealFileSystem().GetStatus(path, run);
  }
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override {
    // The real write comes only after this check, so the file still has its old time and can be
    // held against the last record. That record must be for this path, so the check expects no
    // other file's record to arrive between a record and its write.
    const TimeLogContents contents = ParseTimeLog(ReadAll(log_));
    const struct timespec old = MTimeOf(path);
    const bool recorded = !contents.records.empty() && contents.records.back().name == path &&
                          contents.records.back().mtime.Seconds() == old.tv_sec &&
                          contents.records.back().mtime_ns == old.tv_nsec;
    EXPECT_TRUE(recorded) << path << " written before its old time was in the log";
    // Counted so that the test can tell that the check ran; with no write at all it would
    // otherwise pass.
    ++checked;
    return RealFileSystem().SetTimes(path, handle, times, run);
  }
  int checked = 0;

 private:
  std::string log_;
};

TEST_F(TimeOptions, EachRecordIsInTheLogBeforeItsFileIsWritten) {
  const std::string log = elsewhere / "zeiten.log";
  const std::string a = File("a", 1000000000, 1);
  const std::string b = File("b", 1100000000, 2);
  LogWatchingFileSystem fs(log);
  const CliResult r = RunChecked({"--save-times", log, "--now", a, b}, {a, b}, fs);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(fs.checked, 2);
}

TEST_F(TimeOptions, SaveTimesRefusesAFileThatIsNoLog) {
  const std::string letter = elsewhere.MakeFile("brief.txt", "Sehr geehrte Damen und Herren\n");
  const std::string a = File("a");
  const std::string before = ReadAll(letter);
  // The refusal must be the same in a dry run, so that a preview does not promise a run that would
  // then be turned down.
  for (const bool dry_run : {false, true}) {
    std::vector<std::string> args = {"--save-times", letter, "--now", a};
    if (dry_run) args.push_back("--dry-run");
    const CliResult r = RunChecked(args, {});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(letter), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(letter), before);
  }
  // A dry run makes no log either.
  const CliResult r =
      RunChecked({"--save-times", elsewhere / "neu.log", "--now", "--dry-run", a}, {});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  // The log lies outside the checked folder, so its absence has to be tested separately.
  struct stat st {};
  EXPECT_NE(stat((elsewhere / "neu.log").c_str(), &st), 0);
}

// What the batch reports, by step.
class StepReport final : public BatchReport {
 public:
  // Changes and skipped files are of no interest here; failures are kept together with the step at
  // which they arose.
  void Changing(const std::string&, const FileStatus&, Timestamp) override {}
  void Skipped(const std::string&, FileClass, const FileStatus&) override {}
  void Failed(const std::string& entry, BatchStep step, const FileSystemError&) override {
    failed.emplace_back(entry, step);
  }
  std::vector<std::pair<std::string, BatchStep>> failed;
};

// Refuses its second write, as a log on a full disk would.
class SecondWriteRefused final : public BatchWriteGuard {
 public:
  std::optional<FileSystemError> BeforeWrite(const std::string& entry, const FileStatus&,
                                             const EntryHandle&) override {
    // The entry is noted before the refusal, so `seen` lists each file the guard was asked about,
    // also the one it turned down.
    seen.push_back(entry);
    if (seen.size() == 2) return ErrorFromErrno(ENOSPC);
    // No error means that the write may go ahead.
    return std::nullopt;
  }
  std::vector<std::string> seen;
};

TEST_F(TimeOptions, AnOldTimeThatCannotBeKeptEndsTheRunBeforeItsWrite) {
  const std::string a = File("a"), b = File("b"), c = File("c");
  const FolderFacts before = testing::ReadFolderFacts(dir.path());
  const FixedRule rule({Timestamp::FromSeconds(kToday), 0});
  StepReport report;
  SecondWriteRefused guard;
  // The batch is driven directly, without the command line, so that the guard can fail at a chosen
  // write.
  Batch batch(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report, &guard);
  EXPECT_TRUE(batch.Apply(a));
  // false means that the run is over. The third call also returns false and does not reach the
  // guard, so `seen` holds only a and b.
  EXPECT_FALSE(batch.Apply(b));
  EXPECT_FALSE(batch.Apply(c));
  EXPECT_EQ(guard.seen, (std::vector<std::string>{a, b}));
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].first, b);
  // The failure is reported for the record step and not as a failed write, since the file itself
  // was not touched.
  EXPECT_EQ(report.failed[0].second, BatchStep::Record);
  for (const std::string& difference :
       testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), {a})) {
    ADD_FAILURE() << difference;
  }
  ExpectMTime(a, kToday, 0);
}

// The tool itself, killed half-way through its list with SIGKILL: the log it leaves puts back
// exactly the files it changed.
TEST_F(TimeOptions, ARunKilledHalfWayIsUndoneByItsLog) {
  const std::string log = elsewhere / "zeiten.log";
  std::vector<std::string> files;
  for (int i = 0; i < 60; ++i) {
    // Times and fractions differ from file to file, so a record put back to the wrong file would
    // be noticed.
    files.push_back(File("datei " + std::to_string(i), 1000000000 + i * 1000, 1000 + i));
  }
  const FolderFacts original = testing::ReadFolderFacts(dir.path());

  // The list goes through a pipe so that the test can hold the tool in the middle of it: as long
  // as the writing end is open, the tool cannot see the end of its input.
  int list[2];
  ASSERT_EQ(pipe(list), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The pipe becomes standard input. The child then closes both original ends, since an open
    // writing end of its own would keep its input from ever ending.
    dup2(list[0], STDIN_FILENO);
    close(list[0]);
    close(list[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(TEMPALOR_CLI_BINARY, TEMPALOR_CLI_BINARY, "--save-times", log.c_str(), "--date",
          "1.1.2010", "--files-from", "-", "-0", static_cast<char*>(nullptr));
    // Reached only if the tool could not be started. _exit leaves out the exit handlers and output
    // buffers that the child copied from the test process.
    _exit(127);
  }
  close(list[0]);
  // The first half, with one name twice; the tool then waits for more and is killed.
  std::string names;
  for (int i = 0; i < 30; ++i) {
    names += files[i] + '\0';
    // File 5 is named again after file 10, so a name that has already been dealt with comes up
    // within the half that is sent.
    if (i == 10) names += files[5] + '\0';
  }
  EXPECT_EQ(write(list[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
  // Killed once every file sent has its record: whether its write is done by then or not, the
  // log must put back exactly what changed. (The second "datei 5" waits for the first's write
  // to be reported, which may come only with the next name.)
  const auto recorded = [&] {
    // A set counts different names, so a second record for "datei 5" cannot make up for a missing
    // one.
    std::set<std::string> names;
    for (const TimeRecord& record : ParseTimeLog(ReadAll(log)).records) names.insert(record.name);
    return names.size();
  };
  // Waits at most 2000 times 10 ms, about 20 seconds, so a tool that hangs or did not start cannot
  // block the test for good.
  for (int tries = 0; tries < 2000 && recorded() < 30; ++tries) usleep(10000);
  // The count is kept and tested only after the child has been killed and waited for, since a
  // failed assertion here would return and leave it running.
  const std::size_t recorded_before_kill = recorded();
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Closed only now, because an earlier close would have ended the list and let the tool finish
  // normally.
  close(list[1]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(recorded_before_kill, 30u) << "the tool did not get through its first half";

  const TimeLogContents saved = ParseTimeLog(ReadAll(log));
  EXPECT_EQ(saved.first_bad_line, 0u);
  // One record for each of the 30 files, and possibly one more for the second "datei 5", depending
  // on how far the tool had come.
  EXPECT_GE(saved.records.size(), 30u);
  EXPECT_LE(saved.records.size(), 31u);
  std::set<std::string> changed;
  for (int i = 0; i < 30; ++i) changed.insert(files[i]);
  // The names of the second half were never sent, so these files must still have their first
  // times.
  for (int i = 30; i < 60; ++i) ExpectMTime(files[i], 1000000000 + i * 1000, 1000 + i);

  // All 30 files may change here. One whose write had not been done when the tool was killed
  // simply gets the time it already has.
  const CliResult r = RunChecked({"--restore", log}, changed);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  for (const std::string& difference :
       testing::CompareFolderFacts(original, testing::ReadFolderFacts(dir.path()), {})) {
    ADD_FAILURE() << "after the restore: " << difference;
  }
}

}  // namespace
}  // namespace tempalor
