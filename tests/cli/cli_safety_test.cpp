// The tool on real files where a run could write what it was not asked to: a name whose folder
// is replaced or re-pointed mid-run, a restore from another folder, logs that have no end, values
// out of range, times the file system cannot hold. Each run checks the whole folder: nothing but
// the files named moved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/list_reader.h"
#include "cli/run_cli.h"
#include "cli/time_log.h"
#include "cli_run.h"
#include "core/file_system.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#include "support/folder_facts.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::CliResult;

using testing::FolderFacts;
using testing::kOtherAccess;
using testing::kSummerFile;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

std::string LocalText(const struct timespec& t) {
  return FormatTimestamp(Timestamp::FromSeconds(t.tv_sec), "%d.%m.%Y %H:%M:%S");
}

void ExpectOnly(const FolderFacts& before, const FolderFacts& after,
                const std::set<std::string>& written, const std::string& when) {
  for (const std::string& d : testing::CompareFolderFacts(before, after, written)) {
    ADD_FAILURE() << when << ": " << d;
  }
}

struct ToolResult {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

// The binary, started in `folder`, its output in files outside every folder a test checks.
class Tool {
 public:
  // With a descriptor limit (ulimit -n) when one is given, and killed by SIGALRM after
  // `alarm_seconds` when those are given, so that a run that blocks fails instead of hanging.
  Tool(const std::string& folder, const std::vector<std::string>& args, rlim_t open_files = 0,
       unsigned alarm_seconds = 0) {
    const std::string out = output_ / "out", err = output_ / "err";
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      if (open_files != 0) {
        struct rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = open_files;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
      }
      if (alarm_seconds != 0) alarm(alarm_seconds);  // kept across execv
      const int in = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, STDIN_FILENO);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(TEMPALOR_CLI_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(TEMPALOR_CLI_BINARY, argv.data());
      _exit(127);
    }
  }
  Tool(const Tool&) = delete;
  ~Tool() {
    if (pid_ > 0 && !waited_) Wait();
  }

  ToolResult Wait() {
    ToolResult r;
    int raw = 0;
    waited_ = true;
    if (pid_ <= 0 || waitpid(pid_, &raw, 0) != pid_) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = ReadAll(output_ / "out");
    r.err = ReadAll(output_ / "err");
    return r;
  }

 private:
  TempDir output_;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::chrono::steady_clock::time_point start_;
};

ToolResult RunIn(const std::string& folder, const std::vector<std::string>& args) {
  return Tool(folder, args).Wait();
}

