// Reading a file's contents through its status handle on Windows: a read handle of its own
// over the same file, told to leave the access time.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/metadata/capture_time.h"
#include "core/metadata/file_content.h"
#include "support/metadata_bytes.h"
#include "support/win32_files.h"

namespace tempalor {
namespace {

using testing::Bytes;

void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(h);
}

// A handle as the status read opens one: attributes only, every share mode.
EntryHandle OpenForStatus(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  return EntryHandle(reinterpret_cast<EntryHandle::Native>(h),
                     [](EntryHandle::Native n) { CloseHandle(reinterpret_cast<HANDLE>(n)); });
}

TEST(Win32FileContentTest, ReadsTheFileAndLeavesItsAccessTime) {
  testing::Win32TempDir dir;
  testing::TiffLayout layout;
  layout.exif = {testing::Ascii(0x9003, "2019:07:14 16:05:33")};
  WriteBytes(dir / L"a.jpg", testing::Jpeg(testing::JpegSegment(
                                 0xE1, Bytes("Exif\0\0", 6) + testing::BuildTiff(layout))));
  const std::uint64_t accessed = testing::TicksOfUnixSeconds(1000000000) + 1234567;
  testing::SetWin32Times(dir / L"a.jpg", accessed, testing::TicksOfUnixSeconds(1500000000));

  const EntryHandle handle = OpenForStatus(dir / L"a.jpg");
  ASSERT_TRUE(handle.IsOpen());
  const auto source = OpenContent(handle);
  ASSERT_TRUE(source);
  const auto found = ReadCaptureTime(*source);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->reading.fields, (LocalTime{2019, 7, 14, 16, 5, 33}));
  // Wine reads through the Linux file, whose access time moves whatever the handle was told;
  // there only the caller's putting it back keeps it.
  if (!testing::RunningUnderWine()) {
    EXPECT_EQ(testing::ReadWin32Times(dir / L"a.jpg").accessed, accessed);
  }

  testing::MakeWin32Folder(dir / L"folder");
  EXPECT_FALSE(OpenContent(OpenForStatus(dir / L"folder")));
}

}  // namespace
}  // namespace tempalor
