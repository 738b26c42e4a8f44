/*
 * Walks real folders with WalkTree and compares the whole sequence of visitor calls with the
 * expected one. Each test builds a small tree, opens its top by name through RealFolderReader and
 * hands that entry to the walk, which calls a Collector as it goes. The collector turns the calls
 * into lines of text in order, so a wrong order, a missing entry and an extra one all fail the
 * same comparison.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tree_walk.h"
#include "support/win32_files.h"

namespace tempalor {
namespace {

using testing::MakeWin32File;
using testing::MakeWin32Folder;
using testing::Win32TempDir;
using testing::Wtf8;

// Answers true wherever the walk asks, so the visitor does not cut it short, and keeps one line
// for each call.
class Collector final : public WalkVisitor {
 public:
  bool Entered(const std::string& path, const FileStatus&) override {
    events.push_back("enter " + path);
    return true;
  }
  // opened is taken by value and holds the file's open handle, which is let go once the call ends.
  bool Found(const std::string& path, StatusResult opened) override {
    events.push_back("file " + path);
    // The handle reaches the file, and may set its times.
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(
        GetFileInformationByHandle(reinterpret_cast<HANDLE>(opened.handle().native()), &info));
    // The file index comes in two 32-bit halves. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
              opened->m_inode);
    return true;
  }
  bool Left(const std::string& path, StatusResult) override {
    events.push_back("leave " + path);
    return true;
  }
  void PassedLink(const std::string& path) override { events.push_back("link " + path); }
  void PassedOtherDevice(const std::string& path) override {
    events.push_back("other device " + path);
  }
  void Unreadable(const std::string& path, const FileSystemError& e) override {
    events.push_back("unreadable " + path + " " + std::to_string(e.system_code));
  }
  std::vector<std::string> events;
};

TEST(Win32Walk, NamesBeyondAsciiAreFoundInTheListsOrderRelativeToTheirFolder) {
  Win32TempDir dir;
  const std::wstring top = dir / L"top";
  MakeWin32Folder(top);
  // Made in another order than the walk must give. A sort by bytes alone would put Zeta (5A)
  // before a (61), so the expected order needs case to be ignored.
  MakeWin32File(top + L"\\\u00fcber.txt");
  MakeWin32File(top + L"\\Zeta");
  MakeWin32Folder(top + L"\\\u65e5\u672c");
  MakeWin32File(top + L"\\\u65e5\u672c\\\u00c4rger \U0001F600.jpg");
  MakeWin32Folder(top + L"\\a");
  MakeWin32File(top + L"\\a\\x");

  const std::string t = Wtf8(top);
  FolderReader& reader = RealFolderReader();
  FoundEntry named = reader.OpenNamed(t);
  ASSERT_TRUE(named.opened);
  ASSERT_EQ(named.kind, FoundKind::Folder);
  Collector collector;
  // The opened top folder moves into the walk, so named is not used again.
  EXPECT_TRUE(WalkTree(reader, t, std::move(named), {}, collector));
  // ASCII letters regardless of case, then the bytes: "über" and the CJK folder after "Zeta".
  EXPECT_EQ(collector.events, (std::vector<std::string>{
                                  "enter " + t,
                                  "enter " + t + "\\a",
                                  "file " + t + "\\a\\x",
                                  "leave " + t + "\\a",
                                  "file " + t + "\\Zeta",
                                  "file " + t + "\\\u00fcber.txt",
                                  "enter " + t + "\\\u65e5\u672c",
                                  "file " + t + "\\\u65e5\u672c\\\u00c4rger \U0001F600.jpg",
                                  "leave " + t + "\\\u65e5\u672c",
                                  "leave " + t,
                              }));
  EXPECT_EQ(reader.OpenNamed(Wtf8(top + L"\\Zeta")).kind, FoundKind::File);
}

TEST(Win32Walk, ALinkFoundInTheTreeIsPassedOver) {
  Win32TempDir dir;
  const std::wstring top = dir / L"top";
  MakeWin32Folder(top);
  MakeWin32Folder(dir / L"outside");
  MakeWin32File(dir / L"outside\\secret");
  // Wine 8 answers success and makes nothing: only real Windows shows this case.
  if (!CreateSymbolicLinkW((top + L"\\out").c_str(), (dir / L"outside").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* without elevation */) ||
      GetFileAttributesW((top + L"\\out").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const std::string t = Wtf8(top);
  Collector collector;
  WalkTree(RealFolderReader(), t, RealFolderReader().OpenNamed(t), {}, collector);
  // The link is reported under its own path and not entered, so outside\secret must not appear.
  EXPECT_EQ(collector.events,
            (std::vector<std::string>{"enter " + t, "link " + t + "\\out", "leave " + t}));
}

}  // namespace
}  // namespace tempalor
