// The only way the program reaches the file system: a status read and a time write through one
// handle, so that the file checked is the file written. Every name is looked up afresh: nothing
// found for one name is used for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failure.h"
#include "file_status.h"

struct statx;

namespace tempalor {

class FileSystemRun;

// An open native handle to one entry (a descriptor on POSIX, a HANDLE on Windows), closed when
// dropped. Empty where an implementation keeps none (test fakes). A handle opened within a run
// belongs to it: the run may close it a little later, together with others, and says on which
// threads it may be used.
class EntryHandle {
 public:
  using Native = std::intptr_t;
  using Closer = void (*)(Native);

  EntryHandle() = default;
  EntryHandle(Native native, Closer close, FileSystemRun* run = nullptr)
      : native_(native), close_(close), run_(run) {}
  ~EntryHandle() { Reset(); }
  EntryHandle(EntryHandle&& other) noexcept
      : native_(other.native_), close_(std::exchange(other.close_, nullptr)), run_(other.run_) {}
  EntryHandle& operator=(EntryHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      native_ = other.native_;
      close_ = std::exchange(other.close_, nullptr);
      run_ = other.run_;
    }
    return *this;
  }
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;

  bool IsOpen() const { return close_ != nullptr; }
  Native native() const { return native_; }
  const FileSystemRun* run() const { return run_; }
  // False on a thread whose descriptor table does not hold the handle: there its number may
  // name another file, or none.
  bool UsableHere() const;
  void Reset();

 private:
  Native native_ = 0;
  Closer close_ = nullptr;
  FileSystemRun* run_ = nullptr;
};

// What one run keeps: the handles dropped and not yet closed, and, on a worker thread, the
// descriptor table of its own and the signals it leaves to the thread that started the run.
// The batch that does the run owns it and hands it to every file-system call; it is used on the
// thread that made it. Not movable: its handles point to it.
class FileSystemRun {
 public:
  enum class Thread {
    // The thread that started the run: it shares the process's descriptors and takes its
    // signals.
    Caller,
    // A thread whose handles another thread uses (the window's read-ahead): it shares the
    // process's descriptors, leaves the signals to the caller and closes each handle at once, so
    // that a handle may be dropped on any thread.
    Helper,
    // A thread that opens, uses and closes its handles itself: it gets a descriptor table of its
    // own where the system gives one (threads that open and close many files otherwise wait on
    // one table's lock), and leaves the signals to the caller.
    Worker,
  };
  // Handles dropped wait until this many gather and are closed together.
  static constexpr std::size_t kMostTogether = 64;
  // The number that waits is sized from the descriptors free when the run starts.
  static constexpr std::size_t kSizedByLimit = SIZE_MAX;

  explicit FileSystemRun(Thread thread = Thread::Caller,
                         std::size_t close_together = kSizedByLimit);
  ~FileSystemRun();
  FileSystemRun(const FileSystemRun&) = delete;
  FileSystemRun& operator=(const FileSystemRun&) = delete;

  // For a call outside any batch: each handle is closed when dropped, on any thread.
  static FileSystemRun& Unbatched();

  // Whether the calling thread's descriptor table holds what this run opens.
  bool HeldHere() const { return !own_table_ || std::this_thread::get_id() == thread_; }
  bool OwnTable() const { return own_table_; }
  Thread thread() const { return kind_; }

  // Closes the handles dropped and not yet closed; true when there were any. A name refused for
  // want of descriptors is then tried once more.
  bool Release();

  // POSIX: the calling thread's /proc/thread-self/fd, opened at its first use and kept while
  // the run lives, so that reopening a handle's file does not walk /proc each time; -1 where the
  // run is not one thread's alone, or the folder cannot be opened.
  int ProcFdFolder() const;

 private:
  friend class EntryHandle;
  // How many dropped handles wait to be closed together, on every system alike.
  void HoldBack(std::size_t close_together);
  void Drop(EntryHandle::Native native, EntryHandle::Closer close);

  Thread kind_;
  std::thread::id thread_;
  bool own_table_ = false;
  std::size_t close_together_ = 1;
  std::vector<std::pair<EntryHandle::Native, EntryHandle::Closer>> dropped_;
  mutable int proc_fd_folder_ = -2;  // -2: not asked for yet
};

