// The file system on Windows: one handle per entry that may read and write attributes only, so
// that no other program's sharing mode stands in the way and no contents are ever opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure.h"
#include "file_system.h"

namespace tempalor {

// CreateFileW for attributes, GetFileInformationByHandle, SetFileTime on the same handle.
class Win32FileSystem final : public FileSystem {
 public:
  StatusResult GetStatus(const std::string& path) override;
  std::optional<FileSystemError> SetModificationTime(const std::string& path,
                                                     const EntryHandle& handle, Timestamp mtime,
                                                     std::int32_t nanoseconds = 0) override;
};

// Which class a Win32 error code is reported with.
FailureClass FailureClassFromWin32Error(std::uint32_t error);
FileSystemError ErrorFromWin32Error(std::uint32_t error);

// A name in WTF-8 as the system is handed it: UTF-16, absolute, and in the \\?\ form that no
// length limit applies to. Empty when the name cannot be made absolute.
std::wstring SystemPath(std::string_view path);

}  // namespace tempalor
