/*
 * Drives the command line both inside the test process and as the built binary, and compares exit
 * status, output and file times with what is expected. RunTool, RunWith and RunOn build on one
 * another: the first fixes the clock, the second turns a string into standard input, the third
 * settles whether the file system may serve several threads and starts the run. Tests of rules and
 * messages mostly use a FakeFileSystem that notes reads and writes, while RealCli and SafeCli work
 * in a temporary folder and compare its state before and after a run. Shell starts the real
 * process and is built on POSIX systems alone. The expected texts are Central European local
 * times, so that zone must be in force before the tests run.
 */
#include "cli/run_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "cli/fd_output.h"
#endif
#include "cli/list_reader.h"
#include "cli/options.h"
#include "cli/terminal_text.h"
#include "cli_run.h"
#include "core/file_system.h"
#include "core/path_syntax.h"
#include "core/version_text.h"
#include "support/cet_rules.h"
#include "support/fake_file_system.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#ifndef _WIN32
#include "support/folder_facts.h"
#endif
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::CliResult;
using testing::FakeFileSystem;
using testing::StringSource;
using testing::TempDir;

// 1 August 2003 14:22:10 and 20 January 2003 07:15:00, Central European time.
using testing::kOtherAccess;
using testing::kSummerFile;
using testing::kWinterFile;
// "Now" for a date that falls back to today: 10 December 2026, 12:00 UTC.
constexpr std::int64_t kNow = testing::kToday;

// The closing block of standard error for three read-only files, one directory and two network
// files. It is compared with ends_with, because the line naming each skipped file comes before it.
constexpr std::string_view kSummary3_1_2 =
    "Modifikation war nicht möglich bei:\n\nSchreibgeschützte Dateien: 3\nVerzeichnisse: 1\n"
    "Netzwerkdateien: 2\n";

// Gives the time in the zone of this process, in the same form as the progress lines. Comparing
// local text instead of seconds lets a test state directly that a wall-clock time was kept across
// a change between summer and winter time.
std::string LocalText(std::int64_t t) {
  return FormatTimestamp(Timestamp::FromSeconds(t), "%d.%m.%Y %H:%M:%S");
}

// Sets the three times to the same second, so a status built here cannot show which of them a run
// has read. An attribute of 0 stands for a plain file, one that no skip rule applies to.
FileStatus StatusWith(std::int64_t mtime, std::uint8_t attribute = 0) {
  FileStatus s;
  s.m_btime = s.m_mtime = s.m_atime = Timestamp::FromSeconds(mtime);
  s.m_attribute = attribute;
  return s;
}

// A list's bytes in blocks of 7, so that names straddle them.
constexpr std::size_t kListBlock = 7;

// The in-process runs of the helpers and fixtures end up here. The dynamic_cast gives null for any
// type that is not a WrappedFileSystem, so a new kind of fake counts as not parallel-safe until it
// is named in this condition. The stop flag is handed on as a pointer, which lets a test change it
// while the run is under way.
CliResult RunOn(const std::vector<std::string>& args, FileSystem& fs, ByteSource& in,
                const Clock& clock, bool terminal = false, const StopFlag* stop = nullptr) {
  // The real file system and its wrapper are safe from several threads; the fake is not.
  const bool parallel_safe =
      &fs == &RealFileSystem() || dynamic_cast<testing::WrappedFileSystem*>(&fs) != nullptr;
  return testing::RunCliCaught(args, in, {fs, clock, stop, parallel_safe}, terminal);
}

// Leaves the clock to the caller, for tests that want to ask it afterwards how often it was read.
// The terminal and stop arguments of RunOn keep their defaults, so output is treated as going to a
// pipe and nothing interrupts the run.
CliResult RunWith(const std::vector<std::string>& args, FileSystem& fs, const std::string& input,
                  const Clock& clock) {
  // The 0 is the error number the source ends with, here none, so the input simply ends. A test of
  // a failing read passes EIO in the same place.
  StringSource in(input, 0, kListBlock);
  return RunOn(args, fs, in, clock);
}

// The file system defaults to the real one: a test that means to use a fake has to pass it, or
// names such as "a" are looked up in the working directory. The fixed clock makes "today"
// 10.12.2026 whenever the tests are run.
CliResult RunTool(const std::vector<std::string>& args, FileSystem& fs = RealFileSystem(),
                  const std::string& input = {}) {
  const FixedClock clock(Timestamp::FromSeconds(kNow));
  return RunWith(args, fs, input, clock);
}

// Real files in a temporary directory; every run checks that nothing but modification times moved.
class RealCli : public ::testing::Test {
 protected:
  std::string File(const std::string& name, std::int64_t mtime = kSummerFile) {
    return dir.MakeFile(name, "contents of " + name, mtime, kOtherAccess);
  }

  // The second list names the files to watch, not the files the run is given. A file that must
  // stay untouched can be listed too, and one whose write is made to fail can be left out. The
  // facts are compared with EXPECT, so the result still reaches the caller after a mismatch and
  // its own checks run as well.
  CliResult RunChecked(const std::vector<std::string>& args, const std::vector<std::string>& files,
                       FileSystem& fs = RealFileSystem(), const std::string& input = {}) {
    std::map<std::string, testing::FileFacts> before;
    for (const auto& f : files) before[f] = testing::ReadFacts(f);
    CliResult r = RunTool(args, fs, input);
    for (const auto& [path, facts] : before) {
      EXPECT_EQ(testing::ReadFacts(path), facts) << "only the modification time may move: " << path;
    }
    return r;
  }

  // GoogleTest builds a new fixture object for each test, so each test gets its own folder and may
  // use short names such as "a" again.
  TempDir dir;
};

// --- Arguments -----------------------------------------------------------------------------------

