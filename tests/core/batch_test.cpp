/*
 * Runs batches that give files a new date, a new time or both, and checks the files, the lines and
 * boxes shown, and the outcome. The tests on real files go through a fixture that compares the
 * folder before and after ApplyTimestamps, so a change to a file outside the expected set fails
 * the test. Tests of failures use a fake or wrapped file system that refuses chosen writes and
 * records what was attempted. The last test drives Batch directly, entry by entry, under three
 * policies. Expected texts are wall-clock times and hold only where local time is Central European
 * time.
 */
#include "core/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "support/cet_rules.h"
#include "support/fake_file_system.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#include "support/folder_facts.h"
#include "support/recording_outlet.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::FakeFileSystem;
using testing::TempDir;

using testing::RecordingOutlet;

// 1 August 2003 14:22:10 and 20 January 2003 07:15:00, Central European time.
using testing::kSummerFile;
using testing::kWinterFile;
// "Now" for a date that falls back to today: 10 December 2026, 12:00 UTC.
const FixedClock kClock(Timestamp::FromSeconds(testing::kToday));

// Gives the wall-clock form of a stored time, so that tests can compare what a user would read
// instead of raw seconds.
std::string LocalText(std::int64_t t) {
  return FormatTimestamp(Timestamp::FromSeconds(t), "%d.%m.%Y %H:%M:%S");
}

// Runs a batch over real files and checks that nothing but modification times moved.
class RealBatch : public ::testing::Test {
 protected:
  // Returns the full path, which tests pass both as an entry and in the set of files allowed to
  // change.
  std::string File(const std::string& name, std::int64_t mtime) {
    const std::string path =
        dir.MakeFile(name, "contents of " + name, mtime, testing::kOtherAccess);
    testing::SetOddAccessTime(path);
    return path;
  }

  // Only the modification times of `written` may move, nothing else in the folder.
  BatchOutcome Run(const BatchRequest& request, std::vector<std::string> entries,
                   const std::set<std::string>& written, const Clock& clock = kClock) {
    // The first snapshot is taken after the test has set up its files, so that setup never counts
    // as a change. Differences are added as non-fatal failures, and the caller still gets the
    // outcome and can go on with its own checks.
    const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
    const BatchOutcome outcome = ApplyTimestamps(request, entries, RealFileSystem(), outlet, clock);
    const testing::FolderFacts after = testing::ReadFolderFacts(dir.path());
    for (const std::string& difference : testing::CompareFolderFacts(before, after, written)) {
      ADD_FAILURE() << difference;
    }
    return outcome;
  }

  TempDir dir;
  // Lines and boxes add up over several runs within one test; a new test starts with an empty
  // outlet because gtest builds a new fixture for it.
  RecordingOutlet outlet;
};

// What is kept is the local time of day, not the UTC one. The first file goes from summer to
// winter time: 14:22:10 was 12:22:10 UTC in August and has to be stored as 13:22:10 UTC in March.
TEST_F(RealBatch, DateOnlyKeepsEachFileTimeOfDay) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  EXPECT_EQ(Run({true, false, "05.03.2003", ""}, {a, b}, {a, b}), BatchOutcome::Completed);
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "05.03.2003 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "05.03.2003 07:15:00");
  EXPECT_TRUE(outlet.boxes.empty());
  ASSERT_EQ(outlet.lines.size(), 2u);
  EXPECT_EQ(outlet.lines[0], a + " 01.08.2003 14:22:10") << "shows the time before the change";
}

// A lone "8" is read as a full time, 08:00:00, so the old minutes and seconds do not survive.
TEST_F(RealBatch, TimeOnlyKeepsEachFileDate) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  Run({false, true, "", "8"}, {a, b}, {a, b});
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "01.08.2003 08:00:00");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "20.01.2003 08:00:00");
}

