/*
 * Checks the walk's rules on a made-up tree, where devices, inodes and open errors can be set at
 * will, and then three helpers used alongside it. FakeFolderReader holds the tree and counts open
 * handles, while Recorder turns each call of the walk into a text line, so most walk tests compare
 * one list of lines. The later tests need no tree: they cover JoinName, the set that gives each
 * file one turn, and the stack that finds the newest file below each folder.
 */
#include "core/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/files_seen.h"
#include "core/newest_below.h"
#include "support/fake_folder_reader.h"

namespace tempalor {
namespace {

using testing::FakeFolderReader;

// Every event of a walk as one line: "enter top", "file top/a", "leave top", "link ...".
class Recorder final : public WalkVisitor {
 public:
  bool Entered(const std::string& path, const FileStatus&) override {
    return Note("enter " + path);
  }
  bool Found(const std::string& path, StatusResult opened) override {
    // The handle must still be open while the visitor is being called, not just when the entry was
    // found.
    EXPECT_TRUE(opened.handle().IsOpen()) << path;
    return Note("file " + path);
  }
  bool Left(const std::string& path, StatusResult opened) override {
    EXPECT_TRUE(opened.handle().IsOpen()) << path;
    return Note("leave " + path);
  }
  // The result of Note is dropped, as this call returns nothing. The line still counts towards
  // stop_after, so the next call that can stop the walk will do so.
  void PassedLink(const std::string& path) override { Note("link " + path); }
  void PassedOtherDevice(const std::string& path) override { Note("other device " + path); }
  void Unreadable(const std::string& path, const FileSystemError& error) override {
    // The system code is part of the line, so a test also pins down why an entry could not be
    // read.
    Note("unreadable " + path + " " + std::to_string(error.system_code));
  }
  void Abandoned(const std::string& path) override { Note("abandoned " + path); }

  std::vector<std::string> events;
  std::size_t stop_after = SIZE_MAX;

