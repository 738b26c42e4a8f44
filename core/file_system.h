// The only way the program reaches the file system: a status read and a modification-time write.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "file_status.h"
#include "res/strings.h"

namespace tempalor {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The status of the file a path names, following symbolic links; none when it cannot be read,
  // with errno saying why where the implementation knows. Paths are bytes, used exactly as given.
  virtual std::optional<FileStatus> GetStatus(const std::string& path) = 0;

  // Sets the modification time alone, to whole seconds, without opening the file.
  // Returns 0, or the errno of the failure.
  virtual int SetModificationTime(const std::string& path, Timestamp mtime) = 0;
};

// statx and utimensat.
class PosixFileSystem final : public FileSystem {
 public:
  std::optional<FileStatus> GetStatus(const std::string& path) override;
  int SetModificationTime(const std::string& path, Timestamp mtime) override;
};

PosixFileSystem& RealFileSystem();

// What the program keeps of a statx result: a missing creation or access time becomes the
// modification time; no write bit for anyone is read-only.
FileStatus StatusFromStatx(const struct statx& sx);

// Which of the framework's messages an errno is reported with.
FailureClass FailureClassFromErrno(int error);

}  // namespace tempalor