// A day past the end of its month runs on into the next one: February 2003 has 28 days, so the
// 31st is three days later, 3 March.
TEST_F(RealBatch, BothGiveEveryFileTheSameInstant) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  const BatchRequest request{true, true, "31.02.2003", "12:00:00"};
  Run(request, {a, b}, {a, b});
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "03.03.2003 12:00:00");
  EXPECT_EQ(testing::MTimeOf(a), testing::MTimeOf(b));
  // Applying the same inputs again changes nothing.
  const std::int64_t first = testing::MTimeOf(a);
  Run(request, {a, b}, {a, b});
  EXPECT_EQ(testing::MTimeOf(a), first);
}

// The offset has to come from the new date, not from the file's old one. Taking the August offset
// of two hours would store 10:00 UTC, an hour too early.
TEST_F(RealBatch, WinterDateTypedInSummerIsStoredAtTheWinterOffset) {
  const auto a = File("a", kSummerFile);
  Run({true, true, "15.01.2003", "12:00:00"}, {a}, {a});
  EXPECT_EQ(testing::MTimeOf(a), 1042628400) << "11:00 UTC, what date -r shows as 12:00 CET";
}

// On this date clocks jump from 02:00 to 03:00, so 02:30 does not exist. Read with the summer
// offset it is 00:30 UTC, which is still before the switch at 01:00 UTC and therefore shows as
// 01:30.
TEST_F(RealBatch, SpringForwardGapMovesAnHourEarlier) {
  const auto a = File("a", kWinterFile);
  Run({true, true, "30.03.2003", "02:30:00"}, {a}, {a});
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "30.03.2003 01:30:00");
}

// One run over files from many years and from both sides of both switches, so that it moves
// between zone intervals from file to file; each file must get what the rules give for its new
// fields, worked out by hand.
TEST_F(RealBatch, FilesAcrossYearsAndSwitchesEachFollowTheirNewDate) {
  using testing::Utc;
  // The first four lie around the spring switch at 01:00 UTC, the next four around the autumn one.
  // 00:30 and 01:30 UTC on 26 October both show as 02:30 local time, and 23:30 UTC on 31 December
  // 2012 is already 1 January 2013 locally, so breaking down in UTC would give wrong fields.
  const std::int64_t mtimes[] = {
      Utc(2003, 3, 30, 0, 30, 0),  Utc(2003, 3, 30, 0, 59, 59),  Utc(2003, 3, 30, 1, 0, 0),
      Utc(2003, 3, 30, 1, 30, 0),  Utc(2003, 10, 25, 23, 30, 0), Utc(2003, 10, 26, 0, 30, 0),
      Utc(2003, 10, 26, 1, 0, 0),  Utc(2003, 10, 26, 1, 30, 0),  Utc(1985, 3, 31, 0, 30, 0),
      Utc(1999, 7, 1, 10, 0, 0),   Utc(2012, 12, 31, 23, 30, 0), Utc(2037, 6, 15, 12, 0, 0),
      Utc(1975, 11, 30, 2, 30, 0), Utc(2003, 8, 1, 12, 22, 10),  Utc(2003, 1, 20, 6, 15, 0),
  };
  struct Case {
    const char* what;
    BatchRequest request;
    // Where a switch is off, its fields are zeros that the check below never copies.
    testing::CetFields date_time;  // what the switches put in place of the old fields
  };
  const Case cases[] = {
      {"the spring-forward date", {true, false, "30.03.2003", ""}, {2003, 3, 30, 0, 0, 0}},
      {"the fall-back date", {true, false, "26.10.2003", ""}, {2003, 10, 26, 0, 0, 0}},
      {"a summer date", {true, false, "01.08.2003", ""}, {2003, 8, 1, 0, 0, 0}},
      {"a time in the skipped hour", {false, true, "", "02:30:00"}, {0, 0, 0, 2, 30, 0}},
      {"a time in the repeated hour", {false, true, "", "02:59:59"}, {0, 0, 0, 2, 59, 59}},
      {"a summer afternoon", {false, true, "", "14:00"}, {0, 0, 0, 14, 0, 0}},
      {"both, in the skipped hour", {true, true, "30.03.2003", "02:30"}, {2003, 3, 30, 2, 30, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < std::size(mtimes); ++i) {
      // Case text plus index keeps the names apart, since all cases share one folder. Files from
      // earlier cases stay there and are not in the new `written` set, so Run also checks that
      // they are left alone.
      entries.push_back(File(std::string(c.what) + " " + std::to_string(i), mtimes[i]));
    }
    const std::set<std::string> written(entries.begin(), entries.end());
    ASSERT_EQ(Run(c.request, entries, written), BatchOutcome::Completed) << c.what;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The expected value starts from the file's old local fields and replaces only the switched
      // group. For the file at 12:22:10 UTC on 1 August 2003, the date 26.10.2003 gives 14:22:10
      // local time on that day, which is winter time by then and so 13:22:10 UTC.
      testing::CetFields f = testing::CetBreakDown(mtimes[i]);
      if (c.request.set_date) {
        f.year = c.date_time.year;
        f.month = c.date_time.month;
        f.day = c.date_time.day;
      }
      if (c.request.set_time) {
        f.hour = c.date_time.hour;
        f.minute = c.date_time.minute;
        f.second = c.date_time.second;
      }
      EXPECT_EQ(testing::MTimeOf(entries[i]),
                testing::CetCompose(f.year, f.month, f.day, f.hour, f.minute, f.second))
          << c.what << ", file last modified at " << mtimes[i];
    }
  }
}