 private:
  bool Note(std::string event) {
    events.push_back(std::move(event));
    // With stop_after at 3, the first two events return true and the third, though recorded,
    // returns false.
    return events.size() < stop_after;
  }
};

// Paths as the walk spells them on this system.
std::string P(std::initializer_list<std::string> parts) {
  std::string path;
  // The first part is taken as it is, so the path does not start with a separator. The rest goes
  // through JoinName, which keeps the expected lines right whichever separator the system uses.
  for (const std::string& part : parts) path = path.empty() ? part : JoinName(path, part);
  return path;
}

class FakeWalk : public ::testing::Test {
 protected:
  std::vector<std::string> Walk(bool one_file_system = false, std::size_t open_levels = 0) {
    // Reader and recorder live as long as the test and are not reset, so a second walk in one test
    // would add to the same events and handle counts.
    WalkTree(reader, "top", reader.OpenNamed("top"), WalkOptions{one_file_system, open_levels},
             recorder);
    return recorder.events;
  }
  FakeFolderReader reader;
  Recorder recorder;
};

TEST_F(FakeWalk, DepthFirstInTheListsOrderEachFolderAfterItsContents) {
  reader.Add("top", FoundKind::Folder);
  // Listed by the "system" in another order than the list's.
  reader.Add("top/b.txt", FoundKind::File);
  // Expected before "a.txt" although it was added after "b.txt": files and folders are sorted
  // together by name, not folders first.
  reader.Add("top/A", FoundKind::Folder);
  reader.Add("top/A/z", FoundKind::File);
  reader.Add("top/A/deep", FoundKind::Folder);
  reader.Add("top/A/deep/x", FoundKind::File);
  reader.Add("top/a.txt", FoundKind::File);
  reader.Add("top/empty", FoundKind::Folder);
  EXPECT_EQ(Walk(), (std::vector<std::string>{
                        "enter top",
                        "enter " + P({"top", "A"}),
                        "enter " + P({"top", "A", "deep"}),
                        "file " + P({"top", "A", "deep", "x"}),
                        "leave " + P({"top", "A", "deep"}),
                        "file " + P({"top", "A", "z"}),
                        "leave " + P({"top", "A"}),
                        "file " + P({"top", "a.txt"}),
                        "file " + P({"top", "b.txt"}),
                        "enter " + P({"top", "empty"}),
                        "leave " + P({"top", "empty"}),
                        "leave top",
                    }));
  // One handle per level of depth, and the entry in hand: never the tree.
  EXPECT_EQ(reader.most_open, 4);
  // The count is asked of the class, not of this reader, so it takes in handles of every fake
  // reader alive. Zero also covers the entry that was handed to the walk.
  EXPECT_EQ(FakeFolderReader::open_now(), 0);
}

TEST_F(FakeWalk, LinksOtherDevicesAndUnreadableNamesArePassedOverAndTheWalkGoesOn) {
  reader.Add("top", FoundKind::Folder);
  reader.Add("top/a", FoundKind::Link);
  // The folder opens but its names cannot be read, so it is still entered and left, with the error
  // in between.
  reader.Add("top/b", FoundKind::Folder).unreadable = true;
  // Here the open itself fails, so there is an error line and no file line.
  reader.Add("top/c", FoundKind::File).open_error = EACCES;
  reader.Add("top/d", FoundKind::Folder, 2);  // a file system mounted here
  // Must not show up in the events: a folder on another device is passed over together with its
  // contents.
  reader.Add("top/d/inside", FoundKind::File, 2);
  reader.Add("top/e", FoundKind::File);
  const std::string eacces = std::to_string(EACCES);
  // The final "e" matters as much as the errors: it shows that none of the skipped entries ended
  // the walk.
  EXPECT_EQ(Walk(true), (std::vector<std::string>{
                            "enter top",
                            "link " + P({"top", "a"}),
                            "enter " + P({"top", "b"}),
                            "unreadable " + P({"top", "b"}) + " " + eacces,
                            "leave " + P({"top", "b"}),
                            "unreadable " + P({"top", "c"}) + " " + eacces,
                            "other device " + P({"top", "d"}),
                            "file " + P({"top", "e"}),
                            "leave top",
                        }));
}

// The counterpart of the test above: the same change of device, but with the option off it leaves
// no trace in the events.
TEST_F(FakeWalk, WithoutOneFileSystemOtherDevicesAreWalked) {
  reader.Add("top", FoundKind::Folder);
  reader.Add("top/d", FoundKind::Folder, 2);
  reader.Add("top/d/inside", FoundKind::File, 2);
  EXPECT_EQ(Walk(false), (std::vector<std::string>{"enter top", "enter " + P({"top", "d"}),
                                                   "file " + P({"top", "d", "inside"}),
                                                   "leave " + P({"top", "d"}), "leave top"}));
}

TEST_F(FakeWalk, AVisitorStopsTheWalkAndEveryHandleIsClosed) {
  reader.Add("top", FoundKind::Folder);
  reader.Add("top/a", FoundKind::Folder);
  reader.Add("top/a/1", FoundKind::File);
  reader.Add("top/a/2", FoundKind::File);
  // The three events are entering "top", entering "a" and the file "1". The walk is then stopped
  // with two folders open, and "2" is not reached.
  recorder.stop_after = 3;
  // Called directly because the fixture's Walk drops the result, and false is what tells a stopped
  // walk from a finished one.
  EXPECT_FALSE(WalkTree(reader, "top", reader.OpenNamed("top"), {}, recorder));
  EXPECT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(FakeFolderReader::open_now(), 0);
}

// A chain of folders deeper than the handles the walk may hold, each with a file after its
// subfolder, so that the walk comes back to every folder for a name.
void AddChain(FakeFolderReader& reader, int depth) {
  std::string path = "top";
  reader.Add(path, FoundKind::Folder);
  for (int i = 0; i < depth; ++i) {
    reader.Add(path + "/d", FoundKind::Folder);
    reader.Add(path + "/z", FoundKind::File);
    // The next round works inside the new folder, so the deepest one stays empty and each folder
    // above it holds "d" and "z".
    path += "/d";
  }
}

TEST_F(FakeWalk, DeeperThanItsHandlesTheWalkReopensEachFolderByNameAndFindsTheSame) {
  AddChain(reader, 6);
  // Seven folders lie on one path here but only two may stay open, so the upper ones are closed on
  // the way down and opened again for their "z".
  const std::vector<std::string> bounded = Walk(false, 2);
  EXPECT_EQ(reader.most_open, 3);  // two folders and the entry in hand
  EXPECT_EQ(FakeFolderReader::open_now(), 0);
  // A fresh reader with the same tree and default options gives the list to compare with. A
  // visitor must not notice that handles were given up.
  FakeFolderReader unbounded;
  AddChain(unbounded, 6);
  Recorder all;
  WalkTree(unbounded, "top", unbounded.OpenNamed("top"), {}, all);
  EXPECT_EQ(bounded, all.events);
  // For each of the six levels below "top" there is an enter, a leave and the "z" beside it. With
  // the two events of "top" that makes 20.
  EXPECT_EQ(bounded.size(), 1 + 6 * 3 + 1u);
}

TEST_F(FakeWalk, AFolderReplacedWhileItsHandleWasGivenUpIsAbandoned) {
  AddChain(reader, 3);
  const std::string a = P({"top", "d"});
  // Once the walk is two levels below top/d, that folder is another one.
  reader.before_open = [&](const std::string& name) {
    // most_open is the highest count so far. It reaches 3 once "top", "top/d" and the folder below
    // are open together, so the inode changes only after "top/d" was entered. Later calls set the
    // same value again.
    if (name == "d" && reader.most_open >= 3) reader.At("top/d").status.m_inode = 999;
  };
  const std::vector<std::string> events = Walk(false, 2);
  // A folder whose inode no longer matches is reported as missing, although something with that
  // name is still there.
  const std::string enoent = std::to_string(ENOENT);
  // Its last name and its own times are left alone; the rest of the walk goes on.
  EXPECT_EQ(std::count(events.begin(), events.end(), "unreadable " + a + " " + enoent), 1);
  // Abandoned takes the place of the leave event, so a visitor that keeps a stack must close its
  // level on either of the two.
  EXPECT_EQ(std::count(events.begin(), events.end(), "abandoned " + a), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "leave " + a), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "file " + P({"top", "d", "z"})), 0);
  // Only the replaced folder is given up. Its parent is still finished in the normal way.
  EXPECT_EQ(events.back(), "leave top");
  EXPECT_EQ(FakeFolderReader::open_now(), 0);
}