std::int64_t MTimeSeconds(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Waits until each file's modification time has left `from`. Generous: under a sanitizer on a
// busy machine the tool's start alone can take seconds.
bool AwaitChanged(const std::vector<std::string>& paths, std::int64_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (true) {
    bool all = true;
    for (const std::string& path : paths) all = all && MTimeSeconds(path) != from;
    if (all) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(5000);
  }
}

class CliSafety : public ::testing::Test {
 protected:
  // A file with a known modification time and an access time with nanoseconds, so that any
  // write that touches more than the modification time shows.
  std::string File(const std::string& name, const std::string& contents = "alt") {
    const std::string path = dir.MakeFile(name, contents, kSummerFile, kOtherAccess);
    testing::SetOddAccessTime(path);
    return path;
  }
  std::string Folder(const std::string& name) {
    EXPECT_EQ(mkdir((dir / name).c_str(), 0755), 0);
    return dir / name;
  }

  TempDir dir;
};

// --- A name means what it means at its turn ----------------------------------------------------

// The list comes through a FIFO; the names' folder is replaced (or a folder link re-pointed)
// after the first names are written and before the last one is sent. The last name must reach
// the file it names then.
TEST_F(CliSafety, AFolderReplacedOrRepointedMidRunChangesWhatLaterNamesMean) {
  struct Case {
    const char* what;
    const char* prefix;  // how the list names the folder
    const char* replace;
    const char* old_c;  // where the first folder's c is once it has been replaced
    const char* new_c;
  };
  const Case cases[] = {
      {"folder moved away and made anew", "d", "mv d d.old && mkdir d && echo neu > d/c", "d.old/c",
       "d/c"},
      {"folder link re-pointed", "cur", "ln -s rel2 cur.neu && mv -T cur.neu cur", "rel1/c",
       "rel2/c"},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.what) + ", --jobs " + jobs);
      TempDir here;
      const auto make = [&](const std::string& name) {
        return here.MakeFile(name, "alt", kSummerFile, kOtherAccess);
      };
      if (std::string(c.prefix) == "d") {
        ASSERT_EQ(mkdir((here / "d").c_str(), 0755), 0);
        for (const char* f : {"d/a", "d/b", "d/c"}) make(f);
      } else {
        for (const char* f : {"rel1", "rel2"}) ASSERT_EQ(mkdir((here / f).c_str(), 0755), 0);
        for (const char* f : {"rel1/a", "rel1/b", "rel1/c", "rel2/c"}) make(f);
        ASSERT_EQ(symlink("rel1", (here / "cur").c_str()), 0);
      }
      const std::string p(c.prefix);
      TempDir pipe_dir;  // our writes move the FIFO's times: outside the folder checked
      const std::string fifo = pipe_dir / "liste";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      const FolderFacts before = testing::ReadFolderFacts(here.path());

      Tool tool(here.path(), {"--date", "5.3.2003", "--jobs", jobs, "--files-from", fifo});
      const int list = open(fifo.c_str(), O_WRONLY);  // waits for the tool
      ASSERT_GE(list, 0);
      const std::string first = p + "/a\n" + p + "/b\n";
      ASSERT_EQ(write(list, first.data(), first.size()), static_cast<ssize_t>(first.size()));
      ASSERT_TRUE(AwaitChanged({here / (p + "/a"), here / (p + "/b")}, kSummerFile));
      const std::string a_path = p == "d" ? "d.old/a" : "rel1/a";
      const std::string b_path = p == "d" ? "d.old/b" : "rel1/b";
      ExpectOnly(before, testing::ReadFolderFacts(here.path()),
                 {here / (p == "d" ? "d/a" : "rel1/a"), here / (p == "d" ? "d/b" : "rel1/b")},
                 "after the first names");
      ASSERT_EQ(std::system(("cd '" + here.path() + "' && " + c.replace).c_str()), 0);
      const FolderFacts replaced = testing::ReadFolderFacts(here.path());
      const std::string last = p + "/c\n";
      ASSERT_EQ(write(list, last.data(), last.size()), static_cast<ssize_t>(last.size()));
      close(list);
      const ToolResult r = tool.Wait();
      EXPECT_EQ(r.status, kExitSuccess) << r.err;

      const FolderFacts after = testing::ReadFolderFacts(here.path());
      ExpectOnly(replaced, after, {here / c.new_c}, "after the last name");
      EXPECT_EQ(LocalText(after.at(here / c.new_c).mtime).substr(0, 10), "05.03.2003");
      EXPECT_EQ(after.at(here / c.old_c).mtime.tv_sec, kSummerFile) << "the old folder's c";
      for (const std::string& f : {a_path, b_path}) {
        EXPECT_EQ(LocalText(after.at(here / f).mtime).substr(0, 10), "05.03.2003") << f;
      }
    }
  }
}

// --- The program's own descriptors never fail a file -------------------------------------------

