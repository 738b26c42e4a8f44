// The file system on Windows: one handle per entry that may read and write attributes only, so
// that no other program's sharing mode stands in the way and no contents are ever opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure.h"
#include "file_system.h"

struct _BY_HANDLE_FILE_INFORMATION;

namespace tempalor {

// CreateFileW for attributes, GetFileInformationByHandle, SetFileTime on the same handle; each
// name by its whole path.
class Win32FileSystem final : public FileSystem {
 public:
  using FileSystem::GetStatus;
  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override;
  // Null for each time not given: it stays exactly as it is.
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override;
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override;
  // GetFinalPathNameByHandleW, without the \\?\ prefix.
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override;
};

// Which class a Win32 error code is reported with.
FailureClass FailureClassFromWin32Error(std::uint32_t error);
FileSystemError ErrorFromWin32Error(std::uint32_t error);

// A name in WTF-8 as the system is handed it: UTF-16, absolute, and in the \\?\ form that no
// length limit applies to. Empty when the name cannot be made absolute.
std::wstring SystemPath(std::string_view path);

// What the program keeps of GetFileInformationByHandle: as for the POSIX statx.
FileStatus StatusFromInformation(const struct _BY_HANDLE_FILE_INFORMATION& info);

}  // namespace tempalor