TEST(JoinName, OneSeparatorBetween) {
  // Reads the system's separator from the result, since "a", separator, "b" has it at index 1. The
  // checks that follow show that a trailing slash is kept and not doubled.
  const char sep = JoinName("a", "b")[1];
  EXPECT_EQ(JoinName("a/", "b"), "a/b");
  EXPECT_EQ(JoinName("/", "b"), "/b");
  EXPECT_EQ(JoinName("x/y", "b"), std::string("x/y") + sep + "b");
}

// Shared by threads, and on one thread, where no part is locked.
TEST(FilesSeen, EachFileHasOneTurnAndUnknownFilesAreNeverPassedOver) {
  for (const bool one_thread : {false, true}) {
    SCOPED_TRACE(one_thread ? "one thread" : "shared");
    FilesSeen seen;
    // Chosen before the first file is asked about. Both modes must then give the same answers.
    if (one_thread) seen.OnOneThread();
    FileStatus a;
    a.m_device = 1;
    a.m_inode = 7;
    FileStatus same_inode_other_device = a;
    same_inode_other_device.m_device = 2;
    EXPECT_TRUE(seen.FirstTurn(a));
    EXPECT_FALSE(seen.FirstTurn(a));
    // A file is known by device and inode together, as inode numbers repeat from one file system
    // to another.
    EXPECT_TRUE(seen.FirstTurn(same_inode_other_device));
    EXPECT_FALSE(seen.FirstTurn(same_inode_other_device));
    // A status with no identity filled in. Treating two of these as the same file would skip one
    // that was not seen, so each gets its turn.
    const FileStatus unknown;
    EXPECT_TRUE(seen.FirstTurn(unknown));
    EXPECT_TRUE(seen.FirstTurn(unknown));
    // A folder's files, numbered one after another, over every part and past each part's
    // first block: each new once, then known.
    for (std::uint64_t inode = 100; inode < 20100; ++inode) {
      FileStatus f;
      f.m_device = 1;
      f.m_inode = inode;
      ASSERT_TRUE(seen.FirstTurn(f)) << inode;
    }
    // A sample is enough for the second look: every seventh inode, 2858 in all.
    for (std::uint64_t inode = 100; inode < 20100; inode += 7) {
      FileStatus f;
      f.m_device = 1;
      f.m_inode = inode;
      ASSERT_FALSE(seen.FirstTurn(f)) << inode;
    }
    // The 20000 numbered files and the two with inode 7 on different devices. The unknown ones are
    // not counted.
    EXPECT_EQ(seen.size(), 20002u);
  }
}

// Whole seconds and nanoseconds sit in separate fields, so a comparison of two times has to look
// at both.
FileStatus ModifiedAt(std::int64_t seconds, std::int32_t ns = 0) {
  FileStatus s;
  s.m_mtime = Timestamp::FromSeconds(seconds);
  s.m_mtime_ns = ns;
  return s;
}

TEST(NewestBelow, EachFolderGetsTheNewestFileAtAnyDepthAndAnEmptyOneNone) {
  // Works as a stack that follows the walk: Enter opens a level, File counts for the level on top,
  // and Leave closes it and returns its newest time. The calls must be paired as they are here.
  NewestBelow newest;
  newest.Enter();                   // top
  newest.File(ModifiedAt(100));     // top/old
  newest.Enter();                   // top/a
  newest.Enter();                   // top/a/empty
  // An empty folder gives no value at all instead of a zero time, which could be taken for a real
  // date.
  EXPECT_FALSE(newest.Leave());     // nothing below it
  newest.Enter();                   // top/a/b
  newest.File(ModifiedAt(300, 5));  // top/a/b/new
  newest.File(ModifiedAt(300, 4));  // same second, earlier
  // The seconds are equal, so the nanoseconds decide: 5 beats 4, even though the file with 4 came
  // last.
  const auto b = newest.Leave();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->mtime.Seconds(), 300);
  EXPECT_EQ(b->nanoseconds, 5);
  // Comes after "b" was left, whose 300 already counts for "a". The older 200 must not replace it.
  newest.File(ModifiedAt(200));  // top/a/mid
  const auto a = newest.Leave();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mtime.Seconds(), 300);  // from two levels down
  // The top folder's own file has 100, so its 300 and the 5 nanoseconds were handed up through "b"
  // and "a".
  const auto top = newest.Leave();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->mtime.Seconds(), 300);
  EXPECT_EQ(top->nanoseconds, 5);
}

}  // namespace
}  // namespace tempalor