// The whole process under a low descriptor limit: every file changed, whatever --jobs.
TEST_F(CliSafety, EveryFileChangesUnderALowDescriptorLimitWhateverTheJobs) {
  for (const int count : {300, 3000}) {
    TempDir here;
    std::string list;
    std::set<std::string> written;
    for (int i = 0; i < count; ++i) {
      const std::string name = "f" + std::to_string(i);
      written.insert(here.MakeFile(name, "alt", kSummerFile, kOtherAccess));
      list += name + "\n";
    }
    TempDir list_dir;
    const std::string list_path = list_dir.MakeFile("liste", list);
    int day = 0;
    for (const rlim_t limit : {rlim_t{24}, rlim_t{64}}) {
      for (const char* jobs : {"1", "2", "4", "8", "64"}) {
        SCOPED_TRACE(std::to_string(count) + " files, ulimit -n " + std::to_string(limit) +
                     ", --jobs " + jobs);
        const std::string date = std::to_string(++day) + ".3.2003";
        const FolderFacts before = testing::ReadFolderFacts(here.path());
        const ToolResult r =
            Tool(here.path(), {"--date", date, "--jobs", jobs, "--files-from", list_path}, limit)
                .Wait();
        EXPECT_EQ(r.status, kExitSuccess);
        EXPECT_EQ(r.err, "");
        const FolderFacts after = testing::ReadFolderFacts(here.path());
        ExpectOnly(before, after, written, "after the run");
        int changed = 0;
        const std::string want = (day < 10 ? "0" : "") + std::to_string(day) + ".03.2003";
        for (const std::string& path : written) {
          changed += LocalText(after.at(path).mtime).substr(0, 10) == want;
        }
        EXPECT_EQ(changed, count);
      }
    }
  }
}

// --- Logs name files absolutely -----------------------------------------------------------------

TEST_F(CliSafety, ARestoreFromAnotherFolderPutsBackTheFileThatWasChanged) {
  const std::string a = Folder("a"), b = Folder("b");
  File("a/foto.jpg");
  File("b/foto.jpg");
  TempDir elsewhere;
  const std::string log = elsewhere / "zeiten.log";
  const FolderFacts before = testing::ReadFolderFacts(dir.path());

  ToolResult r = RunIn(a, {"--shift", "+1h", "--save-times", log, "foto.jpg"});
  ASSERT_EQ(r.status, kExitSuccess) << r.err;
  ExpectOnly(before, testing::ReadFolderFacts(dir.path()), {a + "/foto.jpg"}, "after the shift");
  const TimeLogContents saved = ParseTimeLog(ReadAll(log));
  ASSERT_EQ(saved.records.size(), 1u);
  EXPECT_EQ(saved.records[0].name, a + "/foto.jpg") << "the absolute name of the file written";
  EXPECT_EQ(saved.records[0].changes, kLoggedModified);
  // The creation time where the system reports one.
  struct statx sx {};
  ASSERT_EQ(statx(AT_FDCWD, (a + "/foto.jpg").c_str(), 0, STATX_BTIME, &sx), 0);
  EXPECT_EQ(saved.records[0].has_btime, (sx.stx_mask & STATX_BTIME) != 0);
  if (saved.records[0].has_btime) {
    EXPECT_EQ(saved.records[0].btime.Seconds(), sx.stx_btime.tv_sec);
    EXPECT_EQ(saved.records[0].btime_ns, static_cast<std::int32_t>(sx.stx_btime.tv_nsec));
  }

  r = RunIn(b, {"--restore", log});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectOnly(before, testing::ReadFolderFacts(dir.path()), {}, "after the restore");
}

// A log that names the target of a link, not the link: re-pointing the link before the restore
// does not send the old time to another file.
TEST_F(CliSafety, ALogNamesTheFileBehindALink) {
  Folder("rel1");
  Folder("rel2");
  File("rel1/x");
  File("rel2/x");
  ASSERT_EQ(symlink("rel1", (dir / "cur").c_str()), 0);
  TempDir elsewhere;
  const std::string log = elsewhere / "zeiten.log";
  const FolderFacts before = testing::ReadFolderFacts(dir.path());
  ASSERT_EQ(RunIn(dir.path(), {"--now", "--save-times", log, "cur/x"}).status, kExitSuccess);
  ASSERT_EQ(unlink((dir / "cur").c_str()), 0);
  ASSERT_EQ(symlink("rel2", (dir / "cur").c_str()), 0);
  const FolderFacts repointed = testing::ReadFolderFacts(dir.path());
  const ToolResult r = RunIn(dir.path(), {"--restore", log});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  const FolderFacts after = testing::ReadFolderFacts(dir.path());
  ExpectOnly(repointed, after, {dir / "rel1/x"}, "after the restore");
  EXPECT_EQ(after.at(dir / "rel1/x").mtime.tv_sec, kSummerFile);
  EXPECT_EQ(after.at(dir / "rel1/x").mtime.tv_nsec, before.at(dir / "rel1/x").mtime.tv_nsec);
}

