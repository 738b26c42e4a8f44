// The batch on real files with names and situations meant to break it: each entry is written or
// passed over the documented way, nothing blocks, and no other file changes in any respect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "core/batch.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#include "support/folder_facts.h"
#include "support/hostile_files.h"
#include "support/recording_outlet.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::CompareFolderFacts;
using testing::FolderFacts;
using testing::ReadFolderFacts;
using testing::SetOddAccessTime;
using testing::TempDir;

// 01.08.2003 14:22:10 in Central European summer time, and 08:00:00 on the same day.
constexpr std::int64_t kOld = testing::kSummerFile;
constexpr std::int64_t kAtEight = testing::kSummerAtEight;
// Appended to an entry, this gives the whole status line expected for it. The line shows the time
// the file had before the run, 14:22:10, even though the run sets it to 08:00:00.
constexpr const char* kOldText = " 01.08.2003 14:22:10";
const FixedClock kClock(Timestamp::FromSeconds(testing::kToday));
const BatchRequest kAtEightRequest{false, true, "", "08:00:00"};

using testing::RecordingOutlet;

// Googletest builds a new fixture for each test, so every table case starts with a new folder, an
// unchanged bystander and an empty outlet.
class HostileBatch : public ::testing::Test {
 public:  // the case table builds through these
  // The members are constructed before this body runs, so File can already use dir.
  HostileBatch() { bystander = File("bystander"); }

  // This body runs before the members are destroyed, so the folder is emptied while dir still
  // exists.
  ~HostileBatch() override { testing::RemoveBelow(dir.path()); }

  // Failures are reported with EXPECT because the ASSERT macros need a function that returns void,
  // and this one returns the path.
  std::string File(const std::string& name, const std::string& contents = "contents") {
    const std::string path = dir / name;
    // O_EXCL turns a second use of the same name within one test into a reported failure instead
    // of quietly reusing the earlier file.
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << "cannot create " << path << ": " << std::strerror(errno);
    EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    close(fd);
    // The time is set last because creating and writing the file would move it to the present.
    AgeNode(path);
    return path;
  }

  // The target is stored as given and not checked, so it may be missing or made later. A relative
  // target is resolved from the folder that holds the link, not from the working directory.
  std::string Link(const std::string& name, const std::string& target) {
    const std::string path = dir / name;
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    AgeNode(path);
    return path;
  }

  void AgeNode(const std::string& path) { testing::AgeNode(AT_FDCWD, path, kOld); }

  // Runs the batch inside the folder (so relative entries resolve there) and checks that
  // nothing but the modification times of `written` moved, and that those moved to 08:00:00.
  BatchOutcome Run(const std::vector<std::string>& entries, const std::set<std::string>& written,
                   FileSystem& fs = RealFileSystem()) {
    const FolderFacts before = ReadFolderFacts(dir.path());
    // The working directory belongs to the whole process, so it is saved here and restored right
    // after the batch. Otherwise later tests would start inside a folder that is already gone.
    const std::string cwd = std::filesystem::current_path();
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    const BatchOutcome outcome = ApplyTimestamps(kAtEightRequest, entries, fs, outlet, kClock);
    EXPECT_EQ(chdir(cwd.c_str()), 0);
    const FolderFacts after = ReadFolderFacts(dir.path());
    for (const std::string& difference : CompareFolderFacts(before, after, written)) {
      ADD_FAILURE() << difference;
    }
    // The comparison above is told which paths may change; this loop makes sure that they did. The
    // paths must be spelled as the folder facts spell them, which is why a case names its written
    // path separately from its entry.
    for (const std::string& path : written) {
      const auto it = after.find(path);
      if (it == after.end()) {
        ADD_FAILURE() << "no " << path;
      } else {
        EXPECT_EQ(it->second.mtime.tv_sec, kAtEight) << path;
        // The request names whole seconds, so no fraction may remain.
        EXPECT_EQ(it->second.mtime.tv_nsec, 0) << path;
      }
    }
    return outcome;
  }