TEST(CliArguments, UsageErrorsTouchNothingAndSayWhatIsWrong) {
  // The problem is only the middle of the expected message. The check below adds the program name
  // before it and the two usage lines after it, and compares the whole of standard error, so
  // additional output fails the test as well.
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  // Where several things are wrong, the table fixes which one is told. "25:70" is refused for its
  // hour, not its minute, and "31.13.2003" for its month. In the last row the impossible day is
  // named although --reference stands beside it. The day's upper bound follows month and year:
  // February 2003 ends at 28, so both 31.02.2003 and 2003-02-29 are refused with that bound.
  const Case cases[] = {
      {{},
       "--date, --time, --shift, --reference, --now, --restore, --folders-from-newest oder "
       "eine Quelle wie --from-metadata angeben"},
      {{"a"},
       "--date, --time, --shift, --reference, --now, --restore, --folders-from-newest oder "
       "eine Quelle wie --from-metadata angeben"},
      {{"--dry-run", "a"},
       "--date, --time, --shift, --reference, --now, --restore, --folders-from-newest oder "
       "eine Quelle wie --from-metadata angeben"},
      {{"--date"}, "Option „--date“ verlangt einen Wert"},
      {{"--date", "1.1.2003"}, "keine Datei angegeben"},
      {{"--bogus", "--date", "1.1.2003", "a"}, "unbekannte Option „--bogus“"},
      {{"--set", "modified,zugriff", "--now", "a"},
       "„zugriff“ in „modified,zugriff“ ist keine der Zeiten modified, accessed oder created"},
      {{"--set", "", "--now", "a"},
       "„“ in „“ ist keine der Zeiten modified, accessed oder created"},
      {{"--one-file-system", "--now", "a"},
       "--one-file-system gilt nur zusammen mit -R oder --folders-from-newest"},
      {{"--folders-from-newest", "--shift", "+1h", "a"},
       "--folders-from-newest nimmt die Zeit aus den Dateien; keine andere Angabe der neuen Zeit "
       "passt dazu"},
      {{"--restore", "log", "-R"},
       "--restore nimmt die Dateien aus dem Protokoll; -R passt nicht dazu"},
      {{"--restore", "log", "--set", "accessed"},
       "--restore setzt die Zeiten, die das Protokoll nennt; --set passt nicht dazu"},
      {{"-r", "--now", "a"}, "unbekannte Option „-r“"},  // -r is touch's --reference
      {{"--date=1.1.2003", "-x"}, "unbekannte Option „-x“"},
      {{"--dat", "1.1.2003", "a"}, "unbekannte Option „--dat“"},
      {{"--dry-run=ja", "--date", "1.1.2003", "a"}, "Option „--dry-run“ nimmt keinen Wert"},
      {{"--date", "1.1.2003", "-0", "a"}, "-0 gilt nur zusammen mit --files-from"},
      {{"--time", "8", "--files-from"}, "Option „--files-from“ verlangt einen Wert"},
      {{"--date", "1.1.2003", "a", "--time"}, "Option „--time“ verlangt einen Wert"},
      // An option where a value belongs: the preview asked for must not become a change.
      {{"--date", "--dry-run", "a"},
       "Option „--date“ verlangt einen Wert, nicht die Option „--dry-run“"},
      {{"--time", "--date=1.1.2003", "a"},
       "Option „--time“ verlangt einen Wert, nicht die Option „--date=1.1.2003“"},
      {{"--date", "1.1.2003", "--files-from", "-0"},
       "Option „--files-from“ verlangt einen Wert, nicht die Option „-0“"},
      {{"--date", "--", "a"}, "Option „--date“ verlangt einen Wert, nicht die Option „--“"},
      {{"--date", "-h", "a"}, "Option „--date“ verlangt einen Wert, nicht die Option „-h“"},
      // After "=", the value is taken as it is, and then read as a date.
      {{"--date=--dry-run", "a"}, "„--dry-run“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      // Texts the window would replace by today or midnight, or read only in part.
      {{"--date", "", "a"}, "„“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date=", "a"}, "„“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "heute", "a"}, "„heute“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "-5", "a"}, "„-5“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "5.3", "a"}, "„5.3“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "2003/03/05", "a"}, "„2003/03/05“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "5.3.2003x", "a"}, "„5.3.2003x“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "5.3,2003", "a"}, "„5.3,2003“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "2003-03", "a"}, "„2003-03“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--date", "2003-+3-05", "a"}, "„2003-+3-05“ ist kein Datum wie 5.3.2003 oder 2003-03-05"},
      {{"--time", "", "a"}, "„“ ist keine Uhrzeit wie 8, 08:30 oder 08:30:15"},
      {{"--time", "acht", "a"}, "„acht“ ist keine Uhrzeit wie 8, 08:30 oder 08:30:15"},
      {{"--time", "8,30", "a"}, "„8,30“ ist keine Uhrzeit wie 8, 08:30 oder 08:30:15"},
      {{"--time", "8:30:15:00", "a"}, "„8:30:15:00“ ist keine Uhrzeit wie 8, 08:30 oder 08:30:15"},
      {{"--time", "8h", "a"}, "„8h“ ist keine Uhrzeit wie 8, 08:30 oder 08:30:15"},
      // Read whole, but a number outside its range: the value and the range are named.
      {{"--date", "31.13.2003", "a"},
       "„31.13.2003“ ist kein Datum: der Monat 13 liegt nicht zwischen 1 und 12"},
      {{"--date", "0.1.2003", "a"},
       "„0.1.2003“ ist kein Datum: der Tag 0 liegt im Januar 2003 nicht zwischen 1 und 31"},
      {{"--date", "31.02.2003", "a"},
       "„31.02.2003“ ist kein Datum: der Tag 31 liegt im Februar 2003 nicht zwischen 1 und 28"},
      {{"--date", "2003-02-29", "a"},
       "„2003-02-29“ ist kein Datum: der Tag 29 liegt im Februar 2003 nicht zwischen 1 und 28"},
      {{"--date", "1.1.1600", "a"},
       "„1.1.1600“ ist kein Datum: das Jahr 1600 liegt nicht zwischen 1601 und 9999"},
      {{"--date", "1.1.10000", "a"},
       "„1.1.10000“ ist kein Datum: das Jahr 10000 liegt nicht zwischen 1601 und 9999"},
      {{"--time", "24", "a"},
       "„24“ ist keine Uhrzeit: die Stunde 24 liegt nicht zwischen 0 und 23"},
      {{"--time", "25:70", "a"},
       "„25:70“ ist keine Uhrzeit: die Stunde 25 liegt nicht zwischen 0 und 23"},
      {{"--time", "8:60", "a"},
       "„8:60“ ist keine Uhrzeit: die Minute 60 liegt nicht zwischen 0 und 59"},
      {{"--time", "8:30:60", "a"},
       "„8:30:60“ ist keine Uhrzeit: die Sekunde 60 liegt nicht zwischen 0 und 59"},
      {{"--date", "31.02.2003", "--reference", "a", "a"},
       "„31.02.2003“ ist kein Datum: der Tag 31 liegt im Februar 2003 nicht zwischen 1 und 28"},
  };
  for (const Case& c : cases) {
    // A new fake for each case keeps the notes of reads and writes from mixing. The file "a"
    // really exists in it, so a run that went on in spite of the bad arguments would read or write
    // it and be noticed.
    FakeFileSystem fs;
    fs.Add("a", StatusWith(kSummerFile));
    const CliResult r = RunTool(c.args, fs);
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "tempalor-cli: " + c.problem +
            "\nAufruf: tempalor-cli [OPTION]... [--] DATEI...\nMehr dazu: tempalor-cli --help\n");
    EXPECT_TRUE(fs.reads.empty());
    EXPECT_TRUE(fs.writes.empty());
  }
}

// The help and the parser are made from one table: every row is in both.
TEST(CliArguments, EveryRowOfTheTableIsParsedAndInTheHelp) {
  FakeFileSystem fs;
  const std::string help = RunTool({"--help"}, fs).out;
  for (const OptionRow& row : OptionTable()) {
    // A row may have only a short name, and that one then stands for the row in all checks below.
    // A row with both is checked here by its long name.
    const std::string name(row.long_name.empty() ? row.short_name : row.long_name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsOption(name));
    EXPECT_NE(
        help.find(name + (row.value == ValueKind::None ? "" : " " + std::string(row.value_name))),
        std::string::npos);
    // The double dash ends the options and is itself neither an option with a value nor one that
    // refuses a value, so the two wrong uses tried below do not fit it. Its place in the help and
    // in IsOption has been checked by now.
    if (name == "--") continue;
    // Each row is used wrongly in the way its kind allows. An option without a value gets "=x"
    // attached; an option with a value is put last, where no argument is left to serve as one. The
    // date and the name "a" are there so that nothing else is missing from the command.
    const CliResult r = row.value == ValueKind::None
                            ? RunTool({"--date", "1.1.2003", name + "=x", "a"}, fs)
                            : RunTool({"--date", "1.1.2003", "a", name}, fs);
    EXPECT_EQ(r.status, kExitUsage);
    // Only long options know the form with "=". For a row that has just a short name, the whole
    // argument including "=x" is therefore reported as an unknown option, while a long one is
    // recognized and told that it takes no value.
    const std::string problem = row.value == ValueKind::None && !row.long_name.empty()
                                    ? "Option „" + name + "“ nimmt keinen Wert"
                                : row.value == ValueKind::None
                                    ? "unbekannte Option „" + name + "=x“"
                                    : "Option „" + name + "“ verlangt einen Wert";
    EXPECT_NE(r.err.find(problem), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs.reads.empty());
}

// A stop asked before the first file: nothing touched, and the line says how, in the words of
// the system's help.
TEST(CliArguments, AStopIsNamedAsTheSystemsHelpNamesIt) {
  // The expected names follow the host's path syntax, which is fixed when the program is built.
  // One build thus checks one set of names, and the other set is covered only by building on the
  // other system.
  const bool windows = kHostPathSyntax == PathSyntax::Windows;
  const struct {
    int signal;
    std::string name;
  } cases[] = {
      {SIGINT, windows ? "Strg+C" : "SIGINT"},
      {SIGTERM, windows ? "Schließen der Konsole, Abmelden oder Herunterfahren" : "SIGTERM"}};
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.Add("a", StatusWith(kSummerFile));
    // The flag is set before the run starts, so the very first look at it must end the run. The
    // status is 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives
    // 143.
    const StopFlag stop = c.signal;
    StringSource in;
    const FixedClock clock(Timestamp::FromSeconds(kNow));
    const CliResult r = RunOn({"--time", "8", "a"}, fs, in, clock, false, &stop);
    EXPECT_EQ(r.status, 128 + c.signal);
    EXPECT_EQ(r.err,
              "tempalor-cli: Abbruch durch " + c.name + " nach 0 Dateien; 0 davon geändert.\n");
    EXPECT_TRUE(fs.writes.empty());
  }
}

// What a completion offers as a value is a value the run takes, on this system.
TEST(CliArguments, EveryChoiceOfARowIsTakenWhole) {
  std::vector<std::string> offered;
  for (const OptionRow& row : OptionTable()) {
    // Takes the words off the front of a list parted by single blanks. With "a b" the blank is at
    // 1, so "a" is taken and two characters are dropped; for "b" no blank is found, substr takes
    // the rest, and dropping its full size leaves the view empty, which ends the loop. A row
    // without choices is passed over.
    for (std::string_view words = row.choices; !words.empty();) {
      const std::size_t blank = words.find(' ');
      const std::string word(words.substr(0, blank));
      words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
      offered.push_back(word);
      // The date and the file name make the command complete, so an error text can only come from
      // the offered word or its option. A row that offers choices needs a long name, because that
      // is the name used here.
      const std::vector<std::string> args = {std::string(row.long_name), word, "--date", "1.1.2003",
                                             "a"};
      CliOptions options;
      EXPECT_EQ(ParseArguments(args, options), "") << row.long_name << ' ' << word;
    }
  }
  // Without this check the test would pass on a table that offers no choices at all. The next line
  // ties one word to the system: "created" must be offered exactly once where a creation time can
  // be set, and otherwise not at all.
  EXPECT_FALSE(offered.empty());
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "created"), kCreationTimeSettable ? 1 : 0);
}

