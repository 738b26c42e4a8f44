/*
 * Walks real folders in a temporary directory and checks which entries are reported, in what order
 * and through which open handle. Each case runs once for each reader that the bool parameter
 * picks. Collector logs the walk's calls as text lines and compares the inode behind a handle with
 * the reported status. HookedReader sits between the walk and the real reader, so a test can
 * change the tree just before a name is opened. The fixture makes "top", which is walked, and
 * "outside" beside it, whose contents must not turn up in the results.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/tree_walk.h"
#include "support/folder_facts.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::TempDir;

// What the walk found, with the inode of the file each handle refers to.
class Collector final : public WalkVisitor {
 public:
  bool Entered(const std::string& path, const FileStatus&) override {
    events.push_back("enter " + path);
    // The event that brings the count to stop_after is still recorded, and its return value asks
    // the walk to stop: with 12, the twelfth event returns false.
    return events.size() < stop_after;
  }
  bool Found(const std::string& path, StatusResult opened) override {
    events.push_back("file " + path);
    // Kept by path, so a test can later tell which file was really opened under a name that was
    // swapped in the meantime.
    inodes[path] = InodeOf(opened.handle());
    EXPECT_EQ(inodes[path], opened->m_inode) << path;
    return events.size() < stop_after;
  }
  bool Left(const std::string& path, StatusResult opened) override {
    events.push_back("leave " + path);
    EXPECT_EQ(InodeOf(opened.handle()), opened->m_inode) << path;
    // Leaving a folder does not stop the walk here, so a stop count has to fall on an enter or a
    // file event to give exactly that many events.
    return true;
  }
  void PassedLink(const std::string& path) override { events.push_back("link " + path); }
  void PassedOtherDevice(const std::string& path) override {
    events.push_back("other device " + path);
  }
  void Unreadable(const std::string& path, const FileSystemError&) override {
    events.push_back("unreadable " + path);
  }

  // Asks the open descriptor and not the path, so the answer stays with the opened file even after
  // its name is moved or taken by a link.
  static std::uint64_t InodeOf(const EntryHandle& handle) {
    struct stat st {};
    EXPECT_EQ(fstat(static_cast<int>(handle.native()), &st), 0);
    return st.st_ino;
  }

  std::vector<std::string> events;
  std::map<std::string, std::uint64_t> inodes;
  std::size_t stop_after = SIZE_MAX;  // events, then the walk is stopped
};

// The real reader with a hook run before each name is opened: the moment a test swaps a
// folder for a link.
class HookedReader final : public FolderReader {
 public:
  explicit HookedReader(FolderReader& inner) : inner_(inner) {}
  // The hook is not run here: opening the top folder by its path leaves the tree as the test built
  // it.
  FoundEntry OpenNamed(const std::string& path) override { return inner_.OpenNamed(path); }
  FoundEntry OpenIn(const EntryHandle& folder, const FolderName& name) override {
    // Gets the bare name, not the path, so a hook that waits for "b" would fire for a "b" in any
    // folder. It runs before the inner open, which therefore meets the changed tree.
    if (before_open) before_open(name.name);
    return inner_.OpenIn(folder, name);
  }
  std::optional<FileSystemError> ReadNames(const EntryHandle& folder,
                                           std::vector<FolderName>& names) override {
    return inner_.ReadNames(folder, names);
  }
  // As the reader it wraps, unless told: the hook then runs on the thread that reads ahead.
  bool ReadsAhead() const override { return reads_ahead && inner_.ReadsAhead(); }
  std::function<void(const std::string&)> before_open;
  bool reads_ahead = true;

 private:
  // Borrowed, not owned: the wrapped reader has to outlive this one.
  FolderReader& inner_;
};

// The iterator's own descriptor is listed too, so the number is one higher than without the count.
// That is harmless as long as two results of this function are compared with each other.
std::size_t HandlesOpen() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// lstat does not follow a link, so for a link this would be the link's own inode, not its
// target's.
std::uint64_t Inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Each case with openat2 where the kernel has it, and with openat and O_NOFOLLOW alone.
class RealWalk : public ::testing::TestWithParam<bool> {
 protected:
  static FolderReader& Reader() {
    return GetParam() ? RealFolderReader() : FolderReaderWithoutOpenat2();
  }
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "top").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "outside").c_str(), 0755), 0);
    // A file that links can lead to but the walk must not report. The tests look for it by its
    // path or compare the whole event list.
    dir.MakeFile("outside/secret");
  }
  std::vector<std::string> Walk(FolderReader& reader) {
    const std::string top = dir / "top";
    // The collector belongs to the fixture and is not cleared, so a second call in one test would
    // add to the first call's events.
    WalkTree(reader, top, reader.OpenNamed(top), {}, collector);
    return collector.events;
  }
  TempDir dir;
  Collector collector;
};

TEST_P(RealWalk, LinksInAndOutArePassedOverAndNothingMovesAnywhere) {
  dir.MakeFile("top/a.txt");
  ASSERT_EQ(mkdir((dir / "top/sub").c_str(), 0755), 0);
  dir.MakeFile("top/sub/f");
  ASSERT_EQ(symlink("a.txt", (dir / "top/in").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret", (dir / "top/out_file").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (dir / "top/out_dir").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "top/sub_link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "top/pipe").c_str(), 0644), 0);  // an open would block
  // Set once the folders are filled and before the facts are read, so that an access time moved by
  // the walk shows as a difference afterwards.
  testing::SetOddAccessTime(dir / "top");
  testing::SetOddAccessTime(dir / "top/sub");
  const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());

  const std::string top = dir / "top";
  // The names come sorted, not in the order they were made: "out_dir" before "out_file", and
  // "pipe" before "sub". Links are reported by name and not entered, so "f" appears under "sub"
  // but not under "sub_link".
  EXPECT_EQ(Walk(Reader()), (std::vector<std::string>{
                                "enter " + top,
                                "file " + top + "/a.txt",
                                "link " + top + "/in",
                                "link " + top + "/out_dir",
                                "link " + top + "/out_file",
                                "file " + top + "/pipe",
                                "enter " + top + "/sub",
                                "file " + top + "/sub/f",
                                "leave " + top + "/sub",
                                "link " + top + "/sub_link",
                                "leave " + top,
                            }));
  EXPECT_EQ(collector.inodes[top + "/a.txt"], Inode(top + "/a.txt"));
  // Listing the folders moved no access time either.
  EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), {}),
            std::vector<std::string>{});
}

TEST_P(RealWalk, AFolderSwappedForALinkBeforeItsTurnIsPassedOverAsALink) {
  const std::string top = dir / "top";
  ASSERT_EQ(mkdir((top + "/b").c_str(), 0755), 0);
  dir.MakeFile("top/b/mine");
  dir.MakeFile("top/c");
  HookedReader reader(Reader());
  // By now "b" is a name from the folder's list, where it was still a real folder. The swap falls
  // between listing and opening, the gap in which trusting the list would lead to "outside".
  reader.before_open = [&](const std::string& name) {
    if (name != "b") return;
    ASSERT_EQ(rename((top + "/b").c_str(), (dir / "b.old").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (top + "/b").c_str()), 0);
  };
  // Neither "b/mine" nor "b/secret" appears: the old folder is gone from this place and the link
  // is not followed. The walk still goes on to "c".
  EXPECT_EQ(Walk(reader), (std::vector<std::string>{"enter " + top, "link " + top + "/b",
                                                    "file " + top + "/c", "leave " + top}));
}

TEST_P(RealWalk, AFolderSwappedForALinkWhileItIsWalkedIsWalkedWhereItWent) {
  const std::string top = dir / "top";
  ASSERT_EQ(mkdir((top + "/a").c_str(), 0755), 0);
  // The inodes are noted before the walk, because after the swap the same paths lead into
  // "outside".
  const std::uint64_t first = Inode(dir.MakeFile("top/a/1"));
  const std::uint64_t second = Inode(dir.MakeFile("top/a/2"));
  HookedReader reader(Reader());
  bool swapped = false;
  reader.before_open = [&](const std::string& name) {
    // Fires at the second file, when "1" comes earlier in the order and the folder "a" is already
    // open. The flag keeps the renames from running twice.
    if (name != "2" || swapped) return;
    swapped = true;
    // A "deployment": the folder moves away, a link to somewhere else takes its name. Its
    // second name is still to come.
    ASSERT_EQ(rename((top + "/a").c_str(), (dir / "a.old").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (top + "/a").c_str()), 0);
    // A decoy with the same name: a walk that opened "2" by its full path would succeed here, but
    // with another inode.
    dir.MakeFile("outside/2");
  };
  Walk(reader);
  // Without this the inode checks could pass with no swap having taken place.
  EXPECT_TRUE(swapped);
  EXPECT_EQ(collector.inodes[top + "/a/1"], first);
  // The folder handle still names the folder the walk began: its own file, not the one the link
  // now leads to.
  EXPECT_EQ(collector.inodes[top + "/a/2"], second);
  // Uses count because the index operator would add the path to the map.
  EXPECT_EQ(collector.inodes.count(top + "/a/secret"), 0u);
}

TEST_P(RealWalk, ANamedFolderMayBeALinkAndAFileIsNoFolder) {
  const std::string file = dir.MakeFile("top/f");
  EXPECT_EQ(Reader().OpenNamed(file).kind, FoundKind::File);
  const FoundEntry missing = Reader().OpenNamed(dir / "none");
  EXPECT_FALSE(missing.opened);
  // The kind is Folder even when nothing was opened, so a caller has to look at opened before it
  // relies on kind.
  EXPECT_EQ(missing.kind, FoundKind::Folder);
  ASSERT_EQ(symlink("top", (dir / "named").c_str()), 0);
  const FoundEntry named = Reader().OpenNamed(dir / "named");
  ASSERT_TRUE(named.opened);
  EXPECT_EQ(named.kind, FoundKind::Folder);
  // The inode is that of "top" itself, which shows that the link was followed. That holds for the
  // path the walk is given, not for links met below it.
  EXPECT_EQ(named.opened->m_inode, Inode(dir / "top"));
}

TEST_P(RealWalk, ANameWithoutDtypeOrSwappedForAFolderIsJudgedByWhatOpens) {
  const std::string top = dir / "top";
  ASSERT_EQ(mkdir((top + "/d").c_str(), 0755), 0);
  const FoundEntry top_entry = Reader().OpenNamed(top);
  ASSERT_TRUE(top_entry.opened);
  for (const NameHint hint :
       {NameHint::Unknown, NameHint::NotFolder, NameHint::Link, NameHint::Folder}) {
    // "d" is a folder throughout, so three of the four hints are wrong or empty. Each must still
    // end in a folder handle, and one that can be listed.
    const FoundEntry d = Reader().OpenIn(top_entry.opened.handle(), {"d", hint});
    ASSERT_TRUE(d.opened) << static_cast<int>(hint);
    EXPECT_EQ(d.kind, FoundKind::Folder);
    std::vector<FolderName> names;
    // ReadNames returns an optional error, so false means that the list was read.
    EXPECT_FALSE(Reader().ReadNames(d.opened.handle(), names));
  }
  // No name leaves the folder: a component with a separator, "..", ".", nothing.
  for (const std::string bad : {"d/..", "..", ".", ""}) {
    EXPECT_FALSE(Reader().OpenIn(top_entry.opened.handle(), {bad, NameHint::Folder}).opened) << bad;
  }
}

// Folders read ahead are taken in the walk's own order, also where the walk gives up handles
// to go deeper, and none is left open when the walk ends or is stopped.
TEST_P(RealWalk, ReadAheadTheWalkIsTheSameAndClosesEverything) {
  const std::string top = dir / "top";
  // Wide and deep: five folders, each a chain six deep, files beside each folder.
  for (int wide = 0; wide < 5; ++wide) {
    std::string folder = "top/w" + std::to_string(wide);
    // Each chain has six folders, three empty ones and six files, which makes 6*2 + 3*2 + 6 = 24
    // events. Five chains, "z" and the two events of "top" give 123.
    for (int deep = 0; deep < 6; ++deep) {
      ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
      dir.MakeFile(folder + "/f");
      if (deep % 2 == 0) {
        ASSERT_EQ(mkdir((dir / (folder + "/empty")).c_str(), 0755), 0);
      }
      folder += "/d" + std::to_string(deep);
    }
  }
  dir.MakeFile("top/z");
  // If the reader did not read ahead, both walks below would be serial and the comparison would
  // prove nothing.
  ASSERT_TRUE(Reader().ReadsAhead());
  HookedReader serial(Reader());
  serial.reads_ahead = false;
  HookedReader ahead(Reader());
  // The tree is seven folders deep counting "top", so a limit of 3 makes the walk give up handles
  // and reopen folders on its way back.
  for (const std::size_t levels : {std::size_t{0}, std::size_t{3}}) {
    WalkOptions options;
    options.open_levels = levels;
    Collector expected;
    WalkTree(serial, top, serial.OpenNamed(top), options, expected);
    ASSERT_GT(expected.events.size(), 100u);
    // SIZE_MAX lets the walk finish. Event 12 is a file and event 40 enters an "empty" folder, so
    // both are events at which Collector can stop the walk.
    for (const std::size_t stop : {SIZE_MAX, std::size_t{12}, std::size_t{40}}) {
      const std::size_t open_before = HandlesOpen();
      Collector collector;
      collector.stop_after = stop;
      const bool finished = WalkTree(ahead, top, ahead.OpenNamed(top), options, collector);
      EXPECT_EQ(finished, stop == SIZE_MAX);
      // Cuts SIZE_MAX down to the length of the full list, which keeps the end iterator below
      // within range.
      const std::size_t seen = std::min(stop, expected.events.size());
      EXPECT_EQ(collector.events,
                std::vector<std::string>(expected.events.begin(), expected.events.begin() + seen))
          << "levels " << levels << ", stopped after " << stop;
      // Counted after the walk has returned and the entry passed to it is gone, so a folder read
      // ahead but not yet visited would show here.
      EXPECT_EQ(HandlesOpen(), open_before) << "levels " << levels << ", stopped after " << stop;
    }
  }
}

// The generator yields false and true, and the function turns them into readable test names in
// place of numbers.
INSTANTIATE_TEST_SUITE_P(Openat2AndWithout, RealWalk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "openat2" : "openat";
                         });

}  // namespace
}  // namespace tempalor
