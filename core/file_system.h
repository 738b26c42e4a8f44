// The only way the program reaches the file system: a status read and a modification-time write,
// through one handle, so that the file checked is the file written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "failure.h"
#include "file_status.h"

struct statx;

namespace tempalor {

// An open native handle to one entry (a descriptor on POSIX, a HANDLE on Windows), closed when
// dropped. Empty where an implementation keeps none (test fakes).
class EntryHandle {
 public:
  using Native = std::intptr_t;
  using Closer = void (*)(Native);

  EntryHandle() = default;
  EntryHandle(Native native, Closer close) : native_(native), close_(close) {}
  ~EntryHandle() { Reset(); }
  EntryHandle(EntryHandle&& other) noexcept
      : native_(other.native_), close_(std::exchange(other.close_, nullptr)) {}
  EntryHandle& operator=(EntryHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      native_ = other.native_;
      close_ = std::exchange(other.close_, nullptr);
    }
    return *this;
  }
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;

  bool IsOpen() const { return close_ != nullptr; }
  Native native() const { return native_; }
  void Reset() {
    if (close_ != nullptr) std::exchange(close_, nullptr)(native_);
  }

 private:
  Native native_ = 0;
  Closer close_ = nullptr;
};

// A status read: the status and the handle it was read through, or why there is none. Reads
// like an optional FileStatus.
class StatusResult {
 public:
  StatusResult(FileStatus status, EntryHandle handle = {})
      : status_(status), handle_(std::move(handle)) {}
  StatusResult(FileSystemError error) : error_(error) {}

  explicit operator bool() const { return status_.has_value(); }
  bool has_value() const { return status_.has_value(); }
  const FileStatus& operator*() const { return *status_; }
  const FileStatus* operator->() const { return &*status_; }
  const FileStatus& value() const { return status_.value(); }
  // Meaningful only when there is no status.
  const FileSystemError& error() const { return error_; }
  const EntryHandle& handle() const { return handle_; }

 private:
  std::optional<FileStatus> status_;
  FileSystemError error_;
  EntryHandle handle_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The status of the file a path names, following symbolic links, with a handle to that very
  // file. Paths are bytes, used exactly as given; one holding a NUL is a bad path.
  virtual StatusResult GetStatus(const std::string& path) = 0;

  // Sets the modification time alone, leaving the access time as it is, without opening the
  // file for reading or writing. Through the handle when it is open, else by the path.
  virtual std::optional<FileSystemError> SetModificationTime(const std::string& path,
                                                             const EntryHandle& handle,
                                                             Timestamp mtime,
                                                             std::int32_t nanoseconds = 0) = 0;

  // Called first on a worker thread of a run, one that opens, uses and closes its handles
  // itself: a back end may give it resources of its own, and keeps the process's signals for
  // the thread that started the run (whose waits they must interrupt).
  virtual void EnterWorkerThread() {}

  // A run begins or ends on the calling thread (runs nest). Within one, a back end may keep
  // the folders it found names in open, and close handles a few at a time; each run looks
  // every name up afresh, so a folder renamed between two runs is not followed.
  virtual void BeginRun() {}
  virtual void EndRun() {}
};

// For the length of a run on one thread.
class FileSystemRun {
 public:
  explicit FileSystemRun(FileSystem& fs) : fs_(fs) { fs_.BeginRun(); }
  ~FileSystemRun() { fs_.EndRun(); }
  FileSystemRun(const FileSystemRun&) = delete;
  FileSystemRun& operator=(const FileSystemRun&) = delete;

 private:
  FileSystem& fs_;
};

// open(O_PATH), statx and utimensat on the descriptor. Within a run, a name is opened relative
// to its folder, held open while names in it follow one another, and the handles are closed a
// run of descriptors at a time.
class PosixFileSystem final : public FileSystem {
 public:
  StatusResult GetStatus(const std::string& path) override;
  std::optional<FileSystemError> SetModificationTime(const std::string& path,
                                                     const EntryHandle& handle, Timestamp mtime,
                                                     std::int32_t nanoseconds = 0) override;
  // The thread blocks every signal, and gets a descriptor table of its own: threads that open
  // and close many files otherwise wait on one table's lock.
  void EnterWorkerThread() override;
  void BeginRun() override;
  void EndRun() override;
};

// The system's own: PosixFileSystem, or Win32FileSystem on Windows.
FileSystem& RealFileSystem();

// What the program keeps of a statx result: a missing creation or access time becomes the
// modification time; no write bit for anyone is read-only.
FileStatus StatusFromStatx(const struct statx& sx);

}  // namespace tempalor
