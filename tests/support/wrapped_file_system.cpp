/*
 * Passes calls on to an inner file system, adding the delays, failures and hooks a test has set
 * up; the set-up maps are read without the lock, so they must not change while calls are running.
 */
#include "wrapped_file_system.h"

#include <thread>

namespace tempalor::testing {

StatusResult WrappedFileSystem::GetStatus(const std::string& path, FileSystemRun& run) {
  {
    // The lock covers only the list, so delayed reads on several threads still overlap. Reads that
    // go on to fail are recorded too.
    const std::lock_guard lock(mutex_);
    reads.push_back(path);
  }
  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
  if (const auto failing = failing_worker_reads_.find(path);
      run.thread() != FileSystemRun::Thread::Caller && failing != failing_worker_reads_.end()) {
    return ErrorFromErrno(failing->second);
  }
  StatusResult status = inner_.GetStatus(path, run);
  // The status was taken before the hook runs, so the caller gets the state from before the
  // change.
  if (const auto hook = after_read_.find(path); hook != after_read_.end()) hook->second();
  return status;
}

std::optional<FileSystemError> WrappedFileSystem::SetTimes(const std::string& path,
                                                           const EntryHandle& handle,
                                                           const TimesToSet& times,
                                                           FileSystemRun& run) {
  // Checked before recording, which keeps failed writes out of the list.
  if (const auto failing = failing_writes_.find(path); failing != failing_writes_.end()) {
    return ErrorFromErrno(failing->second);
  }
  {
    const std::lock_guard lock(mutex_);
    writes.push_back(path);
  }
  return inner_.SetTimes(path, handle, times, run);
}

StatusResult WrappedFileSystem::StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                                               FileSystemRun& run) {
  return inner_.StatusOfHandle(handle, entry, run);
}

HandlePath WrappedFileSystem::PathOfHandle(const EntryHandle& handle, const std::string& entry) {
  return inner_.PathOfHandle(handle, entry);
}

}  // namespace tempalor::testing
