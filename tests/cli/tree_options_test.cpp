// Which times a run sets (--set) and which entries it reaches (-R, --folders,
// --folders-from-newest), on real files: after each run the whole folder is compared with what
// it must be, to the nanosecond, so that any time that moved without being asked shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "cli/time_log.h"
#include "cli_run.h"
#include "support/cet_rules.h"
#include "support/fake_file_system.h"
#include "support/fake_folder_reader.h"
#include "support/fixed_clock.h"
#include "support/folder_facts.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::CetCompose;
using testing::FolderFacts;
using testing::kToday;
using testing::TempDir;

using testing::CliResult;

CliResult RunTool(const std::vector<std::string>& args, FolderReader* folders = nullptr,
                  bool parallel = false, FileSystem& fs = RealFileSystem()) {
  const FixedClock clock(Timestamp::FromSeconds(kToday));
  testing::StringSource in;
  CliSystem system{fs, clock, nullptr, parallel};
  system.folders = folders;
  return testing::RunCliCaught(args, in, system);
}

void SetExact(const std::string& path, struct timespec atime, struct timespec mtime) {
  const struct timespec times[2] = {atime, mtime};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// How a run of the fixture's does the walk: on one thread; with workers that take each
// folder from the caller's table; with workers that cannot take it (the caller opens the names
// at their turn); with no second handle on a folder to be had (the walk opens them at once).
enum class Mode { Serial, Workers, NoTake, NoShare };

// The real reader with a hook before each name is opened (on whichever thread opens it): where a
// test swaps a folder.
class HookedReader final : public FolderReader {
 public:
  FoundEntry OpenNamed(const std::string& path) override {
    return RealFolderReader().OpenNamed(path);
  }
  FoundEntry OpenIn(const EntryHandle& folder, const FolderName& name) override {
    if (before_open) before_open(name.name);
    return RealFolderReader().OpenIn(folder, name);
  }
  std::optional<FileSystemError> ReadNames(const EntryHandle& folder,
                                           std::vector<FolderName>& names) override {
    return RealFolderReader().ReadNames(folder, names);
  }
  bool SharesFolders() const override { return mode != Mode::Serial; }
  EntryHandle Share(const EntryHandle& folder) override {
    return mode == Mode::NoShare ? EntryHandle() : RealFolderReader().Share(folder);
  }
  EntryHandle TakeShared(const EntryHandle& shared, const FileStatus& status) override {
    return mode == Mode::NoTake ? EntryHandle() : RealFolderReader().TakeShared(shared, status);
  }
  std::function<void(const std::string&)> before_open;
  Mode mode = Mode::Serial;
};

// A winter modification time and an access time on another day at another time of day, both
// with odd nanoseconds.
constexpr struct timespec kMTime = {CetCompose(2003, 1, 10, 14, 22, 10), 111};
constexpr struct timespec kATime = {CetCompose(2003, 2, 1, 9, 0, 0), 222};

class TreeOptions : public ::testing::TestWithParam<Mode> {
 protected:
  // The tool, walking as the case's mode says: with four workers but on one thread.
  CliResult Run(std::vector<std::string> args, HookedReader* hooked = nullptr) {
    HookedReader plain;
    HookedReader& reader = hooked != nullptr ? *hooked : plain;
    reader.mode = GetParam();
    if (GetParam() != Mode::Serial) args.insert(args.begin(), {"--jobs", "4"});
    return RunTool(args, &reader, GetParam() != Mode::Serial);
  }
  std::string File(const std::string& name, struct timespec atime = kATime,
                   struct timespec mtime = kMTime) {
    const std::string path = dir.MakeFile(name, "contents of " + name);
    SetExact(path, atime, mtime);
    return path;
  }
  std::string Folder(const std::string& name) {
    const std::string path = dir / name;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    return path;
  }
  // The folder's facts now, to be edited into what a run must leave.
  FolderFacts Facts() { return testing::ReadFolderFacts(dir.path()); }
  // Every fact of every path as expected: nothing else moved.
  void ExpectFolder(const FolderFacts& expected) {
    for (const std::string& difference : testing::CompareFolderFacts(expected, Facts(), {})) {
      ADD_FAILURE() << difference;
    }
  }

  TempDir dir;
  TempDir elsewhere;
};

constexpr struct timespec At(std::int64_t seconds, long ns = 0) {
  return {static_cast<time_t>(seconds), ns};
}

TEST_P(TreeOptions, EachChosenTimeIsMadeFromItsOwnOldValueAndTheOthersStayToTheNanosecond) {
  const std::string ref = elsewhere.MakeFile("ref");
  SetExact(ref, At(CetCompose(2010, 2, 2, 2, 2, 2), 444), At(CetCompose(2011, 1, 1, 1, 1, 1), 333));
  struct Case {
    std::vector<std::string> args;
    struct timespec atime, mtime;
  };
  const Case cases[] = {
      // Accessed alone: the modification time stays.
      {{"--set", "accessed", "--shift", "+1h"}, At(kATime.tv_sec + 3600, 222), kMTime},
      // Each keeps its own time of day.
      {{"--set", "modified,accessed", "--date", "5.3.2003"},
       At(CetCompose(2003, 3, 5, 9, 0, 0)),
       At(CetCompose(2003, 3, 5, 14, 22, 10))},
      // Each keeps its own date.
      {{"--set", "accessed", "--time", "7:30"}, At(CetCompose(2003, 2, 1, 7, 30, 0)), kMTime},
      // One instant for each.
      {{"--set", "accessed,modified", "--now"}, At(kToday), At(kToday)},
      // Each from its counterpart in the reference.
      {{"--set", "accessed,modified", "--reference", ref},
       At(CetCompose(2010, 2, 2, 2, 2, 2), 444),
       At(CetCompose(2011, 1, 1, 1, 1, 1), 333)},
      // Without --set: the modification time alone, as ever.
      {{"--shift", "-1d"}, kATime, At(kMTime.tv_sec - 86400, 111)},
  };
  for (const Case& c : cases) {
    const std::string a = File("a");
    const std::string other = File("other");
    FolderFacts expected = Facts();
    expected[a].atime = c.atime;
    expected[a].mtime = c.mtime;
    std::vector<std::string> args = c.args;
    args.push_back(a);
    const CliResult r = Run(args);
    EXPECT_EQ(r.status, kExitSuccess) << c.args[1] << ": " << r.err;
    ExpectFolder(expected);
    unlink(a.c_str());
    unlink(other.c_str());
  }
}

TEST_P(TreeOptions, CreatedIsRefusedOnLinuxBeforeAnythingIsTouched) {
  const std::string a = File("a");
  const FolderFacts before = Facts();
  for (const char* which : {"created", "modified,created"}) {
    const CliResult r = Run({"--set", which, "--now", "--save-times", elsewhere / "log", a});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("unter Linux lässt sich die Erstellungszeit einer Datei nicht setzen"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  ExpectFolder(before);
  EXPECT_NE(access((elsewhere / "log").c_str(), F_OK), 0) << "no log made";
}

TEST_P(TreeOptions, ADryRunShowsEachChosenTimeBeforeAndAfter) {
  const std::string a = File("a");
  const FolderFacts before = Facts();
  CliResult r = Run({"--dry-run", "--set", "modified,accessed", "--shift", "+1h", a});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out,
            "Verschiebung: +1h\nZeiten: letzte Änderung, letzter Zugriff\n" + a +
                ": letzte Änderung 10.01.2003 14:22:10 -> 10.01.2003 15:22:10; letzter Zugriff "
                "01.02.2003 09:00:00 -> 01.02.2003 10:00:00\n");
  // With only the modification time, the line is as it always was.
  r = Run({"--dry-run", "--set", "modified", "--shift", "+1h", a});
  EXPECT_EQ(r.out, "Verschiebung: +1h\n" + a + " 10.01.2003 14:22:10 -> 10.01.2003 15:22:10\n");
  ExpectFolder(before);
}

TEST_P(TreeOptions, AWalkPassesOverLinksInAndOutAndAFolderSwappedForALinkMidWalk) {
  Folder("top");
  Folder("top/sub");
  Folder("top/later");
  Folder("outside");
  const std::string f = File("top/f");
  const std::string g = File("top/sub/g");
  const std::string h = File("top/later/h");
  File("outside/secret");
  ASSERT_EQ(symlink("f", (dir / "top/in").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret", (dir / "top/out_file").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (dir / "top/out_dir").c_str()), 0);
  // When its turn comes, "later" has been replaced by a link out of the tree.
  HookedReader reader;
  reader.before_open = [&](const std::string& name) {
    if (name != "later") return;
    ASSERT_EQ(rename((dir / "top/later").c_str(), (dir / "later.old").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (dir / "top/later").c_str()), 0);
  };
  FolderFacts expected = Facts();
  for (const std::string& file : {f, g}) {
    expected[file].mtime = At(kMTime.tv_sec + 3600, 111);
  }
  // Moved by the hook: "later" is a link now, its folder and file stand elsewhere, unchanged.
  const CliResult r = Run({"-R", "--shift", "+1h", dir / "top"}, &reader);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  expected.erase(dir / "top/later");
  expected.erase(h);
  FolderFacts after = Facts();
  expected[dir / "top/later"] = after[dir / "top/later"];
  expected[dir / "later.old"] = after[dir / "later.old"];
  expected[dir / "later.old/h"] = after[dir / "later.old/h"];
  // The swap itself changed the two folders it renamed in.
  expected[dir.path()].mtime = after[dir.path()].mtime;
  expected[dir / "top"].mtime = after[dir / "top"].mtime;
  ExpectFolder(expected);
  EXPECT_EQ(after[dir / "later.old/h"].mtime.tv_sec, kMTime.tv_sec) << "the swapped folder's file";
  EXPECT_EQ(Count(r.err, "eine Verknüpfung, übersprungen"), 4u) << r.err;
  EXPECT_NE(r.err.find("Verknüpfungen (nicht verfolgt): 4"), std::string::npos) << r.err;
  EXPECT_EQ(r.out,
            "Verschiebung: +1h\n" + f + " 10.01.2003 14:22:10\n" + g + " 10.01.2003 14:22:10\n");
}

// Swapped after its names were listed, before they are opened: each is opened in the folder
// that was listed, wherever it went, on whichever thread opens it, and nothing the link reaches
// is touched.
TEST_P(TreeOptions, AFolderSwappedAfterItsNamesWereListedIsWrittenWhereItWent) {
  Folder("top");
  Folder("top/sub");
  Folder("outside");
  for (int i = 0; i < 40; ++i) {
    const std::string name = "s" + std::to_string(i);
    File("top/sub/" + name);
    File("outside/" + name);
  }
  FolderFacts expected = Facts();
  std::vector<std::string> names;
  for (const auto& [path, facts] : expected) {
    if (path.starts_with(dir / "top/sub/")) names.push_back(path.substr((dir / "top/sub/").size()));
  }
  std::sort(names.begin(), names.end());
  HookedReader reader;
  std::atomic<bool> swapped{false};
  reader.before_open = [&](const std::string& name) {
    if (name != "s0" || swapped.exchange(true)) return;
    EXPECT_EQ(rename((dir / "top/sub").c_str(), (dir / "moved").c_str()), 0);
    EXPECT_EQ(symlink("outside", (dir / "top/sub").c_str()), 0);
  };
  const CliResult r = Run({"-R", "--shift", "+1h", dir / "top"}, &reader);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  ASSERT_TRUE(swapped.load());
  FolderFacts after = Facts();
  FolderFacts want;
  for (const auto& [path, facts] : expected) {
    if (path.starts_with(dir / "top/sub/")) {
      testing::NodeFacts moved = facts;
      moved.mtime = At(kMTime.tv_sec + 3600, 111);
      want[dir / "moved/" + path.substr((dir / "top/sub/").size())] = moved;
    } else if (path == dir / "top/sub") {
      want[dir / "moved"] = after[dir / "moved"];
    } else {
      want[path] = facts;
    }
  }
  want[dir / "top/sub"] = after[dir / "top/sub"];
  want[dir.path()].mtime = after[dir.path()].mtime;
  want[dir / "top"].mtime = after[dir / "top"].mtime;
  ExpectFolder(want);
  std::string out = "Verschiebung: +1h\n";
  for (const std::string& name : names) out += dir / "top/sub/" + name + " 10.01.2003 14:22:10\n";
  EXPECT_EQ(r.out, out);
}

// A name listed as a file that is a folder when it is opened: on one thread the walk goes into
// it, as it goes into any folder it opens; handed on to be opened later, it is reported as
// replaced, and nothing in it is touched.
TEST_P(TreeOptions, AFileSwappedForAFolderBeforeItIsOpened) {
  Folder("top");
  const std::string x = File("top/x");
  const std::string y = File("top/y");
  HookedReader reader;
  reader.before_open = [&](const std::string& name) {
    if (name != "x") return;
    EXPECT_EQ(unlink(x.c_str()), 0);
    EXPECT_EQ(mkdir(x.c_str(), 0755), 0);
    const std::string inner = x + "/inner";
    const int fd = open(inner.c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(fd, 0);
    close(fd);
    SetExact(inner, kATime, kMTime);
  };
  const CliResult r = Run({"-R", "--shift", "+1h", dir / "top"}, &reader);
  const FolderFacts after = Facts();
  EXPECT_EQ(after.at(y).mtime.tv_sec, kMTime.tv_sec + 3600);
  if (GetParam() == Mode::Serial) {
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(after.at(x + "/inner").mtime.tv_sec, kMTime.tv_sec + 3600);
  } else {
    EXPECT_EQ(r.status, kExitFailure) << r.err;
    EXPECT_NE(r.err.find(x), std::string::npos) << r.err;
    EXPECT_EQ(after.at(x + "/inner").mtime.tv_sec, kMTime.tv_sec) << "walked into";
  }
}

TEST_P(TreeOptions, AFileReachedTwiceIsShiftedOnceWhateverTheNamesAndTheJobs) {
  Folder("top");
  const std::string a = File("top/a");
  ASSERT_EQ(link(a.c_str(), (dir / "top/hard").c_str()), 0);
  FolderFacts expected = Facts();
  expected[a].mtime = expected[dir / "top/hard"].mtime = At(kMTime.tv_sec + 3600, 111);
  // Named twice, by its other name, and walked.
  CliResult r = Run({"-R", "--shift", "+1h", a, a, dir / "top/hard", dir / "top"});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  ExpectFolder(expected);
  EXPECT_EQ(Count(r.err, "übersprungen, diese Datei wurde in diesem Lauf schon bearbeitet"), 4u)
      << r.err;

  // Many files each named twice, spread over parallel workers.
  std::vector<std::string> args = {"--jobs", "4", "--shift", "+1h"};
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) files.push_back(File("many" + std::to_string(i)));
  expected = Facts();
  for (const std::string& file : files) {
    expected[file].mtime = At(kMTime.tv_sec + 3600, 111);
    args.push_back(file);
  }
  for (const std::string& file : files) args.push_back(file);
  r = RunTool(args, nullptr, true);  // on workers in every mode
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  ExpectFolder(expected);
  EXPECT_EQ(Count(r.err, "schon bearbeitet"), 300u);
}

TEST_P(TreeOptions, FoldersAreSetAfterTheirContentsAndAReadOnlyFolderStays) {
  Folder("top");
  Folder("top/a");
  const std::string x = File("top/a/x");
  const std::string y = File("top/y");
  Folder("top/locked");
  ASSERT_EQ(chmod((dir / "top/locked").c_str(), 0555), 0);
  FolderFacts expected = Facts();
  const struct timespec set = At(CetCompose(2010, 1, 1, 12, 0, 0));
  for (const std::string& path : {dir / "top", dir / "top/a", x, y}) expected[path].mtime = set;
  const CliResult r = Run({"-R", "--folders", "--date", "1.1.2010", "--time", "12", dir / "top"});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  ExpectFolder(expected);
  std::vector<std::string> order;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    order.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(order, (std::vector<std::string>{"Datum:", "Zeit:", x, dir / "top/a", y, dir / "top"}));
  EXPECT_NE(r.err.find("Schreibgeschützte Dateien: 1"), std::string::npos) << r.err;

  // Without --folders, folders stay skipped and counted, as in the window.
  const FolderFacts now = Facts();
  const CliResult plain = Run({"-R", "--dry-run", "--now", dir / "top"});
  EXPECT_NE(plain.err.find("Verzeichnisse: 3"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.out.find(dir / "top/a "), std::string::npos) << plain.out;
  ExpectFolder(now);
}

TEST_P(TreeOptions, FoldersFromNewestTakeTheNewestFileAtAnyDepthAndAnEmptyOneStays) {
  Folder("top");
  Folder("top/a");
  Folder("top/a/b");
  Folder("top/a/empty");
  Folder("top/c");
  File("top/old", kATime, At(CetCompose(2001, 1, 1, 0, 0, 0), 1));
  File("top/a/b/new", kATime, At(CetCompose(2005, 5, 5, 5, 5, 5), 555));
  File("top/a/mid", kATime, At(CetCompose(2004, 4, 4, 4, 4, 4), 444));
  File("top/c/f", kATime, At(CetCompose(2003, 3, 3, 3, 3, 3), 333));
  ASSERT_EQ(symlink("/", (dir / "top/c/root").c_str()), 0);  // no file of the tree
  FolderFacts expected = Facts();
  const struct timespec newest = At(CetCompose(2005, 5, 5, 5, 5, 5), 555);
  expected[dir / "top"].mtime = expected[dir / "top/a"].mtime = newest;
  expected[dir / "top/a/b"].mtime = newest;
  expected[dir / "top/c"].mtime = At(CetCompose(2003, 3, 3, 3, 3, 3), 333);
  const CliResult r = Run({"--folders-from-newest", dir / "top"});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  ExpectFolder(expected);
}

TEST_P(TreeOptions, SavedAccessTimesComeBackAndNothingElseIsPutBack) {
  const std::string log = elsewhere / "zeiten.log";
  const std::string a = File("a");
  const std::string b = File("b", At(CetCompose(2004, 1, 1, 1, 1, 1), 9));
  const FolderFacts original = Facts();
  CliResult r = Run({"--set", "accessed", "--shift", "+2h", "--save-times", log, a, b});
  ASSERT_EQ(r.status, kExitSuccess) << r.err;
  const TimeLogRead read = ReadTimeLogFile(log);
  ASSERT_EQ(read.contents.records.size(), 2u);
  EXPECT_EQ(read.contents.records[0].changes, kLoggedAccessed);
  // A modification made since: the restore puts back what the run changed, and nothing more.
  SetExact(a, {0, UTIME_OMIT}, At(CetCompose(2020, 1, 1, 0, 0, 0), 7));
  FolderFacts expected = original;
  expected[a].mtime = At(CetCompose(2020, 1, 1, 0, 0, 0), 7);
  r = Run({"--restore", log});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  ExpectFolder(expected);
}

// A mount inside the tree: the machine's /dev holds /dev/shm or /dev/pts on file systems of their
// own. A dry run, so nothing is touched.
TEST_P(TreeOptions, OneFileSystemStaysOnTheNamedFoldersDevice) {
  struct stat dev {
  }, shm{};
  if (stat("/dev", &dev) != 0 || stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no file system mounted inside /dev/ here";
  }
  const CliResult r = Run({"-R", "--one-file-system", "--dry-run", "--now", "/dev"});
  EXPECT_NE(r.err.find("/dev/shm: auf einem anderen Dateisystem, übersprungen"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("\n/dev/shm/"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Auf anderen Dateisystemen: "), std::string::npos) << r.err;
}

// A network path is skipped whole, in every mode: no walk of the share begins.
TEST(TreeOptionsNetwork, ANetworkPathIsSkippedAndNeverWalked) {
  testing::FakeFileSystem fs;
  FileStatus share;
  share.m_attribute = kAttributeDirectory;
  fs.Add("\\\\server\\share", share);
  testing::FakeFolderReader reader;
  reader.Add("\\\\server\\share", FoundKind::Folder);
  reader.Add("\\\\server\\share/file", FoundKind::File);
  for (const char* mode : {"-R", "--folders-from-newest"}) {
    std::vector<std::string> args = {mode, "\\\\server\\share"};
    if (std::string(mode) == "-R") args.insert(args.begin(), "--now");
    const CliResult r = RunTool(args, &reader, false, fs);
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_NE(r.err.find("Modifikation im Netzwerk nicht möglich"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Netzwerkdateien: 1"), std::string::npos) << r.err;
    EXPECT_EQ(reader.most_open, 0) << mode << ": the share was opened";
  }
  EXPECT_TRUE(fs.writes.empty());
}

// The binary under a low limit of descriptors: a tree deeper than the walk may hold folders
// open is walked whole, every folder set after its contents, and nothing fails for want of a
// descriptor the program holds itself.
TEST_P(TreeOptions, ADeepTreeIsWalkedWholeUnderALowDescriptorLimit) {
  std::string path = "top";
  Folder(path);
  FolderFacts expected;
  std::vector<std::string> written;
  for (int i = 0; i < 40; ++i) {
    written.push_back(File(path + "/f"));
    path += "/d";
    written.push_back(Folder(path));
  }
  written.push_back(dir / "top");
  expected = Facts();
  const struct timespec set = At(CetCompose(2010, 1, 1, 12, 0, 0));
  for (const std::string& p : written) expected[p].mtime = set;
  std::string output;
  // One thread, four workers, and the default.
  const std::string jobs = GetParam() == Mode::Serial    ? "--jobs 1 "
                           : GetParam() == Mode::Workers ? "--jobs 4 "
                                                         : "";
  FILE* pipe = popen(("ulimit -n 16 && '" TEMPALOR_CLI_BINARY "' " + jobs +
                      "-R --folders --date 1.1.2010 "
                      "--time 12 '" +
                      dir / "top" + "' 2>&1")
                         .c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int raw = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
  EXPECT_EQ(output.find("zu viele Dateien"), std::string::npos) << output;
  ExpectFolder(expected);
}

// A file below folders deeper than PATH_MAX has a name the system does not hand out: the log
// cannot hold it, so the file is left as it is and the run ends, and the message says why (not
// that it was renamed or deleted). What came before it is done and logged.
TEST_F(TreeOptions, AFileWhoseNameIsTooLongForTheLogIsLeftAndTheRunEndsSayingSo) {
  const std::string log = elsewhere / "zeiten.log";
  const std::string a = File("a");
  Folder("tief");
  const std::string level(200, 'x');
  int fd = open((dir / "tief").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 25; ++i) {  // 5000 bytes of folders
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
    const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(fd = next, 0);
  }
  const int file = openat(fd, "bild.jpg", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  const struct timespec times[2] = {kATime, kMTime};
  EXPECT_EQ(futimens(file, times), 0);
  close(file);
  close(fd);
  FolderFacts expected = Facts();
  expected[a].mtime = At(kMTime.tv_sec + 3600, kMTime.tv_nsec);

  const CliResult r =
      RunTool({"--shift", "+1h", "--save-times", log, "--jobs", "1", a, "-R", dir / "tief"});
  EXPECT_EQ(r.status, kExitFailure) << r.err;
  EXPECT_NE(r.err.find("/bild.jpg ist länger, als das System einen Namen nennt, also kann ihn das "
                       "Protokoll nicht halten und die alte Zeit der Datei ist nicht gesichert; "
                       "sie bleibt unverändert, und der Lauf endet hier.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("umbenannt oder gelöscht"), std::string::npos) << r.err;
  const TimeLogRead read = ReadTimeLogFile(log);
  ASSERT_EQ(read.contents.records.size(), 1u);
  EXPECT_EQ(read.contents.records[0].name, a);
  ExpectFolder(expected);

  // Short names again, so that the folder can be removed.
  fd = open((dir / "tief").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 25 && fd >= 0; ++i) {
    EXPECT_EQ(renameat(fd, level.c_str(), fd, "k"), 0);
    const int next = openat(fd, "k", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  constexpr const char* kNames[] = {"Serial", "Workers", "NoTake", "NoShare"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Walks, TreeOptions,
                         ::testing::Values(Mode::Serial, Mode::Workers, Mode::NoTake,
                                           Mode::NoShare),
                         ModeName);

}  // namespace
}  // namespace tempalor