TEST_F(RealBatch, EmptyDateTextIsTodayForEveryFile) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  // A clock of its own lets the test count the reads. One read for two files means that a run
  // crossing midnight cannot give its files different dates.
  const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
  Run({true, false, "", ""}, {a, b}, {a, b}, clock);
  EXPECT_EQ(clock.Reads(), 1);
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "10.12.2026 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "10.12.2026 07:15:00");
}

// An entry that may not change is counted under one reason, even when two would fit, and the box
// lists the totals per reason at the end.
TEST_F(RealBatch, SkipsAndCountsWhatItMustNotChange) {
  std::vector<std::string> entries;
  std::vector<std::string> plain;
  for (const char* name : {"ro1", "ro2", "ro3"}) {
    entries.push_back(File(name, kSummerFile));
    ASSERT_EQ(chmod(entries.back().c_str(), 0444), 0);
  }
  const std::string sub = dir / "sub";
  // The folder has no write permission either, yet it must be counted as a folder and leave the
  // read-only count at 3.
  ASSERT_EQ(mkdir(sub.c_str(), 0555), 0);
  entries.push_back(sub);
  for (const char* name : {"p1", "p2"}) {
    plain.push_back(File(name, kSummerFile));
    entries.push_back(plain.back());
  }
  // Two network entries, one of them a read-only file: counted once each, as network.
  const std::string cwd = std::filesystem::current_path();
  // A backslash is an ordinary character in a POSIX file name, so these two are real files whose
  // names look like network paths. Their entries have to begin with the backslashes, without the
  // folder in front, and therefore resolve only from inside it.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  File("\\\\srv\\ro", kSummerFile);
  ASSERT_EQ(chmod("\\\\srv\\ro", 0444), 0);
  File("\\\\srv\\rw", kSummerFile);
  entries.push_back("\\\\srv\\ro");
  entries.push_back("\\\\srv\\rw");
  entries.push_back(dir / "gone");  // no status: neither shown nor counted

  Run({true, false, "05.03.2003", ""}, entries, {plain.begin(), plain.end()});
  // The working directory is put back before the assertions that could leave the test early, so
  // later tests do not inherit it.
  ASSERT_EQ(chdir(cwd.c_str()), 0);

  ASSERT_EQ(outlet.boxes.size(), 1u);
  EXPECT_EQ(outlet.boxes[0],
            "Modifikation war nicht möglich bei:\n\nSchreibgeschützte Dateien: 3\nVerzeichnisse: "
            "1\nNetzwerkdateien: 2");
  for (const auto& p : plain) EXPECT_EQ(LocalText(testing::MTimeOf(p)), "05.03.2003 14:22:10");
  // The three read-only files were added first and sit at indexes 0 to 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::MTimeOf(entries[i]), kSummerFile);
  EXPECT_EQ(testing::MTimeOf(dir / "\\\\srv\\rw"), kSummerFile);
  // Nine entries went in and the missing one shows no line. The folder follows the three read-only
  // files, hence index 3.
  EXPECT_EQ(outlet.lines.size(), 8u);
  EXPECT_EQ(outlet.lines[3], "Verzeichnis kann nicht modifiziert werden! (" + sub + ")");
  EXPECT_EQ(outlet.lines.back(), "Modifikation im Netzwerk nicht möglich. (\\\\srv\\rw)");
}

