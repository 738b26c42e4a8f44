// The settings file on disk: what lies at its path decides whether it is read and written.
#include "app/qt_settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings.h"
#include "support/temp_dir.h"

namespace tempalor::app {
namespace {

using tempalor::testing::TempDir;
namespace fs = std::filesystem;

// The tests that touch the disk point a store at a path in their own temporary folder, pass
// settings through ReadSettings and WriteSettings, and then look at the disk itself instead of
// asking the store again. Changed gives values that differ from the defaults, so a write that took
// effect can be seen, and SameAs compares two sets field by field. Paths whose open could block
// are tried in a forked child; the others are handled in the test process.
StoredSettings Changed() {
  StoredSettings s = DefaultSettings();
  s.LastDate = "1.1.2001";
  s.DragWarn = 0;
  return s;
}

// A field added to StoredSettings has to be added here too, or a difference in it goes unseen.
bool SameAs(const StoredSettings& a, const StoredSettings& b) {
  return a.WindowPos == b.WindowPos && a.RunCount == b.RunCount && a.AlwaysTop == b.AlwaysTop &&
         a.DragSet == b.DragSet && a.DragWarn == b.DragWarn && a.LastDate == b.LastDate &&
         a.LastTime == b.LastTime && a.SetDate == b.SetDate && a.SetTime == b.SetTime;
}

// Reads and writes the store in a child process, so that an open that blocks fails the test
// instead of stopping it. 0: the defaults were read and the writes returned.
int ReadAndWriteInChild(const std::string& file) {
  // The child's exit code is the only thing that comes back; a failed expectation inside it would
  // stay in its own copy of the test's memory.
  const pid_t child = fork();
  if (child == 0) {
    QtSettingsStore store(QString::fromStdString(file));
    const bool defaults = SameAs(ReadSettings(store), DefaultSettings());
    WriteSettings(store, Changed());
    // _exit skips the exit handlers and buffered output the child inherited, so nothing of the
    // parent's test run is finished twice.
    _exit(defaults ? 0 : 3);
  }
  if (child < 0) return -1;
  int status = 0;
  // Generous: the child does a few status reads; only a blocked one takes this long.
  for (int waited_ms = 0; waited_ms < 30000; waited_ms += 10) {
    // With WNOHANG the call returns 0 while the child still runs, so this polls every 10 ms, up to
    // 3000 times.
    if (waitpid(child, &status, WNOHANG) == child) {
      // A child ended by a signal gives 128 plus its number, for example 139 for signal 11, which
      // cannot be taken for 0 or 3.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  // This wait may block: SIGKILL cannot be caught, and collecting the child leaves no zombie
  // behind.
  waitpid(child, &status, 0);
  return -2;  // blocked
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(QtSettingsStore, WhatIsNoRegularFileGivesTheDefaultsTakesNoWritesAndNeverBlocks) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below must capture nothing; all they need comes in
    // as parameters.
    void (*make)(const std::string& path, const TempDir& dir);
    fs::file_type after;  // what the path still is, links followed
  };
  const Case cases[] = {
      {"pipe", [](const std::string& p, const TempDir&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo},
      {"folder", [](const std::string& p, const TempDir&) { fs::create_directory(p); },
       fs::file_type::directory},
      {"link to a pipe",
       [](const std::string& p, const TempDir& dir) {
         // The pipe lies in the same folder as the link, so this case leaves two entries for the
         // listing below.
         ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
         fs::create_symlink(dir / "pipe", p);
       },
       fs::file_type::fifo},
      {"link to a device",
       [](const std::string& p, const TempDir&) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::character},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = dir / "tempalor.conf";
    c.make(file, dir);
    EXPECT_EQ(ReadAndWriteInChild(file), 0);
    // A store that replaced the pipe, folder or link with a file of its own would show here as a
    // regular file.
    EXPECT_EQ(fs::status(file).type(), c.after);
    // Nothing written beside it either: no temporary or lock file was left.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path());
    // A directory iterator gives no fixed order.
    std::sort(left.begin(), left.end());
    std::vector<std::string> made = {file};
    // "pipe" sorts before "tempalor.conf", so putting it in front keeps the expected list sorted.
    if (fs::exists(dir / "pipe")) made.insert(made.begin(), dir / "pipe");
    EXPECT_EQ(left, made);
    if (c.after == fs::file_type::directory) {
      EXPECT_TRUE(fs::is_empty(file));
    }
  }
}

TEST(QtSettingsStore, ALinkedFileIsReadAndWrittenThroughTheLink) {
  const TempDir dir;
  fs::create_directories(dir / "dotfiles");
  const std::string target = dir.MakeFile("dotfiles/tempalor.conf", "[Common]\nCool=41\n");
  fs::create_directories(dir / "morvane");
  const std::string link = dir / "morvane/tempalor.conf";
  fs::create_symlink(target, link);

  QtSettingsStore store(QString::fromStdString(link));
  StoredSettings settings = ReadSettings(store);
  // Reading does not raise the counter: 41 comes out here and 41 is stored again below.
  EXPECT_EQ(settings.RunCount, 41);
  settings.LastDate = "3.3.2003";
  WriteSettings(store, settings);

  // Writing a new file and renaming it over the link's path would turn the link into a plain file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  QSettings written(QString::fromStdString(target), QSettings::IniFormat);
  EXPECT_EQ(written.value("Common/Cool").toInt(), 41);
  EXPECT_EQ(written.value("Settings/LastDate").toString(), QStringLiteral("3.3.2003"));
  // The file began with one key; a write stores all nine.
  EXPECT_EQ(written.allKeys().size(), 9);
}

TEST(QtSettingsStore, AFileMissingWithItsFoldersIsMadeOnTheWrite) {
  const TempDir dir;
  const std::string file = dir / "a/b/morvane/tempalor.conf";
  QtSettingsStore store(QString::fromStdString(file));
  EXPECT_TRUE(SameAs(ReadSettings(store), DefaultSettings()));
  EXPECT_FALSE(fs::exists(dir / "a")) << "reading makes nothing";
  WriteSettings(store, Changed());
  const std::string text = Contents(file);
  EXPECT_NE(text.find("LastDate=1.1.2001"), std::string::npos) << text;
  EXPECT_NE(text.find("WindowPos="), std::string::npos) << "an empty text is stored: " << text;
}

TEST(QtSettingsStore, TheFileIsWhereQtKeepsTheUsersNativeSettings) {
  const QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("morvane"),
                         QStringLiteral("tempalor"));
  // The expected path comes from Qt itself, so the check holds whatever home or configuration
  // folder the test runs with.
  EXPECT_EQ(UserSettingsFile(QStringLiteral("tempalor")), native.fileName());
}

}  // namespace
}  // namespace tempalor::app
