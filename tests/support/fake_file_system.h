// An in-memory file system for cases the real disk cannot show (running as root, say).
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace tempalor::testing {

class FakeFileSystem final : public FileSystem {
 public:
  void Add(const std::string& path, const FileStatus& status) { files_[path] = status; }
  void FailWrites(const std::string& path, int error) { errors_[path] = error; }

  StatusResult GetStatus(const std::string& path) override {
    reads.push_back(path);
    auto it = files_.find(path);
    if (it == files_.end()) return ErrorFromErrno(ENOENT);
    return it->second;
  }

  std::optional<FileSystemError> SetModificationTime(const std::string& path, const EntryHandle&,
                                                     Timestamp mtime,
                                                     std::int32_t nanoseconds = 0) override {
    writes.push_back(path);
    if (auto e = errors_.find(path); e != errors_.end()) return ErrorFromErrno(e->second);
    auto it = files_.find(path);
    if (it == files_.end()) return ErrorFromErrno(ENOENT);
    it->second.m_mtime = mtime;
    it->second.m_mtime_ns = nanoseconds;
    return std::nullopt;
  }

  const FileStatus& StatusOf(const std::string& path) const { return files_.at(path); }

  std::vector<std::string> reads;
  std::vector<std::string> writes;

 private:
  std::map<std::string, FileStatus> files_;
  std::map<std::string, int> errors_;
};

}  // namespace tempalor::testing
