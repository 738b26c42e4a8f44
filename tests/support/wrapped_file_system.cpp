#include "wrapped_file_system.h"

#include <thread>

namespace tempalor::testing {
namespace {

thread_local bool t_worker = false;

}  // namespace

void WrappedFileSystem::EnterWorkerThread() {
  t_worker = true;
  inner_.EnterWorkerThread();
}

StatusResult WrappedFileSystem::GetStatus(const std::string& path) {
  {
    const std::lock_guard lock(mutex_);
    reads.push_back(path);
  }
  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
  if (const auto failing = failing_worker_reads_.find(path);
      t_worker && failing != failing_worker_reads_.end()) {
    return ErrorFromErrno(failing->second);
  }
  StatusResult status = inner_.GetStatus(path);
  if (const auto hook = after_read_.find(path); hook != after_read_.end()) hook->second();
  return status;
}

std::optional<FileSystemError> WrappedFileSystem::SetModificationTime(const std::string& path,
                                                                      const EntryHandle& handle,
                                                                      Timestamp mtime,
                                                                      std::int32_t nanoseconds) {
  if (const auto failing = failing_writes_.find(path); failing != failing_writes_.end()) {
    return ErrorFromErrno(failing->second);
  }
  {
    const std::lock_guard lock(mutex_);
    writes.push_back(path);
  }
  return inner_.SetModificationTime(path, handle, mtime, nanoseconds);
}

}  // namespace tempalor::testing