TEST(CliArguments, HelpAndVersionGoToStandardOutput) {
  // The third command also holds a file name but no new time, which would be a usage error on its
  // own. Asking for help must win over that error and end with success.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"a", "--help"}}) {
    FakeFileSystem fs;
    const CliResult r = RunTool(args, fs);
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Aufruf: tempalor-cli [OPTION]... [--] DATEI...\n")) << r.out;
    for (const char* part : {"--date TEXT", "--time TEXT", "--dry-run", "--files-from LISTE",
                             "-0, --null", "Beispiele:", "Rückgabewert:"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(r.out, HelpText(kHostPathSyntax));
    EXPECT_TRUE(fs.reads.empty()) << "help touches no file";
  }
  FakeFileSystem fs;
  const CliResult r = RunTool({"--version"}, fs);
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, VersionText("tempalor-cli"));
  EXPECT_TRUE(r.out.starts_with("tempalor-cli " TEMPALOR_VERSION "\nCopyright (C) ")) << r.out;
}

// Each system's help names its own ways of ending a run and of giving a whole tree; the rest
// of the text is the same.
TEST(CliArguments, HelpSpeaksOfEachSystemsOwnWays) {
  // The help for both systems is made on whichever system the test runs, because HelpText takes
  // the syntax as an argument. The absent texts matter as much as the present ones: "SIG" in the
  // Windows help would mean that a POSIX passage had slipped in.
  const struct {
    PathSyntax syntax;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {PathSyntax::Posix,
       {"SIGINT, SIGTERM und SIGHUP beenden", "SIGKILL", "find fotos -type f -print0 |",
        "wie find -print0 sie schreibt", "-R --set modified,accessed",
        "129  durch SIGHUP beendet, 130 durch SIGINT"},
       {"Strg+C", "Konsole"}},
      {PathSyntax::Windows,
       {"Strg+C und Strg+Untbr beenden", "Konsolenfenster", "--files-from liste.txt",
        "Get-ChildItem -Recurse", "-R --set modified,created", "durch NUL-Zeichen getrennt,\n",
        "130  durch Strg+C", "143 durch Schließen der Konsole"},
       {"SIG", "find ", "-print0", "129 "}},
  };
  const std::string posix = HelpText(PathSyntax::Posix);
  for (const auto& c : cases) {
    const std::string help = HelpText(c.syntax);
    SCOPED_TRACE(help);
    for (const std::string& part : c.present) EXPECT_NE(help.find(part), std::string::npos) << part;
    for (const std::string& part : c.absent) EXPECT_EQ(help.find(part), std::string::npos) << part;
    // Between the differences, the same text.
    for (const auto& [from, to] :
         {std::pair<std::string_view, std::string_view>{"Aufruf:", "\n  -0"},
          {"--jobs N", "von mehr als 128 KiB.\n\n"},
          {"\nBeispiele:\n", "-entwurf.txt\n"},
          {"  tempalor-cli --shift", "von original.jpg\n"},
          {"  tempalor-cli --folders-from-newest", "(weiter) lesen"}}) {
      // Cuts the passage from the start of one marker to the end of the other out of the POSIX
      // help. If it begins at 10 and the end marker, 4 long, is found at 50, the length is 50 + 4
      // - 10 = 44. In the POSIX round the text is found in itself, so it is the Windows round that
      // compares. The assertion comes first because substr throws when the start is npos.
      const std::size_t begin = posix.find(from);
      ASSERT_NE(begin, std::string::npos) << from;
      const std::string same = posix.substr(begin, posix.find(to, begin) + to.size() - begin);
      EXPECT_NE(help.find(same), std::string::npos) << same;
    }
  }
}

// Reads the heading alone, by running with an empty list of files. An empty list is allowed and
// ends with success, whereas giving no file and no list is a usage error, so the heading is all
// that appears on standard output.
TEST(CliArguments, FirstLinesShowHowTheTextsWereUnderstood) {
  struct Case {
    std::vector<std::string> args;
    std::string head;
  };
  // With --lenient, 31.02.2003 becomes 03.03.2003, because February 2003 has 28 days and three are
  // left over, and -5.3.2003 starts from day 1. The month 13 becomes 12, and the years 1979 and
  // 2040 become 1980 and 2037. Text that cannot be read as a date gives today. A time is read as
  // far as it goes: "5.3.3" yields 05:00:00 and "8,30" yields 08:00:00, although "8,30,15" is
  // accepted whole even without --lenient.
  const Case cases[] = {
      {{"--date", "5.3.3"}, "Datum: 05.03.2003\n"},
      {{"--date=5,3,03"}, "Datum: 05.03.2003\n"},
      {{"--date", "29.02.2004"}, "Datum: 29.02.2004\n"},
      {{"--date", "1.1.2040"}, "Datum: 01.01.2040\n"},
      {{"--date", "31.12.1979"}, "Datum: 31.12.1979\n"},
      {{"--date", "1.1.1601"}, "Datum: 01.01.1601\n"},
      {{"--date", "2003-03-05"}, "Datum: 05.03.2003\n"},
      {{"--date", " 2003-12-24 "}, "Datum: 24.12.2003\n"},
      // The window's rules: numbers pulled into bounds, a day beyond its month carried over.
      {{"--lenient", "--date", "-5.3.2003"}, "Datum: 01.03.2003\n"},  // a value may begin with "-"
      {{"--lenient", "--date", "31.02.2003"}, "Datum: 03.03.2003\n"},
      {{"--lenient", "--date", "1.1.2040"}, "Datum: 01.01.2037\n"},
      {{"--lenient", "--date", "31.12.1979"}, "Datum: 31.12.1980\n"},
      {{"--lenient", "--date", "31.13.2003"}, "Datum: 31.12.2003\n"},
      {{"--date", "5.3.2003 "}, "Datum: 05.03.2003\n"},
      {{"--lenient", "--date", "-5"}, "Datum: 10.12.2026\n"},
      {{"--date", "", "--lenient"}, "Datum: 10.12.2026\n"},
      {{"--lenient", "--date="}, "Datum: 10.12.2026\n"},
      {{"--lenient", "--date", "2003/03/05"}, "Datum: 10.12.2026\n"},
      {{"--lenient", "--date=--dry-run"}, "Datum: 10.12.2026\n"},  // taken, not an option
      {{"--time", "8"}, "Zeit: 08:00:00\n"},
      {{"--lenient", "--time", "25:61:61"}, "Zeit: 23:59:59\n"},
      {{"--lenient", "--time", "24"}, "Zeit: 23:00:00\n"},
      {{"--time", "08:30"}, "Zeit: 08:30:00\n"},
      {{"--time", "8,30,15"}, "Zeit: 08:30:15\n"},
      {{"--lenient", "--time", "5.3.3", "--date", "8"}, "Datum: 10.12.2026\nZeit: 05:00:00\n"},
      {{"--lenient", "--time", "8,30"}, "Zeit: 08:00:00\n"},
      {{"--date", "1.1.1", "--date", "2.2.2"}, "Datum: 02.02.2002\n"},  // the last one counts
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Added at the end so that it also follows options whose value is the empty string. The list
    // comes from standard input, which is empty here; a fake without files would turn any name
    // into a failure.
    args.insert(args.end(), {"--files-from", "-"});
    FakeFileSystem fs;
    const CliResult r = RunTool(args, fs, "");
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out, c.head);
    EXPECT_EQ(r.err, "");
  }
}

// Names from the command line come before names from a list, even where --files-from stands
// earlier: "a" follows the option and is still read before "c". After the first "--" each argument
// is a name, so "-" no longer means standard input and the second "--" is a file name as well.
TEST(CliArguments, NamesComeInOrderAndDoubleDashEndsTheOptions) {
  FakeFileSystem fs;
  const CliResult r = RunTool(
      {"b", "--date", "1.1.2003", "--files-from", "-", "a", "--", "-x", "--time", "-", "--"}, fs,
      "c\nd\n");
  EXPECT_EQ(r.status, kExitFailure) << "none of the names exists";
  EXPECT_EQ(r.out, "Datum: 01.01.2003\n") << "--time after -- is a name";
  EXPECT_EQ(fs.reads, (std::vector<std::string>{"b", "a", "-x", "--time", "-", "--", "c", "d"}));
}

