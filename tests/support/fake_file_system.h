// An in-memory file system for cases the real disk cannot show (running as root, say). Safe to
// call from several threads at once, as the real one is.
#pragma once

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace tempalor::testing {

class FakeFileSystem final : public FileSystem {
 public:
  void Add(const std::string& path, const FileStatus& status) {
    const std::lock_guard lock(mutex_);
    files_[path] = status;
  }
  void FailWrites(const std::string& path, int error) {
    const std::lock_guard lock(mutex_);
    errors_[path] = error;
  }
  // Keeps only times within these seconds, each written time clamped into them, silently, as
  // a file system whose field is too narrow does.
  void KeepOnly(std::int64_t first, std::int64_t last) {
    const std::lock_guard lock(mutex_);
    keep_ = std::pair{first, last};
  }

  // A creation time written is silently not kept, as under Wine.
  void DropCreationTimes() {
    const std::lock_guard lock(mutex_);
    drop_created_ = true;
  }

  using FileSystem::GetStatus;
  StatusResult GetStatus(const std::string& path, FileSystemRun&) override {
    const std::lock_guard lock(mutex_);
    reads.push_back(path);
    auto it = files_.find(path);
    if (it == files_.end()) return ErrorFromErrno(ENOENT);
    return it->second;
  }

  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle&,
                                          const TimesToSet& times, FileSystemRun&) override {
    const std::lock_guard lock(mutex_);
    writes.push_back(path);
    written_times.push_back(times);
    if (auto e = errors_.find(path); e != errors_.end()) return ErrorFromErrno(e->second);
    auto it = files_.find(path);
    if (it == files_.end()) return ErrorFromErrno(ENOENT);
    if (times.modified) {
      it->second.m_mtime = Kept(times.modified->mtime);
      it->second.m_mtime_ns = times.modified->nanoseconds;
    }
    if (times.accessed) {
      it->second.m_atime = Kept(times.accessed->mtime);
      it->second.m_atime_ns = times.accessed->nanoseconds;
    }
    if (times.created && !drop_created_) {
      it->second.m_btime = Kept(times.created->mtime);
      it->second.m_btime_ns = times.created->nanoseconds;
    }
    return std::nullopt;
  }

  FileStatus StatusOf(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return files_.at(path);
  }

  // Read them once the calls are over.
  std::vector<std::string> reads;
  std::vector<std::string> writes;
  std::vector<TimesToSet> written_times;  // beside writes

 private:
  Timestamp Kept(Timestamp t) const {
    if (!keep_) return t;
    return Timestamp::FromSeconds(std::clamp(t.Seconds(), keep_->first, keep_->second));
  }

  mutable std::mutex mutex_;
  bool drop_created_ = false;
  std::map<std::string, FileStatus> files_;
  std::map<std::string, int> errors_;
  std::optional<std::pair<std::int64_t, std::int64_t>> keep_;
};

}  // namespace tempalor::testing