TEST_F(RealBatch, NothingWithoutASwitchAndNoBoxForPlainFiles) {
  const auto a = File("a", kSummerFile);
  const std::string sub = dir / "sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // With both switches off the texts are ignored and the list is not walked: even the folder,
  // which would otherwise be reported, leaves no line or box.
  EXPECT_EQ(Run({false, false, "1.1.2000", "1:1:1"}, {a, sub}, {}), BatchOutcome::NotRun);
  EXPECT_EQ(testing::MTimeOf(a), kSummerFile);
  EXPECT_TRUE(outlet.lines.empty());
  EXPECT_TRUE(outlet.boxes.empty());

  EXPECT_EQ(Run({false, true, "", "1"}, {a}, {a}), BatchOutcome::Completed);
  EXPECT_TRUE(outlet.boxes.empty());
  // An empty list with a switch on still counts as completed. The single line counted next comes
  // from the run before it.
  EXPECT_EQ(Run({false, true, "", ""}, {}, {}), BatchOutcome::Completed);
  EXPECT_EQ(outlet.lines.size(), 1u);
}

TEST_F(RealBatch, DeletedAfterListingIsPassedOverSilently) {
  const auto a = File("a", kSummerFile), b = File("b", kSummerFile);
  // The file is removed before Run takes its first snapshot, so its absence is not itself reported
  // as a difference.
  ASSERT_EQ(unlink(a.c_str()), 0);
  Run({false, true, "", "08:00"}, {a, b}, {b});
  EXPECT_TRUE(outlet.boxes.empty());
  EXPECT_EQ(outlet.lines.size(), 1u);
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "01.08.2003 08:00:00");
}

TEST_F(RealBatch, FollowsALinkToItsTarget) {
  const auto target = File("target", kSummerFile);
  const std::string link = dir / "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The entry is the link but the set names the target, so a change to the link's own times would
  // be reported as a failure.
  Run({false, true, "", "08:00"}, {link}, {target});
  EXPECT_EQ(LocalText(testing::MTimeOf(target)), "01.08.2003 08:00:00");
}