CliResult RunHere(const std::vector<std::string>& args, FileSystem& fs) {
  testing::StringSource in;
  const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
  return testing::RunCliCaught(args, in, {fs, clock, nullptr, true});
}

// The log takes the name the file has when it is written: moved after its name was looked up,
// it is logged where it now is; deleted, it has no name to be put back under, and the run ends
// before writing it.
TEST_F(CliSafety, TheLogTakesTheNameTheFileHasWhenItIsWritten) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "moved");
    TempDir here, elsewhere;
    const std::string a = here.MakeFile("a"), b = here.MakeFile("b"), c = here.MakeFile("c");
    const std::string log = elsewhere / "zeiten.log";
    testing::WrappedFileSystem fs;
    fs.AfterRead(b, [&] {
      if (deleted) {
        ASSERT_EQ(unlink(b.c_str()), 0);
      } else {
        ASSERT_EQ(rename(b.c_str(), (here / "b2").c_str()), 0);
      }
    });
    const CliResult r =
        RunHere({"--jobs", "1", "--save-times", log, "--date", "1.1.2010", a, b, c}, fs);
    std::vector<std::string> names;
    for (const TimeRecord& record : ParseTimeLog(ReadAll(log)).records) {
      names.push_back(record.name);
    }
    if (deleted) {
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_NE(r.err.find("Der Name von " + b + " lässt sich nicht feststellen"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(names, std::vector<std::string>{a});
      EXPECT_EQ(testing::MTimeOf(c), testing::kCreatedFile) << "the run ended before c";
    } else {
      EXPECT_EQ(r.status, kExitSuccess) << r.err;
      EXPECT_EQ(names, (std::vector<std::string>{a, here / "b2", c}));
      EXPECT_EQ(LocalText(testing::ReadFolderFacts(here.path()).at(here / "b2").mtime),
                "01.01.2010 14:03:27");
    }
  }
}

