// A temporary directory for real-disk tests, removed with everything in it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "core/timestamp.h"
#include "support/fixture_times.h"

namespace tempalor::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Creates a file with the given contents and sets its access and modification times.
  std::string MakeFile(const std::string& name, const std::string& contents = "data",
                       std::int64_t mtime = kCreatedFile, std::int64_t atime = kAccessedFile) const;

 private:
  std::string path_;
};

// A file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Makes the file hold exactly these bytes.
void WriteAll(const std::string& path, const std::string& bytes);

// Sets both times of a path, to the second, without following a final link.
void SetTimes(const std::string& path, std::int64_t atime, std::int64_t mtime);

// Everything about a file a batch must leave as it was, modification time aside.
struct FileFacts {
  std::string contents;
  struct timespec atime {};
  struct timespec mtime {};
  mode_t mode = 0;
  off_t size = 0;
  bool operator==(const FileFacts& o) const;
};
FileFacts ReadFacts(const std::string& path);
std::int64_t MTimeOf(const std::string& path);

// Pins the process's zone to Central European rules without needing tzdata.
void PinZoneToCet();

}  // namespace tempalor::testing