// A list that cannot be opened, or is a folder, is refused before any work begins: the heading is
// not printed and "a", which comes before the list, is not even read. A list that opens but fails
// while being read is treated differently, since by then earlier names have been handled.
TEST(CliArguments, UnreadableListTouchesNothing) {
  TempDir dir;
  FakeFileSystem fs;
  fs.Add("a", StatusWith(kSummerFile));
  const std::string missing = dir / "fehlt.txt";
  CliResult r = RunTool({"--date", "1.1.2003", "a", "--files-from", missing}, fs);
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.err, "tempalor-cli: " + missing + " wurde nicht gefunden.\n");
  EXPECT_EQ(r.out, "");

  r = RunTool({"--date", "1.1.2003", "a", "--files-from", dir.path()}, fs);
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.err, "tempalor-cli: „" + dir.path() + "“ ist ein Verzeichnis, keine Liste\n");
  EXPECT_TRUE(fs.reads.empty());
}

// --- Runs over real files ------------------------------------------------------------------------

TEST_F(RealCli, DryRunChangesNothingAndShowsTheComposedTimes) {
  // One file has a summer time and the other a winter time. As both date and time are given,
  // nothing of the old times remains and both must arrive at the same 03.03.2003 08:00:00, each
  // worked out with the offset of the new day.
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  const CliResult r =
      RunChecked({"--dry-run", "--lenient", "--date", "31.02.2003", "--time", "8", a, b}, {a, b});
  EXPECT_EQ(r.status, kExitSuccess);
  // The header says the day that is written.
  EXPECT_EQ(r.out, "Datum: 03.03.2003\nZeit: 08:00:00\n" + a +
                       " 01.08.2003 14:22:10 -> 03.03.2003 08:00:00\n" + b +
                       " 20.01.2003 07:15:00 -> 03.03.2003 08:00:00\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::MTimeOf(a), kSummerFile);
  EXPECT_EQ(testing::MTimeOf(b), kWinterFile);
}

// The missing name stands between two good ones, to show that a preview goes on past a failure and
// still ends with the failure status. With only --time given, each file keeps its own day:
// 01.08.2003 for one and 20.01.2003 for the other.
TEST_F(RealCli, DryRunKeepsEachFilesOwnPartAndReportsLikeARealRun) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  const std::string missing = dir / "fehlt";
  const CliResult r = RunChecked({"--dry-run", "--time", "23:59:59", a, missing, b}, {a, b});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "Zeit: 23:59:59\n" + a + " 01.08.2003 14:22:10 -> 01.08.2003 23:59:59\n" + b +
                       " 20.01.2003 07:15:00 -> 20.01.2003 23:59:59\n");
  EXPECT_EQ(r.err, "tempalor-cli: " + missing + " wurde nicht gefunden.\n");
  EXPECT_EQ(testing::MTimeOf(a), kSummerFile);
}

// The first file moves from summer to winter time. Its 14:22:10 was 12:22:10 UTC and has to become
// 13:22:10 UTC in March. Shifting the old time by whole days of 86400 seconds would show 13:22:10
// instead, so the new time must be composed from local date and time of day.
TEST_F(RealCli, DateOnlyKeepsEachFilesTimeOfDay) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  const CliResult r = RunChecked({"--date", "05.03.2003", a, b}, {a, b});
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "05.03.2003 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "05.03.2003 07:15:00");
  EXPECT_EQ(r.out,
            "Datum: 05.03.2003\n" + a + " 01.08.2003 14:22:10\n" + b + " 20.01.2003 07:15:00\n")
      << "progress lines show the time before the change";
  EXPECT_EQ(r.err, "");
}

// The single number 8 means 08:00:00, so the old minutes and seconds are replaced too and do not
// survive as 08:22:10. The two files again lie on either side of the change to summer time.
TEST_F(RealCli, TimeOnlyKeepsEachFilesDate) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  const CliResult r = RunChecked({"--time", "8", a, b}, {a, b});
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "01.08.2003 08:00:00");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "20.01.2003 08:00:00");
}

TEST_F(RealCli, TodayIsReadOnceForTheWholeRun) {
  const auto a = File("a", kSummerFile), b = File("b", kWinterFile);
  // The clock is made here instead of by RunTool because its count of reads is needed after the
  // run. One read for two files means both get the same day, even if midnight passes while a long
  // run is going on.
  const FixedClock clock(Timestamp::FromSeconds(kNow));
  const CliResult r = RunWith({"--lenient", "--date", "heute", a, b}, RealFileSystem(), "", clock);
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(clock.Reads(), 1);
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "10.12.2026 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "10.12.2026 07:15:00");
}

#ifndef _WIN32  // permission bits and names with backslashes: Linux's own
// Three names are given and one is changed. The messages follow the order of the arguments, the
// folder first and then the read-only file, and the summary comes after them. Only the file that
// is really changed gets a progress line on standard output.
TEST_F(RealCli, SkippedEntriesAreNamedAndSummed) {
  const auto a = File("a"), ro = File("ro");
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  const std::string sub = dir / "sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // A new folder carries the present moment as its modification time. Giving it a known one makes
  // it possible to check at the end that the run left it alone.
  testing::SetTimes(sub, kOtherAccess, kWinterFile);

  const CliResult r = RunChecked({"--date", "1.1.2004", sub, a, ro}, {a, ro, sub});
  EXPECT_EQ(r.status, kExitSuccess) << "a skip by rule is no failure";
  EXPECT_EQ(r.err, "tempalor-cli: Verzeichnis kann nicht modifiziert werden! (" + sub +
                       ")\ntempalor-cli: Datei ist schreibgeschützt. (" + ro +
                       ")\nModifikation war nicht möglich bei:\n\nSchreibgeschützte Dateien: "
                       "1\nVerzeichnisse: 1\nNetzwerkdateien: 0\n");
  EXPECT_EQ(r.out, "Datum: 01.01.2004\n" + a + " 01.08.2003 14:22:10\n");
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "01.01.2004 14:22:10");
  EXPECT_EQ(testing::MTimeOf(ro), kSummerFile);
  EXPECT_EQ(testing::MTimeOf(sub), kWinterFile);
}

#endif

// Two kinds of missing status lie between two good files, and each has its own text: a path that
// leads through a file is an invalid path, while a name absent from an existing folder is not
// found. Both make the run fail without keeping "b" from being changed.
TEST_F(RealCli, NamesWithoutAStatusAreNamedAndTheRunGoesOn) {
  const auto a = File("a"), b = File("b");
  const std::string under_a_file = a + "/kind";  // a parent that is a file: even root gets ENOTDIR
  const std::string missing = dir / "fehlt";
  const CliResult r = RunChecked({"--time", "12", a, under_a_file, missing, b}, {a, b});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "tempalor-cli: " + under_a_file +
                       " enthält eine ungültige Pfadangabe.\ntempalor-cli: " + missing +
                       " wurde nicht gefunden.\n");
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "01.08.2003 12:00:00");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "01.08.2003 12:00:00") << "the run went on";
}

TEST_F(RealCli, AReadFailureIsReportedAsItWasWhateverRunsAfterIt) {
  // A call between the failed read and the message sets errno anew: the message must not change.
  const auto a = File("a");
  const std::string missing = dir / "fehlt";
  testing::WrappedFileSystem fs;
  // The failing close leaves EBADF behind and the next line replaces it with EACCES. If the
  // message were made from errno only when it is printed, it would tell of one of these instead of
  // the missing file, so the error has to be kept at the moment the read fails.
  fs.AfterRead(missing, [] {
    close(-1);
    errno = EACCES;
  });
  const CliResult r = RunChecked({"--time", "8", missing, a}, {a}, fs);
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "tempalor-cli: " + missing + " wurde nicht gefunden.\n");
}

// The write error is made up by the wrapper, so the file "b" does exist and its status can be
// read. That is why its old time is in the output and the error appears all the same. The files
// before and after it must still receive the new date.
TEST_F(RealCli, AFailedWriteNamesItsFileAndTheRunGoesOn) {
  const auto a = File("a"), b = File("b"), c = File("c");
  testing::WrappedFileSystem fs;
  fs.FailWrite(b, ENOENT);
  const CliResult r = RunChecked({"--date", "2.2.2002", a, b, c}, {a, c}, fs);
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "tempalor-cli: " + b + " wurde nicht gefunden.\n");
  EXPECT_EQ(r.out, "Datum: 02.02.2002\n" + a + " 01.08.2003 14:22:10\n" + b +
                       " 01.08.2003 14:22:10\n" + c + " 01.08.2003 14:22:10\n")
      << "the failing file's line came before its write";
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "02.02.2002 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(c)), "02.02.2002 14:22:10");
}