// Logs of the first version name files as they were typed: restored as before, from the working
// folder, with a note; a run does not add names of another kind to them.
TEST_F(CliSafety, AnOldLogRestoresAsBeforeAndTakesNoNewRecords) {
  const std::string b = Folder("b");
  File("b/foto.jpg");
  TempDir elsewhere;
  const std::string log = elsewhere / "alt.log";
  TimeRecord record;
  record.name = "foto.jpg";
  record.mtime = Timestamp::FromSeconds(kSummerFile - 3600);
  record.atime = Timestamp::FromSeconds(kOtherAccess);
  WriteAll(log, std::string(kTimeLogHeaderV1) + "\n" + EncodeTimeRecord(record, 1));
  const std::string text = ReadAll(log);
  const FolderFacts before = testing::ReadFolderFacts(dir.path());

  ToolResult r = RunIn(b, {"--shift", "+1h", "--save-times", log, "foto.jpg"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("„" + log + "“ ist ein Protokoll der Version 1"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadAll(log), text);
  ExpectOnly(before, testing::ReadFolderFacts(dir.path()), {}, "after the refused run");

  r = RunIn(b, {"--restore", log});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.err, "tempalor-cli: " + log +
                       " ist ein Protokoll der Version 1: seine Namen gelten wie bisher vom "
                       "Arbeitsordner aus\n");
  const FolderFacts after = testing::ReadFolderFacts(dir.path());
  ExpectOnly(before, after, {b + "/foto.jpg"}, "after the restore");
  EXPECT_EQ(after.at(b + "/foto.jpg").mtime.tv_sec, kSummerFile - 3600);
}

// A restore puts back only the times some run changed: a file whose modification time no
// recorded run changed keeps the one it has now, even if that moved since, and gets back the
// access time that run did change.
TEST_F(CliSafety, ARestoreLeavesATimeNoRunChanged) {
  const std::string a = File("a"), b = File("b");
  TempDir elsewhere;
  const std::string log = elsewhere / "zeiten.log";
  TimeRecord only_accessed, modified;
  only_accessed.name = a;
  modified.name = b;
  for (TimeRecord* r : {&only_accessed, &modified}) {
    r->mtime = Timestamp::FromSeconds(kSummerFile - 7200);
    r->atime = Timestamp::FromSeconds(kOtherAccess);
  }
  only_accessed.changes = kLoggedAccessed;
  WriteAll(log, std::string(kTimeLogHeader) + "\n" + EncodeTimeRecord(only_accessed) +
                    EncodeTimeRecord(modified));
  FolderFacts expected = testing::ReadFolderFacts(dir.path());
  expected.at(a).atime = {static_cast<time_t>(kOtherAccess), 0};
  expected.at(b).mtime = {static_cast<time_t>(kSummerFile - 7200), 0};
  const ToolResult r = RunIn(dir.path(), {"--restore", log});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectOnly(expected, testing::ReadFolderFacts(dir.path()), {}, "after the restore");
}

// One file under two names (hard links), shifted through one and then the other: its first
// record holds the time it had before either run, and the restore puts that one back.
TEST_F(CliSafety, ARestoreOfAFileLoggedUnderTwoNamesPutsBackItsFirstTime) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    TempDir here;
    const std::string a = here.MakeFile("a", "alt", kSummerFile, kOtherAccess);
    testing::SetOddAccessTime(a);
    ASSERT_EQ(link(a.c_str(), (here / "b").c_str()), 0);
    TempDir elsewhere;
    const std::string log = elsewhere / "zeiten.log";
    const FolderFacts before = testing::ReadFolderFacts(here.path());
    for (const char* name : {"a", "b"}) {
      const ToolResult r = RunIn(here.path(), {"--shift", "+1h", "--save-times", log, name});
      ASSERT_EQ(r.status, kExitSuccess) << r.err;
    }
    ASSERT_EQ(MTimeSeconds(a), kSummerFile + 7200);
    const ToolResult r = RunIn(elsewhere.path(), {"--restore", log, "--jobs", jobs});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(MTimeSeconds(a), kSummerFile);
    ExpectOnly(before, testing::ReadFolderFacts(here.path()), {}, "after the restore");
  }
}

// --- Bounded inputs -----------------------------------------------------------------------------