  TempDir dir;
  std::string bystander;  // never listed: must never change
  RecordingOutlet outlet;
};

// What a single entry leaves behind: Written gives one status line and no box, PassedOver gives
// neither, and Directory gives one line and a summary box. The run counts as completed in each
// case.
enum class Fate { Written, PassedOver, Directory };

struct HostileCase {
  const char* label;
  // Makes what the case needs; returns the entry and sets the path that is to be written.
  std::function<std::string(HostileBatch&, std::string& written)> make;
  Fate fate;
};

class HostileNames : public HostileBatch, public ::testing::WithParamInterface<HostileCase> {};

// Makes an ordinary file whose entry and written path are the same string: the assignment stores
// the path in written and also yields it as the return value.
std::string Plain(HostileBatch& t, const std::string& name, std::string& written) {
  return written = t.File(name);
}

// The lambdas run inside the test body, when the fixture and its folder exist. A case that leaves
// its second argument empty expects no file to change at all. The two long names sit on either
// side of the usual limit for one name: 251 letters plus the 4 of ".txt" make 255 bytes, and 256
// is one too many.
const HostileCase kHostileCases[] = {
    {"not valid UTF-8", [](auto& t, auto& w) { return Plain(t, "bad-\xFF\xFE-\xC3(-name", w); },
     Fate::Written},
    {"newline inside", [](auto& t, auto& w) { return Plain(t, "line\nbreak", w); }, Fate::Written},
    {"newline alone", [](auto& t, auto& w) { return Plain(t, "\n", w); }, Fate::Written},
    {"leading dash, absolute", [](auto& t, auto& w) { return Plain(t, "-rf", w); }, Fate::Written},
    {"leading dash, relative",
     [](auto& t, auto& w) {
       // The entry is the bare name, which resolves only because Run changes into the folder. The
       // written path stays the full one, since the folder facts are looked up by it.
       Plain(t, "--help", w);
       return std::string("--help");
     },
     Fate::Written},
    {"leading blanks", [](auto& t, auto& w) { return Plain(t, "  lead", w); }, Fate::Written},
    {"trailing blanks", [](auto& t, auto& w) { return Plain(t, "trail  ", w); }, Fate::Written},
    {"only blanks", [](auto& t, auto& w) { return Plain(t, "   ", w); }, Fate::Written},
    {"printf directives", [](auto& t, auto& w) { return Plain(t, "%s%s%n%d", w); }, Fate::Written},
    {"message placeholder", [](auto& t, auto& w) { return Plain(t, "%1 %2", w); }, Fate::Written},
    {"255-byte name", [](auto& t, auto& w) { return Plain(t, std::string(251, 'n') + ".txt", w); },
     Fate::Written},
    {"256-byte name: no status", [](auto& t, auto&) { return t.dir / std::string(256, 'n'); },
     Fate::PassedOver},
    {"4,000-byte path",
     [](auto& t, auto& w) { return w = testing::MakeDeepFile(t.dir.path(), 4000, kOld); },
     Fate::Written},
    {"path beyond the system's limit: no status",
     [](auto& t, auto&) { return testing::MakeDeepFile(t.dir.path(), 5000, kOld); },
     Fate::PassedOver},
    {"link to a file: the target changes",
     [](auto& t, auto& w) {
       // The expected change is on the target, while the entry returned is the link. The link
       // itself must therefore come out of the comparison unchanged.
       w = t.File("target");
       return t.Link("link", "target");
     },
     Fate::Written},
    {"link to a link to a file",
     [](auto& t, auto& w) {
       // Two hops of different kinds: the outer link names the inner one by its path, and the
       // inner one names the file relative to its own folder.
       w = t.File("target");
       t.Link("inner", "target");
       return t.Link("outer", t.dir / "inner");
     },
     Fate::Written},
    {"link to a folder: counted as a folder",
     [](auto& t, auto&) {
       // No written path is set, so the folder behind the link must keep its time.
       EXPECT_EQ(mkdir((t.dir / "folder").c_str(), 0755), 0);
       t.AgeNode(t.dir / "folder");
       return t.Link("to-folder", "folder");
     },
     Fate::Directory},
    {"dangling link", [](auto& t, auto&) { return t.Link("dangling", "nowhere"); },
     Fate::PassedOver},
    {"link loop",
     [](auto& t, auto&) {
       // The first link is made while its target does not exist yet, which symlink allows. Once
       // both exist, following either one never ends and the system reports an error instead of a
       // status.
       t.Link("loop-b", "loop-a");
       return t.Link("loop-a", "loop-b");
     },
     Fate::PassedOver},
    {"link to itself", [](auto& t, auto&) { return t.Link("self", "self"); }, Fate::PassedOver},
    {"FIFO: written without being opened",
     [](auto& t, auto& w) {
       // Opening a FIFO for reading waits until someone opens it for writing, and nobody does
       // here. An ordinary open would hang until the alarm in the test ends the process.
       w = t.dir / "fifo";
       EXPECT_EQ(mkfifo(w.c_str(), 0644), 0);
       t.AgeNode(w);
       return w;
     },
     Fate::Written},
    {"empty entry", [](auto&, auto&) { return std::string(); }, Fate::PassedOver},
};