#ifndef _WIN32  // names with line feeds: Linux's own
TEST_F(RealCli, NulSeparatedListKeepsNewlinesAndOtherBytesInNames) {
  // The first name holds a line feed, which would split it in a list of lines. The second holds a
  // lone byte that is not valid UTF-8 and a control character. Adding '\0' to a std::string
  // appends a real NUL byte, so the separators do reach the list.
  const auto nl = File("zwei\nZeilen"), odd = File(std::string("caf\xe9 \x01"), kWinterFile);
  const auto plain = File("plain");
  const std::string input = nl + '\0' + odd + '\0' + plain;  // the last name needs no terminator
  const CliResult r = RunChecked({"--date", "5.3.2003", "--files-from", "-", "-0"},
                                 {nl, odd, plain}, RealFileSystem(), input);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out, "Datum: 05.03.2003\n" + nl + " 01.08.2003 14:22:10\n" + odd +
                       " 20.01.2003 07:15:00\n" + plain + " 01.08.2003 14:22:10\n")
      << "names are printed as their bytes";
  EXPECT_EQ(LocalText(testing::MTimeOf(nl)), "05.03.2003 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(odd)), "05.03.2003 07:15:00");
  EXPECT_EQ(LocalText(testing::MTimeOf(plain)), "05.03.2003 14:22:10");
}

#endif

TEST_F(RealCli, ListFilesOnePerLineOrNulSeparated) {
  const auto a = File("a"), b = File("b"), c = File("c");
  const std::string lines = dir / "lines.txt",
                    nul = dir / "names.lst";  // not "nul": a device on Windows
  // The stream is a temporary, destroyed at the end of the statement, so the file is written and
  // closed before the run opens it. Binary mode keeps Windows from turning each line feed into a
  // carriage return and a line feed.
  std::ofstream(lines, std::ios::binary) << a << "\n\n" << b << "\n";  // an empty line is no name
  std::ofstream(nul, std::ios::binary) << c << '\0';
  const CliResult r =
      RunChecked({"--time", "6", "--files-from", lines}, {a, b, c}, RealFileSystem(), "");
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "01.08.2003 06:00:00");
  EXPECT_EQ(LocalText(testing::MTimeOf(b)), "01.08.2003 06:00:00");
  EXPECT_EQ(testing::MTimeOf(c), kSummerFile);

  const CliResult n = RunChecked({"--time", "7", "-0", "--files-from", nul}, {c});
  EXPECT_EQ(n.status, kExitSuccess) << n.err;
  EXPECT_EQ(LocalText(testing::MTimeOf(c)), "01.08.2003 07:00:00");
}

// --- Exit statuses and the summary, through an in-memory disk ------------------------------------