// Entry a is written, b is read and skipped as read-only, c fails, and d is not even read. The
// skipped b would normally bring up a summary box, but the failure box takes its place.
TEST(Batch, FailedWriteEndsTheRunWithItsBox) {
  FakeFileSystem fs;
  FileStatus plain;
  plain.m_btime = plain.m_mtime = plain.m_atime = Timestamp::FromSeconds(kSummerFile);
  FileStatus read_only = plain;
  read_only.m_attribute = kAttributeReadOnly;
  fs.Add("a", plain);
  fs.Add("b", read_only);
  fs.Add("c", plain);
  fs.Add("d", plain);
  fs.FailWrites("c", EBUSY);
  RecordingOutlet outlet;
  const std::vector<std::string> entries = {"a", "b", "c", "d"};
  EXPECT_EQ(ApplyTimestamps({false, true, "", "8"}, entries, fs, outlet, kClock),
            BatchOutcome::Failed);
  // The fake records a write before refusing it, so c is listed although its time did not change.
  EXPECT_EQ(fs.writes, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(fs.reads, (std::vector<std::string>{"a", "b", "c"})) << "d is not touched";
  EXPECT_EQ(LocalText(fs.StatusOf("a").m_mtime.Seconds()), "01.08.2003 08:00:00");
  EXPECT_EQ(fs.StatusOf("d").m_mtime.Seconds(), kSummerFile);
  ASSERT_EQ(outlet.boxes.size(), 1u) << "no summary after a failure";
  EXPECT_EQ(outlet.boxes[0],
            "Eine Zugriffsverletzung ist während des Zugriffs auf eine unbenannte Datei "
            "aufgetreten.");
  // The line is shown before the write is tried, and it carries the old time.
  EXPECT_EQ(outlet.lines.back(), "c 01.08.2003 14:22:10") << "the failing entry stays shown";
}

// Several codes share a text: ENOTDIR and ELOOP both report a bad path, EROFS and EPERM both
// report denied access. EOVERFLOW stands for codes without a class of their own and gets the
// unknown-error text.
TEST(Batch, FailureTextsByErrno) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "eine unbenannte Datei wurde nicht gefunden."},
      {ENOTDIR, "eine unbenannte Datei enthält eine ungültige Pfadangabe."},
      {ELOOP, "eine unbenannte Datei enthält eine ungültige Pfadangabe."},
      {EMFILE,
       "eine unbenannte Datei konnte nicht geöffnet werden, da zu viele Dateien geöffnet sind."},
      {EROFS, "Zugriff auf eine unbenannte Datei wurde verwehrt."},
      {EPERM, "Zugriff auf eine unbenannte Datei wurde verwehrt."},
      {ETXTBSY,
       "Eine Zugriffsverletzung ist während des Zugriffs auf eine unbenannte Datei aufgetreten."},
      {EIO,
       "Ein Hardware-E/A-Fehler wurde während des Zugriffs auf eine unbenannte Datei gemeldet."},
      {EDQUOT, "Beim Zugriff auf eine unbenannte Datei wurde ein voller Datenträger gemeldet."},
      {EOVERFLOW, "Ein unbekannter Fehler ist beim Zugriff auf eine unbenannte Datei aufgetreten."},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(ComposeFailureText(FailureClassFromErrno(error)), text) << error;
  }
}

TEST(Batch, FailureOfARealFileEndsTheRunWithItsBox) {
  TempDir dir;
  const std::string first = dir.MakeFile("first"), failing = dir.MakeFile("failing");
  testing::WrappedFileSystem fs;
  fs.FailWrite(failing, ENOTDIR);
  RecordingOutlet outlet;
  EXPECT_EQ(ApplyTimestamps({false, true, "", ""}, std::vector<std::string>{first, failing}, fs,
                            outlet, kClock),
            BatchOutcome::Failed);
  // Unlike the fake, this wrapper does not list the refused write, so only the first file appears.
  EXPECT_EQ(fs.writes, std::vector<std::string>{first});
  ASSERT_EQ(outlet.boxes.size(), 1u);
  EXPECT_EQ(outlet.boxes[0], "eine unbenannte Datei enthält eine ungültige Pfadangabe.");
}

