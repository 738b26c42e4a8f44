// Another file system (the real one unless told) with what a test needs to make happen: a change
// right after a status read, a write that fails, a slow read. Safe to call from several threads
// once it is set up, as the real one is.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace tempalor::testing {

class WrappedFileSystem final : public FileSystem {
 public:
  explicit WrappedFileSystem(FileSystem& inner = RealFileSystem()) : inner_(inner) {}

  // Runs right after the status of `path` was read, before the caller sees it: the narrowest
  // window there is between reading a file and writing it.
  void AfterRead(const std::string& path, std::function<void()> hook) {
    after_read_[path] = std::move(hook);
  }
  // The write of `path` fails with this errno and does not reach the inner file system.
  void FailWrite(const std::string& path, int error) { failing_writes_[path] = error; }
  // Every status read takes at least this long.
  void DelayReads(std::chrono::microseconds delay) { delay_ = delay; }
  // Reads of `path` in a run of a worker or helper thread fail with this errno, as where a
  // worker runs out of descriptors; in the caller's run they succeed.
  void FailWorkerRead(const std::string& path, int error) { failing_worker_reads_[path] = error; }

  using FileSystem::GetStatus;
  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override;
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override;
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override;
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override;

  // In the order they came; read them once the calls are over.
  std::vector<std::string> reads;
  std::vector<std::string> writes;  // those that reached the inner file system

 private:
  FileSystem& inner_;
  std::map<std::string, std::function<void()>> after_read_;
  std::map<std::string, int> failing_writes_;
  std::map<std::string, int> failing_worker_reads_;
  std::chrono::microseconds delay_{0};
  std::mutex mutex_;  // for reads and writes
};

}  // namespace tempalor::testing