TEST(CliOutcome, ExitStatusOfEachKindOfRun) {
  // A default Timestamp stands for a time that cannot be shown as a date. With only --date given,
  // the new time needs the old time of day, which such a file cannot supply. It is therefore
  // reported as a failure and not written, while the next file is handled as usual.
  FileStatus no_calendar_form = StatusWith(kSummerFile);
  no_calendar_form.m_mtime = Timestamp();
  // One row describes a disk, the names given and the full result. A fail_errno of 0 means that no
  // write fails. The expected writes include attempts that failed: in the EBUSY and EPERM rows "b"
  // is listed although its time was not changed.
  struct Case {
    const char* what;
    std::vector<std::string> extra_args;
    std::vector<std::pair<std::string, FileStatus>> files;
    std::vector<std::string> names;
    int fail_errno;  // for the write of "b"
    int status;
    std::vector<std::string> writes;
    std::string err;
  };
  // Skipping by rule ends with success and prints the summary, however many files are skipped. A
  // failure gives the failure status and, without a skip, no summary. The name "x%1" must come out
  // unchanged in its message. In the dry run an error is prepared for the write of "b" but must
  // never show, since no write is tried.
  const Case cases[] = {
      {"all written",
       {},
       {{"a", StatusWith(kSummerFile)}, {"b", StatusWith(kWinterFile)}},
       {"a", "b"},
       0,
       kExitSuccess,
       {"a", "b"},
       ""},
      {"all skipped by rule",
       {},
       {{"d", StatusWith(kSummerFile, kAttributeDirectory)},
        {"r", StatusWith(kSummerFile, kAttributeReadOnly)},
        {"\\\\srv\\x", StatusWith(kSummerFile)}},
       {"d", "r", "\\\\srv\\x"},
       0,
       kExitSuccess,
       {},
       "tempalor-cli: Verzeichnis kann nicht modifiziert werden! (d)\ntempalor-cli: Datei ist "
       "schreibgeschützt. (r)\ntempalor-cli: Modifikation im Netzwerk nicht möglich. "
       "(\\\\srv\\x)\nModifikation war nicht möglich "
       "bei:\n\nSchreibgeschützte Dateien: 1\nVerzeichnisse: 1\nNetzwerkdateien: 1\n"},
      {"a name without status",
       {},
       {{"a", StatusWith(kSummerFile)}},
       {"x%1", "a"},
       0,
       kExitFailure,
       {"a"},
       "tempalor-cli: x%1 wurde nicht gefunden.\n"},
      {"a sharing violation in the middle",
       {},
       {{"a", StatusWith(kSummerFile)}, {"b", StatusWith(kSummerFile)}, {"c", StatusWith(1)}},
       {"a", "b", "c"},
       EBUSY,
       kExitFailure,
       {"a", "b", "c"},
       "tempalor-cli: Eine Zugriffsverletzung ist während des Zugriffs auf b aufgetreten.\n"},
      {"access denied",
       {},
       {{"b", StatusWith(kSummerFile)}},
       {"b"},
       EPERM,
       kExitFailure,
       {"b"},
       "tempalor-cli: Zugriff auf b wurde verwehrt.\n"},
      {"an old time without calendar form is left and reported",
       {},
       {{"a", no_calendar_form}, {"b", StatusWith(kSummerFile)}},
       {"a", "b"},
       0,
       kExitFailure,
       {"b"},
       "tempalor-cli: Ein unbekannter Fehler ist beim Zugriff auf a aufgetreten.\n"},
      {"a dry run writes nothing, so no write can fail",
       {"--dry-run"},
       {{"b", StatusWith(kSummerFile)}},
       {"b"},
       EBUSY,
       kExitSuccess,
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem fs;
    for (const auto& [name, status] : c.files) fs.Add(name, status);
    if (c.fail_errno != 0) fs.FailWrites("b", c.fail_errno);
    std::vector<std::string> args{"--date", "1.1.2004"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    // The extra options have to stand before the double dash, because whatever follows it is taken
    // as a file name.
    args.push_back("--");
    args.insert(args.end(), c.names.begin(), c.names.end());
    const CliResult r = RunTool(args, fs);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(fs.writes, c.writes);
    EXPECT_EQ(r.err, c.err);
  }
}

// A name that fits several kinds is counted under one of them. The network comes first, whatever
// the attributes say, and a directory that is also read-only counts as a directory. Of the seven
// names, r1, r2 and r3 make 3, "dir" makes 1 and the two names under \\srv make 2, which leaves
// "p" as the one file written.
TEST(CliOutcome, SummaryCountsEachKindOnce) {
  FakeFileSystem fs;
  const std::vector<std::string> names = {"r1", "\\\\srv\\ro",  "r2", "dir",
                                          "p",  "\\\\srv\\dir", "r3"};
  fs.Add("r1", StatusWith(kSummerFile, kAttributeReadOnly));
  fs.Add("r2", StatusWith(kSummerFile, kAttributeReadOnly));
  fs.Add("r3", StatusWith(kSummerFile, kAttributeReadOnly));
  fs.Add("\\\\srv\\ro", StatusWith(kSummerFile, kAttributeReadOnly));  // counts as network
  fs.Add("dir", StatusWith(kSummerFile, kAttributeDirectory | kAttributeReadOnly));
  fs.Add("\\\\srv\\dir", StatusWith(kSummerFile, kAttributeDirectory));
  fs.Add("p", StatusWith(kSummerFile));
  std::vector<std::string> args{"--time", "9"};
  args.insert(args.end(), names.begin(), names.end());
  const CliResult r = RunTool(args, fs);
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(fs.writes, std::vector<std::string>{"p"});
  ASSERT_TRUE(r.err.ends_with(kSummary3_1_2)) << r.err;
  EXPECT_NE(r.err.find("tempalor-cli: Verzeichnis kann nicht modifiziert werden! (dir)\n"),
            std::string::npos);
}

#ifndef _WIN32  // the process through a POSIX shell, descriptors, signals and the folder facts
// --- The real process ----------------------------------------------------------------------------

struct ProcessResult {
  // Stays -1 if the shell could not be started, and is also -1 if it did not end by a normal exit.
  // No exit status has that value, so such a run cannot pass for a finished one.
  int status = -1;
  std::string output;  // stdout and stderr through one pipe, in the order written
};

// Collects only what the command writes to its standard output, so a command that wants its errors
// checked must add 2>&1 itself. The output is read to its end before pclose waits for the process;
// otherwise one that writes more than the pipe holds could be cut off. For a pipeline, the status
// is that of its last command.
ProcessResult Shell(const std::string& command) {
  ProcessResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST_F(RealCli, TheBinaryReadsNulSeparatedNamesFromAPipe) {
  // The name with a line feed is one entry in the list, since -0 makes NUL the separator. In the
  // printf text below, each \0 is followed by a letter or the end; a name starting with an octal
  // digit would be read as part of the escape.
  const auto a = File("a"), nl = File("b\nc", kWinterFile);
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  // The zone is pinned in this process's environment, which the child inherits.
  const ProcessResult r = Shell("cd '" + dir.path() + "' && printf 'a\\0d\\0b\\nc\\0' | '" +
                                TEMPALOR_CLI_BINARY "' --date 5.3.2003 --files-from - -0 2>&1");
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(
      r.output,
      "Datum: 05.03.2003\na 01.08.2003 14:22:10\ntempalor-cli: Verzeichnis kann nicht modifiziert "
      "werden! (d)\nb\nc 20.01.2003 07:15:00\nModifikation war nicht möglich "
      "bei:\n\nSchreibgeschützte Dateien: 0\nVerzeichnisse: 1\nNetzwerkdateien: 0\n")
      << "standard output and standard error keep their order in one pipe";
  EXPECT_EQ(LocalText(testing::MTimeOf(a)), "05.03.2003 14:22:10");
  EXPECT_EQ(LocalText(testing::MTimeOf(nl)), "05.03.2003 07:15:00");
}

// Times typed across the changes of zones other than Central European time, through the zone
// data of the machine, as the binary's own environment sets it.
TEST_F(RealCli, TheBinaryComposesByTheOffsetsOfAnyZone) {
  // The composed text is what stands after the arrow in a dry run. On 28 March 2021 the hour from
  // 01:00 to 02:00 is skipped in Ireland and Britain, so 01:30 moves back by that hour to 00:30.
  // On 31 October 01:30 exists twice, and both read the same, so that row does not settle which
  // one is chosen.
  const struct {
    const char* zone;
    const char* date;
    const char* time;
    const char* composed;
  } cases[] = {
      // Clocks went from 02:30 to 03:00: a time in the skipped half hour moves earlier by it.
      {"America/Caracas", "1.5.2016", "2:40", "01.05.2016 02:10:00"},
      // Irish and British clocks agree, whichever offset each calls summer time.
      {"Europe/Dublin", "28.3.2021", "01:30", "28.03.2021 00:30:00"},
      {"Europe/London", "28.3.2021", "01:30", "28.03.2021 00:30:00"},
      {"Europe/Dublin", "31.10.2021", "01:30", "31.10.2021 01:30:00"},
      // Samoa skipped 30 December 2011; the day before it was still there.
      {"Pacific/Apia", "29.12.2011", "23:59:59", "29.12.2011 23:59:59"},
  };
  // One file is enough for all zones, because the runs in the loop are dry runs and leave it as it
  // is. Only the last run of this test changes it.
  const auto a = File("a");
  for (const auto& c : cases) {
    // The C library quietly uses UTC for a zone it has no data for, so the comparison would fail
    // with a misleading text. Missing data is therefore reported as what it is, and as a failure,
    // not a silent skip. The remaining zones are still tried.
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zone)) {
      ADD_FAILURE() << "no zone data for " << c.zone << " (scripts/install-deps.sh installs it)";
      continue;
    }
    const ProcessResult r =
        Shell("cd '" + dir.path() + "' && TZ=" + c.zone + " '" +
              TEMPALOR_CLI_BINARY "' --dry-run --date " + c.date + " --time " + c.time + " a 2>&1");
    EXPECT_EQ(r.status, kExitSuccess) << c.zone;
    EXPECT_TRUE(r.output.ends_with(std::string(" -> ") + c.composed + "\n"))
        << c.zone << ": " << r.output;
  }
  // And written: 02:40 on that Venezuelan day is 06:40 UTC, shown there as 02:10.
  const ProcessResult r = Shell("cd '" + dir.path() + "' && TZ=America/Caracas '" +
                                TEMPALOR_CLI_BINARY "' --date 1.5.2016 --time 2:40 a 2>&1");
  EXPECT_EQ(r.status, kExitSuccess) << r.output;
  EXPECT_EQ(testing::MTimeOf(a), testing::Utc(2016, 5, 1, 6, 40, 0));
}

// Checks the statuses as a shell sees them, after the real main program has run. The path of the
// binary is put in single quotes so that blanks in it do not split the command.
TEST(CliProcess, ExitStatusesOfTheBinary) {
  const std::string binary = "'" TEMPALOR_CLI_BINARY "'";
  ProcessResult r = Shell(binary + " 2>&1");
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_TRUE(
      r.output.starts_with("tempalor-cli: --date, --time, --shift, --reference, --now, --restore, "
                           "--folders-from-newest oder eine Quelle wie --from-metadata angeben"))
      << r.output;

  r = Shell(binary + " --time 8 /nonexistent/tempalor-cli-test 2>&1");
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.output,
            "Zeit: 08:00:00\ntempalor-cli: /nonexistent/tempalor-cli-test wurde nicht gefunden.\n");

  // A closed standard input is no empty list.
  r = Shell(binary + " --time 8 --files-from - <&- 2>&1");
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.output,
            "Zeit: 08:00:00\ntempalor-cli: Ein unbekannter Fehler ist beim Zugriff auf die "
            "Standardeingabe aufgetreten. Bis dahin gelesene Namen: 0; danach wurde nichts mehr "
            "geändert.\n");

  // The order of the two redirections matters. Standard error is first tied to the pipe that Shell
  // reads, and only then is standard output sent to /dev/full. The other way round both would go
  // there and the message would be lost.
  r = Shell(binary + " --help 2>&1 >/dev/full");
  EXPECT_EQ(r.status, kExitFailure) << "output that cannot be written is a failure";
  EXPECT_EQ(r.output, "tempalor-cli: Die Ausgabe konnte nicht geschrieben werden.\n");
}

// --- The output buffer ---------------------------------------------------------------------------

std::string Available(int fd) {
  std::string got;
  char buffer[256];
  // Expects a non-blocking descriptor: once the pipe is empty, read returns -1 and the loop ends
  // with what has arrived so far. On a blocking descriptor it would wait for more as long as a
  // writer has the other end open.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  return got;
}

// The same writes go through both modes, and the pipe is emptied after each step to see what has
// left the buffer. Half a line stays back in both; a finished line leaves at once only when lines
// are flushed. Later output may appear in several portions, so the last check looks only at the
// end of the text.
TEST(FdOutputBuffer, LinesAtOnceForATerminalAndBlocksOtherwise) {
  for (const bool flush_lines : {true, false}) {
    SCOPED_TRACE(flush_lines);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    // Both ends are non-blocking, so a write into a full pipe would fail instead of waiting. The
    // 100000 characters written below do not fit the usual 64 KiB, hence the pipe is enlarged to 1
    // MiB first.
    ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 20) << "room for every write below";
    {
      FdOutputBuffer buffer(fds[1], flush_lines);
      std::ostream out(&buffer);
      out << "halbe";
      EXPECT_EQ(Available(fds[0]), "");
      out << " Zeile\n";
      EXPECT_EQ(Available(fds[0]), flush_lines ? "halbe Zeile\n" : "");
      out << std::string(100000, 'x');  // more than the buffer holds
      EXPECT_FALSE(Available(fds[0]).empty()) << "a full buffer does not wait for the line";
      out << "Ende\n";
      out.flush();
      EXPECT_TRUE(Available(fds[0]).ends_with("xxEnde\n"));
      EXPECT_TRUE(out.good());
      EXPECT_FALSE(buffer.Failed());
    }
    close(fds[0]);
    close(fds[1]);
  }
}

// Each write to /dev/full fails as on a full disk. The short line only goes into the buffer, so
// the stream still looks good after it. The failure can be seen only once the buffer is flushed,
// so a program has to flush before it chooses its exit status.
TEST(FdOutputBuffer, AFailedWriteMakesTheStreamBad) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FdOutputBuffer buffer(fd, false);
  std::ostream out(&buffer);
  out << "Zeile\n";
  EXPECT_TRUE(out.good()) << "still in the buffer";
  out.flush();
  EXPECT_TRUE(out.bad());
  EXPECT_TRUE(buffer.Failed());
  close(fd);
}