// The one loop under each policy, over one list holding every kind of entry.
TEST(Batch, EachPolicyReportsAndWritesItsOwnWay) {
  // Turns each callback into one line of text, so a single vector comparison checks which calls
  // came, in what order and with what values.
  class Recorder final : public BatchReport {
   public:
    void Changing(const std::string& entry, const FileStatus&, Timestamp mtime) override {
      events.push_back("change " + entry + " " + LocalText(mtime.Seconds()));
    }
    void Skipped(const std::string& entry, FileClass, const FileStatus&) override {
      events.push_back("skip " + entry);
    }
    void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) override {
      // Indexed by the numeric value of BatchStep, so the names must stay in the order of its
      // enumerators.
      const char* steps[] = {"read", "compose", "write"};
      events.push_back(std::string("fail ") + steps[static_cast<int>(step)] + " " + entry + " " +
                       std::to_string(error.system_code));
    }
    std::vector<std::string> events;
  };
  // Between two plain files come one the fake does not know, one whose time cannot be composed, a
  // read-only one and one whose write fails. "last" shows whether the run went on after that
  // failure.
  const std::vector<std::string> entries = {"ok", "gone", "old", "ro", "busy", "last"};
  const std::string kNew = "01.08.2003 08:00:00";
  struct Case {
    BatchPolicy policy;
    std::vector<std::string> events;
    std::vector<std::string> writes;
    int failures, written;
    bool ended;
  };
  // StopAtFirstFailure passes over "gone" and "old" without an event or a count and ends at
  // "busy". NameEachFailure reports all three and still writes "last", giving 3 failures and 2
  // written. DryRun attempts no write, so "busy" cannot fail and is counted with "ok" and "last"
  // as 3 written.
  const Case cases[] = {
      {BatchPolicy::StopAtFirstFailure,
       {"change ok " + kNew, "skip ro", "change busy " + kNew, "fail write busy 16"},
       {"ok", "busy"},
       1,
       1,
       true},
      {BatchPolicy::NameEachFailure,
       {"change ok " + kNew, "fail read gone 2", "fail compose old 0", "skip ro",
        "change busy " + kNew, "fail write busy 16", "change last " + kNew},
       {"ok", "busy", "last"},
       3,
       2,
       false},
      {BatchPolicy::DryRun,
       {"change ok " + kNew, "fail read gone 2", "fail compose old 0", "skip ro",
        "change busy " + kNew, "change last " + kNew},
       {},
       2,
       3,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.policy));
    FakeFileSystem fs;
    FileStatus plain;
    plain.m_btime = plain.m_mtime = plain.m_atime = Timestamp::FromSeconds(kSummerFile);
    FileStatus no_calendar_form = plain;
    // A default Timestamp has no calendar date to combine with 08:00, so composing fails. No
    // system call is involved, which is why the event carries code 0.
    no_calendar_form.m_mtime = Timestamp();
    FileStatus read_only = plain;
    read_only.m_attribute = kAttributeReadOnly;
    for (const char* name : {"ok", "busy", "last"}) fs.Add(name, plain);
    fs.Add("old", no_calendar_form);
    fs.Add("ro", read_only);
    fs.FailWrites("busy", EBUSY);
    Recorder report;
    BatchChange change;
    change.set_time = true;
    change.time = TimeEntry{8, 0, 0};
    Batch batch(change, c.policy, fs, report);
    // The result is ignored on purpose of the check: entries keep coming after the run has ended,
    // and "last" must then leave no event.
    for (const std::string& entry : entries) batch.Apply(entry);
    EXPECT_EQ(report.events, c.events);
    EXPECT_EQ(fs.writes, c.writes);
    EXPECT_EQ(batch.Failures(), c.failures);
    EXPECT_EQ(batch.Written(), c.written);
    EXPECT_EQ(batch.Ended(), c.ended);
    EXPECT_EQ(batch.Skipped().read_only, 1);
    if (c.ended) {
      EXPECT_FALSE(batch.Apply("ok")) << "an ended run touches nothing more";
      // The five reads are "ok", "gone", "old", "ro" and "busy"; neither "last" nor the extra "ok"
      // adds one.
      EXPECT_EQ(fs.reads.size(), 5u);
    }
  }
}

}  // namespace
}  // namespace tempalor