TEST_F(CliSafety, WhatIsNoRegularFileIsNoLogAndIsRefusedAtOnce) {
  File("a");
  Folder("ordner");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a read would wait forever
  ASSERT_EQ(symlink("ordner", (dir / "link").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string o = dir / "ordner";
  const Case cases[] = {
      {{"--restore", "/dev/zero"}, "„/dev/zero“ ist ein Gerät, kein Protokoll"},
      {{"--restore", o}, "„" + o + "“ ist ein Verzeichnis, kein Protokoll"},
      {{"--restore", dir / "link"}, "„" + dir / "link" + "“ ist ein Verzeichnis, kein Protokoll"},
      {{"--restore", dir / "fifo"}, "„" + dir / "fifo" + "“ ist eine Pipe (FIFO), kein Protokoll"},
      // The same words where a list is asked for.
      {{"--date", "1.1.2003", "--files-from", o, "a"},
       "„" + o + "“ ist ein Verzeichnis, keine Liste"},
      // A table of times is no list: the words of a file that cannot be read.
      {{"--from-csv", dir / "fifo", "a"},
       "Ein unbekannter Fehler ist beim Zugriff auf " + dir / "fifo" + " aufgetreten."},
      {{"--from-csv", "/dev/zero", "a"},
       "Ein unbekannter Fehler ist beim Zugriff auf /dev/zero aufgetreten."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const FolderFacts before = testing::ReadFolderFacts(dir.path());
    const ToolResult r = Tool(dir.path(), c.args, 0, 60).Wait();  // a read would block
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err, "tempalor-cli: " + c.err + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_LT(r.seconds, 5.0) << "refused without reading";
    ExpectOnly(before, testing::ReadFolderFacts(dir.path()), {}, "after the refusal");
  }
}

// --- A closed pipe -------------------------------------------------------------------------------

// Whoever reads the output is gone: the run ends after the file in hand, as for SIGTERM, and says
// how far it got; whatever the disposition it was started with.
TEST_F(CliSafety, AClosedPipeOnStandardOutputEndsTheRunAfterTheCurrentFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 4000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    names.push_back(name);
    dir.MakeFile(name, "", kSummerFile, kOtherAccess);
  }
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "started with SIGPIPE ignored" : "started with SIGPIPE as it is");
    for (const std::string& name : names) testing::SetTimes(dir / name, kOtherAccess, kSummerFile);
    const FolderFacts before = testing::ReadFolderFacts(dir.path());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);  // nobody reads
    TempDir output;
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      dup2(out[1], STDOUT_FILENO);
      const int e = open((output / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(e, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(TEMPALOR_CLI_BINARY), const_cast<char*>("--jobs"),
                              const_cast<char*>("1"), const_cast<char*>("--date"),
                              const_cast<char*>("5.3.2004")};
      for (std::string& name : names) argv.push_back(name.data());
      argv.push_back(nullptr);
      execv(TEMPALOR_CLI_BINARY, argv.data());
      _exit(127);
    }
    close(out[1]);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw)) << "not killed by the signal";
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGPIPE);
    const std::string err = ReadAll(output / "err");
    std::size_t done = 0, changed = 0;
    ASSERT_EQ(std::sscanf(err.c_str(), "tempalor-cli: Abbruch durch SIGPIPE nach %zu Dateien; %zu",
                          &done, &changed),
              2)
        << err;
    EXPECT_EQ(done, changed);
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, names.size()) << "the output fills its buffer before the end";
    std::set<std::string> written;
    for (std::size_t i = 0; i < done; ++i) written.insert(dir / names[i]);
    const FolderFacts after = testing::ReadFolderFacts(dir.path());
    ExpectOnly(before, after, written, "after the pipe closed");
    for (const std::string& path : written) {
      EXPECT_EQ(LocalText(after.at(path).mtime), "05.03.2004 14:22:10") << path;
    }
  }
}

// --- Strict values mean strict ------------------------------------------------------------------