// A batch that blocks (on a FIFO, say) ends the test binary instead of hanging CI.
void Watchdog(int) {
  // A signal handler may call only async-signal-safe functions, so this uses write and _exit
  // rather than streams or exit. The length leaves out the terminating zero byte.
  const char message[] = "the batch blocked\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
  _exit(3);
}

TEST_P(HostileNames, WrittenOrPassedOverAndNothingElseMoves) {
  const HostileCase& c = GetParam();
  std::string written;
  const std::string entry = c.make(*this, written);
  // An empty path means that nothing is to be written. It has to become an empty set, because a
  // set holding an empty string would make Run look for a file of that name.
  const std::set<std::string> expect_written =
      written.empty() ? std::set<std::string>{} : std::set<std::string>{written};

  signal(SIGALRM, Watchdog);
  // Twenty seconds for the one entry; the alarm is cancelled right after the run so that it cannot
  // strike a later test.
  alarm(20);
  const BatchOutcome outcome = Run({entry}, expect_written);
  alarm(0);

  EXPECT_EQ(outcome, BatchOutcome::Completed);
  switch (c.fate) {
    case Fate::Written:
      // The entry is data in the line: shown byte for byte, no directive expanded.
      EXPECT_EQ(outlet.lines, std::vector<std::string>{entry + kOldText});
      EXPECT_TRUE(outlet.boxes.empty());
      break;
    case Fate::PassedOver:
      EXPECT_TRUE(outlet.lines.empty()) << "no trace of an entry without a status";
      EXPECT_TRUE(outlet.boxes.empty());
      break;
    case Fate::Directory:
      EXPECT_EQ(outlet.lines, std::vector<std::string>{"Verzeichnis kann nicht modifiziert "
                                                       "werden! (" +
                                                       entry + ")"});
      // The middle number of the summary counts folders and the first counts read-only files, as
      // the cases changed before the start also show.
      EXPECT_EQ(outlet.boxes, std::vector<std::string>{ComposeSummary(0, 1, 0)});
      break;
  }
}