// --- What scripts and hostile input must not get wrong ----------------------------------------

// Runs inside the folder and checks the whole folder afterwards: only the modification times of
// `written` may move, and those to the run's new time.
class SafeCli : public RealCli {
 protected:
  std::string Victim(const std::string& name) {
    const std::string path = File(name);
    testing::SetOddAccessTime(path);
    return path;
  }

  // The set works in both directions: files outside it must not change, and files in it must have
  // arrived at the new time. That time is fixed as 01.08.2003 08:00:00, so a run that writes has
  // to use --time 8 on files dated kSummerFile. Helper files such as lists must be made before the
  // call, because the whole folder is compared.
  CliResult RunSafely(const std::vector<std::string>& args, const std::set<std::string>& written,
                      ByteSource& in, FileSystem& fs = RealFileSystem(), bool terminal = false,
                      const StopFlag* stop = nullptr) {
    const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
    const FixedClock clock(Timestamp::FromSeconds(kNow));
    const CliResult r = RunOn(args, fs, in, clock, terminal, stop);
    const testing::FolderFacts after = testing::ReadFolderFacts(dir.path());
    for (const std::string& d : testing::CompareFolderFacts(before, after, written)) {
      ADD_FAILURE() << d;
    }
    for (const std::string& path : written) {
      EXPECT_EQ(LocalText(after.at(path).mtime.tv_sec), "01.08.2003 08:00:00") << path;
    }
    return r;
  }
};

TEST_F(SafeCli, ALineHoldingANulIsABadPathAndTheRunGoesOn) {
  // The file "victim" exists and its path is the beginning of a bad line. A system call given the
  // line as a C string would stop at the NUL and change that file, so it is expected among the
  // untouched ones.
  const std::string a = Victim("a"), b = Victim("b"), c = Victim("c"), victim = Victim("victim");
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    std::string list;
    std::set<std::string> written;
    std::string bad;  // the line reported
  };
  // In the second row there is no line feed, so the whole text is a single line with NULs in it
  // and none of the three files is touched. In the third row the name is cut: the path of the
  // victim is filled up with x to exactly kMaxListName bytes and a NUL is added, which is the form
  // reported.
  const Case cases[] = {
      {"a NUL in the middle of a line",
       a + "\n" + victim + nul + "anything\n" + b + "\n",
       {a, b},
       victim + nul + "anything"},
      {"NUL-separated names read without -0",
       a + nul + b + nul + c + nul,
       {},
       a + nul + b + nul + c + nul},
      {"a line longer than any name",
       a + "\n" + victim + std::string(3 * kMaxListName, 'x') + "\n" + b + "\n",
       {a, b},
       victim + std::string(kMaxListName - victim.size(), 'x') + nul},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // An earlier case has already moved some of these files to 08:00:00. Without the reset a file
    // that was not written this time could still pass as written.
    for (const std::string& f : {a, b, c, victim}) testing::SetTimes(f, kOtherAccess, kSummerFile);
    StringSource in(k.list, 0, kListBlock);
    const CliResult r = RunSafely({"--time", "8", "--files-from", "-"}, k.written, in);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err, "tempalor-cli: " + k.bad + " enthält eine ungültige Pfadangabe.\n");
  }
}

TEST_F(SafeCli, AListThatCannotBeReadIsAnErrorAndNothingAfterItIsTouched) {
  // The names mark the places in the run: "first" stands on the command line, "a" and "b" are
  // whole lines of the first list, "partial" is its unfinished line and "later" is in a second
  // list. The file "partial" exists, so it would be changed if the rest before a read error were
  // taken for a name.
  const std::string first = Victim("first"), a = Victim("a"), b = Victim("b");
  const std::string later = Victim("later"), partial = Victim("partial");
  const std::string later_list = dir / "later.lst";
  std::ofstream(later_list, std::ios::binary) << later << "\n";
  // Opening a folder for reading works, and only reading from it fails. That makes it a standard
  // input whose fault cannot be seen until the first read.
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);

  struct Case {
    const char* what;
    // A function, so that each case makes its own source just before its run, with nothing
    // consumed by an earlier one.
    std::function<std::unique_ptr<ByteSource>()> in;
    std::string list;  // "-" or a path
    std::set<std::string> written;
    std::string message;
  };
  const std::string tail = "; danach wurde nichts mehr geändert.\n";
  const Case cases[] = {
      {"a read error after two names and half of a third",
       [&] {
         return std::make_unique<StringSource>(a + "\n" + b + "\n" + partial, EIO, kListBlock);
       },
       "-",
       {first, a, b},
       "Ein Hardware-E/A-Fehler wurde während des Zugriffs auf die Standardeingabe gemeldet. "
       "Bis dahin gelesene Namen: 2" +
           tail},
      {"a folder on standard input",
       [&] { return std::make_unique<FdSource>(folder); },
       "-",
       {first},
       "Ein unbekannter Fehler ist beim Zugriff auf die Standardeingabe aufgetreten. Bis dahin "
       "gelesene Namen: 0" +
           tail},
      {"a standard input that is not open",
       [&] { return std::make_unique<FdSource>(-1); },
       "-",
       {first},
       "Ein unbekannter Fehler ist beim Zugriff auf die Standardeingabe aufgetreten. Bis dahin "
       "gelesene Namen: 0" +
           tail},
      {"a list that cannot be read from its start",
       [&] { return std::make_unique<StringSource>(); },
       "/proc/self/mem",
       {first},
       "Ein Hardware-E/A-Fehler wurde während des Zugriffs auf /proc/self/mem gemeldet. Bis "
       "dahin gelesene Namen: 0" +
           tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& f : {first, a, b}) testing::SetTimes(f, kOtherAccess, kSummerFile);
    const auto in = c.in();
    // The name on the command line is handled before any list is read, so "first" is changed in
    // each case. The second list could be read without trouble; it must still be left alone once
    // the one before it has failed, which is why "later" may not appear in the output.
    const CliResult r = RunSafely(
        {"--time", "8", first, "--files-from", c.list, "--files-from", later_list}, c.written, *in);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_TRUE(r.err.ends_with("tempalor-cli: " + c.message)) << r.err;
    EXPECT_EQ(r.out.find(later), std::string::npos) << "a later list is not read";
  }
  close(folder);
}

TEST_F(SafeCli, ASignalEndsTheRunAfterTheCurrentFile) {
  const std::string a = Victim("a"), b = Victim("b"), c = Victim("c");
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& s : cases) {
    SCOPED_TRACE(s.name);
    for (const std::string& f : {a, b, c}) testing::SetTimes(f, kOtherAccess, kSummerFile);
    // Set back for each signal, as a flag left from the round before would end the next run before
    // its first file. The run only sees a pointer to it, so the hook below can set it in the
    // middle of the work.
    StopFlag stop = 0;
    // The signal comes while b is in hand: b is finished, c is not touched.
    testing::WrappedFileSystem fs;
    fs.AfterRead(b, [&] { stop = s.signal; });
    StringSource in(c + "\n", 0, kListBlock);
    // One job: which files workers have begun when the signal comes is theirs to say.
    const CliResult r = RunSafely({"--time", "8", "--jobs", "1", a, b, "--files-from", "-"}, {a, b},
                                  in, fs, false, &stop);
    // SIGHUP is 1 and gives 129, which together with 130 for SIGINT and 143 for SIGTERM are the
    // values named in the help. The count in the message covers files that were finished, so "b"
    // is included.
    EXPECT_EQ(r.status, 128 + s.signal);
    EXPECT_EQ(r.out,
              "Zeit: 08:00:00\n" + a + " 01.08.2003 14:22:10\n" + b + " 01.08.2003 14:22:10\n");
    EXPECT_EQ(r.err, std::string("tempalor-cli: Abbruch durch ") + s.name +
                         " nach 2 Dateien; 2 davon geändert.\n");
    EXPECT_EQ(fs.reads, (std::vector<std::string>{a, b}));
  }
}