TEST_F(CliSafety, AValueOutOfRangeTouchesNothingAndLenientBendsItAsTheWindowDoes) {
  const std::string a = File("a");
  struct Case {
    std::vector<std::string> args;
    std::string problem;
    std::string lenient;  // what --lenient writes: the window's clamping and carry-over
  };
  const Case cases[] = {
      {{"--date", "31.13.2003"},
       "„31.13.2003“ ist kein Datum: der Monat 13 liegt nicht zwischen 1 und 12",
       "31.12.2003 14:22:10"},
      {{"--date", "0.3.2003"},
       "„0.3.2003“ ist kein Datum: der Tag 0 liegt im März 2003 nicht zwischen 1 und 31",
       "01.03.2003 14:22:10"},
      {{"--date", "31.02.2003"},
       "„31.02.2003“ ist kein Datum: der Tag 31 liegt im Februar 2003 nicht zwischen 1 und 28",
       "03.03.2003 14:22:10"},
      {{"--date", "1.1.1600"},
       "„1.1.1600“ ist kein Datum: das Jahr 1600 liegt nicht zwischen 1601 und 9999",
       "01.01.1980 14:22:10"},
      // Four digits are a year as written; only one or two are windowed.
      {{"--date", "1.1.0001"},
       "„1.1.0001“ ist kein Datum: das Jahr 1 liegt nicht zwischen 1601 und 9999",
       "01.01.2001 14:22:10"},
      {{"--time", "24"},
       "„24“ ist keine Uhrzeit: die Stunde 24 liegt nicht zwischen 0 und 23",
       "01.08.2003 23:00:00"},
      {{"--time", "25:70"},
       "„25:70“ ist keine Uhrzeit: die Stunde 25 liegt nicht zwischen 0 und 23",
       "01.08.2003 23:59:00"},
      {{"--time", "8:60"},
       "„8:60“ ist keine Uhrzeit: die Minute 60 liegt nicht zwischen 0 und 59",
       "01.08.2003 08:59:00"},
      {{"--time", "8:30:60"},
       "„8:30:60“ ist keine Uhrzeit: die Sekunde 60 liegt nicht zwischen 0 und 59",
       "01.08.2003 08:30:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    testing::SetTimes(a, kOtherAccess, kSummerFile);
    testing::SetOddAccessTime(a);
    const FolderFacts before = testing::ReadFolderFacts(dir.path());
    std::vector<std::string> args = c.args;
    args.push_back("a");
    ToolResult r = RunIn(dir.path(), args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_TRUE(r.err.starts_with("tempalor-cli: " + c.problem + "\n")) << r.err;
    EXPECT_EQ(r.out, "");
    ExpectOnly(before, testing::ReadFolderFacts(dir.path()), {}, "strict");

    args.insert(args.begin(), "--lenient");
    r = RunIn(dir.path(), args);
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    const FolderFacts after = testing::ReadFolderFacts(dir.path());
    ExpectOnly(before, after, {a}, "lenient");
    EXPECT_EQ(LocalText(after.at(a).mtime), c.lenient);
  }
  // Inside the command line's years, what is typed is what is written, and what the header says.
  const struct {
    const char* date;
    bool lenient;
    const char* written;
  } years[] = {{"1.1.2040", false, "01.01.2040"},
               {"31.12.1979", false, "31.12.1979"},
               {"1.1.2040", true, "01.01.2037"},
               {"31.12.1979", true, "31.12.1980"}};
  for (const auto& y : years) {
    SCOPED_TRACE(y.date);
    testing::SetTimes(a, kOtherAccess, kSummerFile);
    std::vector<std::string> args = {"--date", y.date, "a"};
    if (y.lenient) args.insert(args.begin(), "--lenient");
    const ToolResult r = RunIn(dir.path(), args);
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_TRUE(r.out.starts_with(std::string("Datum: ") + y.written + "\n")) << r.out;
    EXPECT_EQ(LocalText(testing::ReadFolderFacts(dir.path()).at(a).mtime),
              std::string(y.written) + " 14:22:10");
  }
}

// --- A time not stored is a failure -------------------------------------------------------------

// ext4 and the like clamp silently to what they hold; tmpfs holds more. Where the file system
// keeps the time, there is nothing to see here.
TEST_F(CliSafety, ATimeTheFileSystemDoesNotKeepIsPutBackAndNamed) {
  const std::string a = File("a");
  const FolderFacts before = testing::ReadFolderFacts(dir.path());
  const ToolResult r = RunIn(dir.path(), {"--date", "1.1.9999", "a"});
  const FolderFacts after = testing::ReadFolderFacts(dir.path());
  if (r.status == kExitSuccess && LocalText(after.at(a).mtime) == "01.01.9999 14:22:10") {
    GTEST_SKIP() << "this file system keeps the year 9999";
  }
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.err.find("tempalor-cli: a: Die Zeit 01.01.9999 14:22:10 kann das Dateisystem nicht "
                       "halten, es hielte "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; die Datei hat wieder ihre alte Zeit.\n"), std::string::npos) << r.err;
  ExpectOnly(before, after, {}, "after the run");
}

}  // namespace
}  // namespace tempalor