// How many more handles the process may open now, as far as the system says; a large number
// where it sets no small limit. Runs size what they hold open from it.
std::size_t HandlesFree();

// Whether a worker thread gets a descriptor table of its own here (asked once per process).
bool WorkersHaveOwnTables();

// The CPUs this process may run on, at least 1.
unsigned CpusAvailable();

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
  // The handle, for its new holder; the result keeps none.
  EntryHandle TakeHandle() { return std::move(handle_); }

 private:
  std::optional<FileStatus> status_;
  FileSystemError error_;
  EntryHandle handle_;
};

// Which of a file's times a write sets; those not given stay exactly as they are.
struct TimesToSet {
  std::optional<NewTime> modified;
  std::optional<NewTime> accessed;
  std::optional<NewTime> created;  // only where the system lets a creation time be set
};

// Whether this system lets a program set a file's creation time (Linux keeps one, but no call
// sets it).
#ifdef _WIN32
inline constexpr bool kCreationTimeSettable = true;
#else
inline constexpr bool kCreationTimeSettable = false;
#endif

inline std::optional<NewTime>& TimeIn(TimesToSet& times, TimeKind kind) {
  return kind == TimeKind::Modified   ? times.modified
         : kind == TimeKind::Accessed ? times.accessed
                                      : times.created;
}
inline const std::optional<NewTime>& TimeIn(const TimesToSet& times, TimeKind kind) {
  return TimeIn(const_cast<TimesToSet&>(times), kind);
}

// The absolute name of a handle's file, or none where the system cannot tell it; too_long
// where the name is longer than the system hands out (a folder deeper than PATH_MAX).
struct HandlePath : std::optional<std::string> {
  using std::optional<std::string>::optional;
  HandlePath() = default;
  HandlePath(std::optional<std::string> name) : std::optional<std::string>(std::move(name)) {}
  static HandlePath TooLong() {
    HandlePath none;
    none.too_long = true;
    return none;
  }
  bool too_long = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The status of the file a path names, following symbolic links, with a handle to that very
  // file, opened within the run. Paths are bytes, used exactly as given; one holding a NUL is a
  // bad path. A name refused for want of descriptors is tried once more after the run has
  // closed what it holds.
  virtual StatusResult GetStatus(const std::string& path, FileSystemRun& run) = 0;
  // Outside any batch.
  StatusResult GetStatus(const std::string& path) {
    return GetStatus(path, FileSystemRun::Unbatched());
  }

  // Sets the times given, leaving the others as they are, without opening the file for reading
  // or writing. Through the handle when it is open, else by the path.
  virtual std::optional<FileSystemError> SetTimes(const std::string& path,
                                                  const EntryHandle& handle,
                                                  const TimesToSet& times, FileSystemRun& run) = 0;
  // The modification time alone.
  std::optional<FileSystemError> SetModificationTime(
      const std::string& path, const EntryHandle& handle, Timestamp mtime,
      std::int32_t nanoseconds = 0, FileSystemRun& run = FileSystemRun::Unbatched()) {
    TimesToSet times;
    times.modified = NewTime{mtime, nanoseconds};
    return SetTimes(path, handle, times, run);
  }

  // The status of the file a handle refers to, read through it (by the name where the handle
  // is not open): what a write left there. The result holds no handle.
  virtual StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                                      FileSystemRun& run);

  // The absolute name of the file the handle refers to (by the entry's name, made absolute
  // lexically, where the handle is not open); none where the system cannot tell it.
  virtual HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry);
};

// open(O_PATH), statx and utimensat on the descriptor, each name opened by its whole path.
class PosixFileSystem final : public FileSystem {
 public:
  using FileSystem::GetStatus;
  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override;
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override;
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override;
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override;
};

// The system's own: PosixFileSystem, or Win32FileSystem on Windows.
FileSystem& RealFileSystem();

// What the program keeps of a statx result: a missing creation or access time becomes the
// modification time; no write bit for anyone is read-only.
FileStatus StatusFromStatx(const struct statx& sx);

// The entry's name made absolute against the working folder, without asking the file system.
std::string LexicallyAbsolute(const std::string& entry);

// How far apart two times are, in nanoseconds, saturated: a kept time is "the same" within a
// few seconds.
std::int64_t NanosecondsApart(const NewTime& a, const NewTime& b);

}  // namespace tempalor