// Test names may hold only letters, digits and underscores, which rules out the labels. The index
// is used instead, starting at zero, so the first entry of the table is Case0.
INSTANTIATE_TEST_SUITE_P(Entries, HostileNames, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(HostileBatch, AllHostileNamesInOneList) {
  // Sorted or not, one list of them all: each written, no name disturbs another.
  std::vector<std::string> entries;
  std::set<std::string> written;
  for (const char* name :
       {"bad-\xFF-name", "line\nbreak", "-rf", " lead", "trail ", "%s%n", "%1"}) {
    entries.push_back(File(name));
    written.insert(entries.back());
  }
  // The dangling link stands before the last file and is left out of the written set, so the run
  // must pass over it and still reach the file behind it.
  entries.push_back(Link("dangling", "nowhere"));
  entries.push_back(File("last"));
  written.insert(entries.back());
  EXPECT_EQ(Run(entries, written), BatchOutcome::Completed);
  // Seven names from the loop and "last" make eight lines; the dangling link adds none.
  EXPECT_EQ(outlet.lines.size(), 8u);
  EXPECT_TRUE(outlet.boxes.empty());
}

// Between the list being made and Start.
struct ChangeCase {
  const char* label;
  std::function<void(HostileBatch&, const std::string& path)> change;
  std::vector<std::string> lines;  // what the status line shows for the entry, "%e" the entry
  // Chooses which count the summary box must show. It is read only when lines is not empty, since
  // an entry that leaves no line leaves no box either.
  bool counted_read_only;
};

class ChangedBeforeStart : public HostileBatch, public ::testing::WithParamInterface<ChangeCase> {};

// An entry whose name has vanished leaves no trace, while one that still has a status but cannot
// be written is named in a line and counted in the summary.
const ChangeCase kChangeCases[] = {
    {"deleted", [](auto&, const std::string& p) { EXPECT_EQ(unlink(p.c_str()), 0); }, {}, false},
    {"renamed",
     [](auto& t, const std::string& p) {
       EXPECT_EQ(rename(p.c_str(), (t.dir / "renamed").c_str()), 0);
     },
     {},
     false},
    {"made read-only",
     [](auto&, const std::string& p) { EXPECT_EQ(chmod(p.c_str(), 0444), 0); },
     {"Datei ist schreibgeschützt. (%e)"},
     true},
    {"replaced by a folder",
     [](auto& t, const std::string& p) {
       // The name has to be free before mkdir can take it. The new folder is then aged like any
       // other node.
       EXPECT_EQ(unlink(p.c_str()), 0);
       EXPECT_EQ(mkdir(p.c_str(), 0755), 0);
       t.AgeNode(p);
     },
     {"Verzeichnis kann nicht modifiziert werden! (%e)"},
     false},
};

TEST_P(ChangedBeforeStart, EntryIsPassedOverOrCountedTheOthersWritten) {
  const ChangeCase& c = GetParam();
  const std::string first = File("first"), changed = File("changed"), last = File("last");
  // The change happens before Run takes its first snapshot, so it is not reported as a difference.
  // From then on the changed entry must stay as it is, because it is missing from the written set.
  c.change(*this, changed);
  const BatchOutcome outcome = Run({first, changed, last}, {first, last});
  EXPECT_EQ(outcome, BatchOutcome::Completed);
  std::vector<std::string> lines = {first + kOldText};
  // Each line is copied out of the constant table, and the two characters "%e" give way to the
  // path. A line in the table must contain "%e", or replace throws for a position outside the
  // string.
  for (std::string line : c.lines) lines.push_back(line.replace(line.find("%e"), 2, changed));
  lines.push_back(last + kOldText);
  EXPECT_EQ(outlet.lines, lines);
  if (c.lines.empty()) {
    EXPECT_TRUE(outlet.boxes.empty());
  } else {
    EXPECT_EQ(outlet.boxes.size(), 1u);
    // The size check before this does not stop the test, so at() is used: with no box it throws
    // instead of reading past the end.
    EXPECT_EQ(outlet.boxes.at(0),
              c.counted_read_only ? ComposeSummary(1, 0, 0) : ComposeSummary(0, 1, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforeStart, ::testing::ValuesIn(kChangeCases));

TEST_F(HostileBatch, DeletedOrRenamedAfterItsStatusWasReadTheFileReadIsTheFileWritten) {
  // The write goes through the handle the status was read by: a renamed file is written under
  // its new name, a deleted one where it still lives (nowhere to see), and nothing else.
  for (const bool rename_it : {false, true}) {
    SCOPED_TRACE(rename_it ? "renamed" : "deleted");
    // Both rounds share one fixture, so the lines and boxes of the first are cleared here.
    outlet = {};
    // The files of the first round are still in the folder and File refuses an existing name, so
    // each round gets its own prefix, as in "d-first" and "r-first".
    const std::string tag = rename_it ? "r-" : "d-";
    const std::string first = File(tag + "first"), victim = File(tag + "victim"),
                      last = File(tag + "last"), moved = dir / (tag + "moved");
    testing::WrappedFileSystem fs;
    // The hook captures local variables by reference, so they must outlive the run. It makes its
    // change after the victim's status was read and before its time is written.
    fs.AfterRead(victim, [&] {
      if (rename_it) {
        EXPECT_EQ(rename(victim.c_str(), moved.c_str()), 0);
      } else {
        EXPECT_EQ(unlink(victim.c_str()), 0);
      }
    });
    // The folder is compared after the change, so the change itself is not a difference.
    const FolderFacts before_change = ReadFolderFacts(dir.path());
    // The batch is called directly because Run would report the deletion or renaming as a
    // difference. The entries are paths made by File, so no change of directory is needed.
    const BatchOutcome outcome = ApplyTimestamps(
        kAtEightRequest, std::vector<std::string>{first, victim, last}, fs, outlet, kClock);
    EXPECT_EQ(outcome, BatchOutcome::Completed);
    EXPECT_TRUE(outlet.boxes.empty());
    EXPECT_EQ(outlet.lines,
              (std::vector<std::string>{first + kOldText, victim + kOldText, last + kOldText}));
    FolderFacts after = ReadFolderFacts(dir.path());
    EXPECT_EQ(after.at(first).mtime.tv_sec, kAtEight);
    EXPECT_EQ(after.at(last).mtime.tv_sec, kAtEight);
    if (rename_it) {
      EXPECT_EQ(after.at(moved).mtime.tv_sec, kAtEight) << "the file read, under its new name";
      // The facts found under the new name are put back under the old one, as if no renaming had
      // happened. The new name is then erased, or it would count as an extra file.
      after[victim] = after.at(moved);
      after.erase(moved);
    } else {
      // The deleted file can no longer be inspected, so its earlier facts stand in for it and only
      // the rest of the folder is compared.
      after[victim] = before_change.at(victim);
    }
    // The folder itself changed with the deletion or renaming.
    after[dir.path()] = before_change.at(dir.path());
    for (const auto& d : CompareFolderFacts(before_change, after, {first, victim, last})) {
      ADD_FAILURE() << d;
    }
  }
}

TEST_F(HostileBatch, SwappedForALinkAfterItsStatusWasReadTheLinkTargetIsNotWritten) {
  // The swap another user could make in a shared folder: the listed file replaced by a link to
  // a file of the victim's that the list never named. A write by the path would follow it.
  const std::string outside = dir / "outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  const std::string precious = outside + "/precious";
  {
    // The mode 0444 applies to later opens; the descriptor returned by the creating call can still
    // write.
    const int fd = open(precious.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "keep", 4), 4);
    close(fd);
  }
  AgeNode(precious);
  // The folder is aged after the file, because creating a file inside moves the folder's own
  // modification time.
  AgeNode(outside);
  const std::string first = File("first"), swapped = File("swapped"), last = File("last");
  const std::string parked = dir / "parked";
  testing::WrappedFileSystem fs;
  // The order matters: symlink fails if the name is taken, so the listed file is first moved
  // aside. It lives on as "parked", where the test can see whether it was written.
  fs.AfterRead(swapped, [&] {
    EXPECT_EQ(rename(swapped.c_str(), parked.c_str()), 0);
    EXPECT_EQ(symlink(precious.c_str(), swapped.c_str()), 0);
  });
  const FolderFacts before = ReadFolderFacts(dir.path());
  EXPECT_EQ(ApplyTimestamps(kAtEightRequest, std::vector<std::string>{first, swapped, last}, fs,
                            outlet, kClock),
            BatchOutcome::Completed);
  FolderFacts after = ReadFolderFacts(dir.path());
  // A write that went by the name would follow the link and leave 08:00:00 here instead of the old
  // time.
  EXPECT_EQ(after.at(precious).mtime.tv_sec, kOld) << "the link's target is no entry of the list";
  EXPECT_EQ(after.at(parked).mtime.tv_sec, kAtEight) << "the file that was read is written";
  EXPECT_EQ(after.at(last).mtime.tv_sec, kAtEight);
  // What the swap itself changed: the name now a link, the file under its new name, the folder.
  EXPECT_TRUE(S_ISLNK(after.at(swapped).mode));
  // The entry is made to look as if it had never been swapped, so that the comparison is left with
  // changes the batch made. The link's target is not among the paths allowed to change, so any
  // other difference in it is reported too.
  after[swapped] = after.at(parked);
  after.erase(parked);
  after[dir.path()] = before.at(dir.path());
  for (const auto& d : CompareFolderFacts(before, after, {first, swapped, last})) {
    ADD_FAILURE() << d;
  }
}

TEST_F(HostileBatch, MadeReadOnlyAfterItsStatusWasReadIsWrittenAndStaysReadOnly) {
  // The owner may set a file's times whatever its mode; the mode is never touched.
  const std::string first = File("first"), victim = File("victim");
  testing::WrappedFileSystem fs;
  fs.AfterRead(victim, [&] { EXPECT_EQ(chmod(victim.c_str(), 0444), 0); });
  const FolderFacts before = ReadFolderFacts(dir.path());
  EXPECT_EQ(
      ApplyTimestamps(kAtEightRequest, std::vector<std::string>{first, victim}, fs, outlet, kClock),
      BatchOutcome::Completed);
  FolderFacts after = ReadFolderFacts(dir.path());
  // The mask drops the file type bits and leaves only the permissions.
  EXPECT_EQ(after.at(victim).mode & 0777, 0444u);
  EXPECT_EQ(after.at(victim).mtime.tv_sec, kAtEight);
  // The hook's own chmod is taken back in the facts, since the mode would otherwise be reported as
  // a difference.
  after[victim].mode = before.at(victim).mode;
  for (const auto& d : CompareFolderFacts(before, after, {first, victim})) ADD_FAILURE() << d;
}

TEST_F(HostileBatch, InjectedFailureInTheMiddleEndsTheRunThere) {
  const std::string read_only = File("a-read-only"), first = File("b-first"),
                    failing = File("c-failing"), last = File("d-last");
  // This file is counted before the failure comes, so there would be something to summarise. That
  // gives the check for a single box its meaning.
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  // The real file system, failing one write as a medium taken out would.
  testing::WrappedFileSystem fs;
  fs.FailWrite(failing, EIO);
  // Only the file before the failing one may change. The last entry would have been writable, so
  // its old time shows that the run stopped.
  EXPECT_EQ(Run({read_only, first, failing, last}, {first}, fs), BatchOutcome::Failed);
  EXPECT_EQ(outlet.boxes, std::vector<std::string>{"Ein Hardware-E/A-Fehler wurde während des "
                                                   "Zugriffs auf eine unbenannte Datei gemeldet."})
      << "no summary after a failure, though a read-only file was counted";
  // The line for an entry appears before its write is tried, so the failing entry is the last one
  // shown.
  EXPECT_EQ(outlet.lines.back(), failing + kOldText);
}

// A read-only mount needs a mount namespace: made in a child process, so that nothing of it
// reaches the test binary. The child reports in one line through a pipe.
std::string RunOnReadOnlyMount(const std::string& mount_point,
                               const std::vector<std::string>& before_and_after) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "SKIP no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // Sends the result and ends the child at once, so code after a call to it does not run.
    // Leaving through _exit also keeps the child from running the destructors it inherited, which
    // would clear the test folder under the parent.
    const auto report = [&](const std::string& text) {
      [[maybe_unused]] const ssize_t n = write(pipe_fds[1], text.data(), text.size());
      _exit(0);
    };
    if (unshare(CLONE_NEWNS) != 0) {
      // Without the privilege, a user namespace of our own may still allow the mount.
      const uid_t uid = getuid();
      // Both ids are read before the user namespace is made, because inside it they show a
      // placeholder until the maps are written.
      const gid_t gid = getgid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        report(std::string("SKIP cannot make a mount namespace: ") + std::strerror(errno));
      }
      // The text must go out in a single write, as the kernel accepts an id map only once and
      // whole.
      const auto put = [](const char* file, const std::string& text) {
        const int fd = open(file, O_WRONLY | O_CLOEXEC);
        const bool ok =
            fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        return ok;
      };
      // The kernel wants this before an unprivileged process may write its group map. The result
      // is not checked here, because a refusal shows up when the group map is written.
      put("/proc/self/setgroups", "deny");
      // Each map has one line: the id inside, the id outside and the length of the range. For user
      // 1000 it reads "0 1000 1", so the child is root within its namespace only.
      if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
          !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
        report("SKIP cannot map the user into a namespace");
      }
    }
    // Mounts are made private first, or the tmpfs could spread to the namespace the test binary
    // runs in. The second mount is tried only if this succeeds.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tempalor-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
      report(std::string("SKIP cannot mount a tmpfs: ") + std::strerror(errno));
    }
    const std::string file = mount_point + "/on-read-only";
    // The file is created and aged while the tmpfs is still writable; only then is the mount made
    // read-only.
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "ro", 2) != 2) report("FAIL cannot fill the tmpfs");
    close(fd);
    const struct timespec times[2] = {{testing::kOtherAccess, 123456789}, {kOld, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    if (mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      report(std::string("SKIP cannot remount read-only: ") + std::strerror(errno));
    }
    RecordingOutlet outlet;
    // The read-only file stands between the two ordinary ones, so the run has both something to
    // write before the failure and something to leave alone after it.
    const std::vector<std::string> entries = {before_and_after[0], file, before_and_after[1]};
    const BatchOutcome outcome =
        ApplyTimestamps(kAtEightRequest, entries, RealFileSystem(), outlet, kClock);
    struct stat st {};
    // The time is read back inside the child, since the parent cannot see this mount.
    stat(file.c_str(), &st);
    std::string result = "RAN outcome=" + std::to_string(static_cast<int>(outcome)) +
                         " lines=" + std::to_string(outlet.lines.size()) +
                         " mtime=" + std::to_string(st.st_mtim.tv_sec) + " box=";
    for (const auto& box : outlet.boxes) result += box + "|";
    report(result);
  }
  // The parent must give up its own copy of the writing end, or the read loop below would never
  // see the end of the data.
  close(pipe_fds[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  // The child is collected after the pipe is drained, so it cannot be stuck writing while the
  // parent waits for it.
  waitpid(child, &status, 0);
  return result;
}

TEST_F(HostileBatch, ReadOnlyMountEndsTheRunWithAccessDenied) {
  const std::string first = File("first"), last = File("last");
  const std::string mount_point = dir / "mount";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  AgeNode(mount_point);
  const FolderFacts before = ReadFolderFacts(dir.path());
  const std::string result = RunOnReadOnlyMount(mount_point, {first, last});
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  if (result.rfind("SKIP", 0) == 0)
    GTEST_SKIP() << "no read-only mount on this machine: " << result;
  // Two lines are expected, for the first file and for the one on the read-only mount. That file
  // must still have its old time.
  EXPECT_EQ(result, "RAN outcome=" + std::to_string(static_cast<int>(BatchOutcome::Failed)) +
                        " lines=2 mtime=" + std::to_string(kOld) +
                        " box=Zugriff auf eine unbenannte Datei wurde verwehrt.|");
  const FolderFacts after = ReadFolderFacts(dir.path());
  // Only the mount is private to the child; its write to the first file is visible here. The last
  // file is not in the set, so any change to it would show that the run went on after the failure.
  for (const auto& d : CompareFolderFacts(before, after, {first})) ADD_FAILURE() << d;
  EXPECT_EQ(after.at(first).mtime.tv_sec, kAtEight);
}

}  // namespace
}  // namespace tempalor