TEST_F(SafeCli, ControlCharactersInNamesAreEscapedOnATerminalOnly) {
  // The second literal is split because \x takes as many hexadecimal digits as follow it: in one
  // piece, the 1 after 9b would become part of the escape. The first name holds an escape sequence
  // that clears a terminal, and the second begins one with the single byte 0x9b.
  const std::string evil = Victim("evil\033[2Jname"), ro = Victim(
                                                          "ro\x9b"
                                                          "1m");
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  const std::string missing = dir / "gone\r";
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    testing::SetTimes(evil, kOtherAccess, kSummerFile);
    StringSource in;
    const CliResult r =
        RunSafely({"--time", "8", evil, ro, missing}, {evil}, in, RealFileSystem(), terminal);
    // On a terminal the whole path is quoted, not just its last part, and each control byte
    // becomes three octal digits: ESC is 033, 0x9b is 233 and a carriage return is 015. Into a
    // pipe the bytes go unchanged, so that a program reading them gets the real names.
    const std::string shown_evil = terminal ? "'" + dir.path() + "/evil\\033[2Jname'" : evil;
    const std::string shown_ro = terminal ? "'" + dir.path() + "/ro\\233" + "1m'" : ro;
    const std::string shown_missing = terminal ? "'" + dir.path() + "/gone\\015'" : missing;
    EXPECT_EQ(r.out, "Zeit: 08:00:00\n" + shown_evil + " 01.08.2003 14:22:10\n");
    EXPECT_EQ(r.err, "tempalor-cli: Datei ist schreibgeschützt. (" + shown_ro +
                         ")\ntempalor-cli: " + shown_missing +
                         " wurde nicht gefunden.\nModifikation war nicht möglich bei:\n\n"
                         "Schreibgeschützte Dateien: 1\nVerzeichnisse: 0\nNetzwerkdateien: 0\n");
  }
}

// The real process, killed while it waits for the rest of its list: what it changed is all in
// its output, though that output is a file and buffered.
TEST_F(RealCli, TheBinaryStoppedByASignalFlushesAndSaysHowFarItGot) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& s : cases) {
    SCOPED_TRACE(s.name);
    // The files of a round carry the name of the signal, since all rounds share one folder. With
    // one fixed name, mkfifo would fail in the second round because the entry is already there.
    const std::string tag = s.name;
    const std::string a = File(tag + "-a"), b = File(tag + "-b");
    const std::string fifo = dir / (tag + ".fifo"), out = dir / (tag + ".out");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
      // Both outputs are copies of one descriptor and share one position in the file. The text is
      // thus in the order in which the writes were made, and neither stream overwrites the other.
      const int fd = open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      execl(TEMPALOR_CLI_BINARY, TEMPALOR_CLI_BINARY, "--time", "8", "--files-from", fifo.c_str(),
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit leaves the child at once, without flushing output
      // copied from the parent or running its exit handlers; a plain return would let a second
      // copy of the test program go on.
      _exit(127);
    }
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
    ASSERT_GE(writer, 0);
    const std::string names = a + "\n" + b + "\n";
    ASSERT_EQ(write(writer, names.data(), names.size()), static_cast<ssize_t>(names.size()));
    // Both files written: the child now waits for more of the list.
    for (int i = 0; i < 2000 && LocalText(testing::MTimeOf(b)) != "01.08.2003 08:00:00"; ++i) {
      // Looks again every 5 milliseconds, up to 2000 times, so it waits about ten seconds at most.
      // If the time has not moved by then, the assertion after the loop ends the test before a
      // signal is sent.
      usleep(5000);
    }
    ASSERT_EQ(LocalText(testing::MTimeOf(b)), "01.08.2003 08:00:00");
    ASSERT_EQ(kill(child, s.signal), 0);
    int raw = 0;
    // The writing end stays open until the child is gone. Closing it earlier would end the list,
    // and the child could finish normally with success before it acted on the signal.
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    close(writer);
    // The child has to end by its own exit with 128 plus the signal number. A process killed by
    // the signal itself would fail here, and its buffered progress lines would be lost.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + s.signal);
    std::ifstream log(out, std::ios::binary);
    // The additional parentheses around the first iterator are needed: without them the line would
    // declare a function named text instead of a string.
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Zeit: 08:00:00\n" + a + " 01.08.2003 14:22:10\n" + b +
                        " 01.08.2003 14:22:10\ntempalor-cli: Abbruch durch " + tag +
                        " nach 2 Dateien; 2 davon geändert.\n");
  }
}

// --- Names for a terminal, lists in blocks
// --------------------------------------------------------

#endif

// A name without anything to escape is shown unchanged, even if it holds quotes or backslashes. As
// soon as one byte needs escaping, the whole name is put in single quotes, and then quotes and
// backslashes in it get a backslash too. Three octal digits are used each time, so a digit that
// follows, as in \2332J, stays separate.
TEST(EscapeForTerminal, ControlCharactersAndBrokenUtf8BecomeOctal) {
  // Valid UTF-8 such as € passes, but a control character in UTF-8 form does not: 0xc2 0x9b
  // becomes \302\233. The broken forms are escaped byte by byte: € without its third byte, a
  // surrogate half, and a slash written in two bytes instead of one. The last row gives the length
  // 5, since a plain literal would end at its NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"it's a \\ name", "it's a \\ name"},  // nothing to escape: shown as it is
      {"Grüße €", "Grüße €"},
      {"evil\033[2Jname", "'evil\\033[2Jname'"},
      {"tab\there", "'tab\\011here'"},
      {"line\nbreak", "'line\\012break'"},
      {"del\x7f", "'del\\177'"},
      {"csi \xc2\x9b"
       "2J",
       "'csi \\302\\2332J'"},  // C1 control, as UTF-8
      {"raw \x9b"
       "2J",
       "'raw \\2332J'"},  // C1 control, as a lone byte
      {"caf\xe9", "'caf\\351'"},
      {"cut \xe2\x82", "'cut \\342\\202'"},
      {"surrogate \xed\xa0\x80", "'surrogate \\355\\240\\200'"},
      {"overlong \xc0\xaf", "'overlong \\300\\257'"},
      {"quote ' and \\ and \x01", "'quote \\' and \\\\ and \\001'"},
      {std::string("nul\0x", 5), "'nul\\000x'"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(EscapeForTerminal(name), shown) << shown;
}

// The list is 15 bytes long and is cut at each pair of places, which makes 136 ways to split it
// into three blocks, some of them empty. Names that straddle a cut must be put together again,
// empty lines give no name, and "last", which has no separator after it, comes only with Finish.
TEST(ListSplitter, TheSameNamesWhereverTheBlocksEnd) {
  const std::string list = "a\nbb\n\n\nccc\nlast";
  const std::vector<std::string> expected = {"a", "bb", "ccc", "last"};
  for (std::size_t cut = 0; cut <= list.size(); ++cut) {
    for (std::size_t second = cut; second <= list.size(); ++second) {
      std::vector<std::string> names;
      const auto take = [&](const std::string& name) {
        names.push_back(name);
        return true;
      };
      ListSplitter splitter('\n');
      splitter.Feed(std::string_view(list).substr(0, cut), take);
      splitter.Feed(std::string_view(list).substr(cut, second - cut), take);
      splitter.Feed(std::string_view(list).substr(second), take);
      splitter.Finish(take);
      EXPECT_EQ(names, expected) << cut << "," << second;
    }
  }
  // A name longer than any system takes is kept only as far as the bound, and made one that no
  // system takes; the names after it are whole.
  for (const std::size_t length : {kMaxListName, kMaxListName + 1, 10 * kMaxListName + 7}) {
    SCOPED_TRACE(length);
    std::vector<std::string> taken;
    const auto take = [&](const std::string& name) {
      taken.push_back(name);
      return true;
    };
    ListSplitter splitter('\n');
    const std::string name(length, 'x');
    // Fed in blocks of 4096 bytes, so a long name arrives in pieces and the bound has to hold
    // across calls to Feed, not just within one block.
    for (std::size_t at = 0; at < name.size(); at += 4096) {
      splitter.Feed(std::string_view(name).substr(at, 4096), take);
    }
    splitter.Feed("\nnext\n", take);
    // The same name a second time shows that the splitter starts afresh after a name that was too
    // long, and that Finish applies the bound in the same way as a separator does.
    splitter.Feed(name, take);  // the last, without its separator
    splitter.Finish(take);
    // A name of exactly kMaxListName bytes stays whole. With one byte more, its first kMaxListName
    // bytes are kept and a NUL is added. The NUL matters: a name merely cut short could be the
    // path of some other file that exists, while no path can hold a NUL.
    const std::string kept = length <= kMaxListName ? name : std::string(kMaxListName, 'x') + '\0';
    EXPECT_EQ(taken, (std::vector<std::string>{kept, "next", kept}));
  }
  // Whoever takes the names may stop it at once.
  std::vector<std::string> names;
  ListSplitter splitter('\0');
  // When the function that takes the names returns false, Feed returns false as well, which tells
  // its caller to stop reading the list. The length 5 is given because the literal holds NULs.
  EXPECT_FALSE(splitter.Feed(std::string("x\0y\0z", 5), [&](const std::string& name) {
    names.push_back(name);
    return name != "y";
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace tempalor
