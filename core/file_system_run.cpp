// What every back end shares: how a run holds its handles, and the answers a file system that
// keeps no handles gives.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "file_system.h"
#include "wtf8.h"

namespace tempalor {

bool EntryHandle::UsableHere() const {
  return run_ == nullptr || run_->HeldHere();
}

void EntryHandle::Reset() {
  if (close_ == nullptr) return;
  const Closer close = std::exchange(close_, nullptr);
  if (run_ != nullptr) {
    run_->Drop(native_, close);
  } else {
    close(native_);
  }
}

FileSystemRun& FileSystemRun::Unbatched() {
  // Closes each handle when it is dropped, so it keeps nothing that threads could share.
  static FileSystemRun run(Thread::Caller, 1);
  return run;
}

void FileSystemRun::HoldBack(std::size_t close_together) {
  // A helper's handles are dropped on whichever thread is done with them.
  if (kind_ == Thread::Helper) close_together = 1;
  // A quarter of what is free: what waits to be closed never starves the run.
  if (close_together == kSizedByLimit) close_together = HandlesFree() / 4;
  close_together_ = std::clamp<std::size_t>(close_together, 1, kMostTogether);
  if (close_together_ > 1) dropped_.reserve(close_together_);
}

void FileSystemRun::Drop(EntryHandle::Native native, EntryHandle::Closer close) {
  // Elsewhere the number may be another file's: closing it there would close that one.
  assert(HeldHere());
  if (!HeldHere()) return;
  if (close_together_ <= 1) {
    close(native);
    return;
  }
  // A run that holds handles back is one thread's.
  assert(std::this_thread::get_id() == thread_);
  dropped_.emplace_back(native, close);
  if (dropped_.size() >= close_together_) Release();
}

StatusResult FileSystem::StatusOfHandle(const EntryHandle&, const std::string& entry,
                                        FileSystemRun& run) {
  StatusResult read = GetStatus(entry, run);
  if (!read) return read.error();
  return StatusResult(*read);
}

HandlePath FileSystem::PathOfHandle(const EntryHandle&, const std::string& entry) {
  return LexicallyAbsolute(entry);
}

std::string LexicallyAbsolute(const std::string& entry) {
  std::error_code ec;
#ifdef _WIN32
  const std::u16string units = Wtf8ToUtf16(entry);
  const std::filesystem::path name(std::wstring(units.begin(), units.end()));
  const std::wstring wide = std::filesystem::absolute(name, ec).lexically_normal().native();
  if (ec) return entry;
  return Utf16ToWtf8(std::u16string(wide.begin(), wide.end()));
#else
  const std::filesystem::path absolute = std::filesystem::absolute(entry, ec);
  if (ec) return entry;
  return absolute.lexically_normal().native();
#endif
}

std::int64_t NanosecondsApart(const NewTime& a, const NewTime& b) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  // Beyond a few centuries the figure saturates; only "more than a few seconds" matters.
  constexpr std::int64_t kMostSeconds = std::numeric_limits<std::int64_t>::max() / kBillion - 1;
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(a.mtime.Seconds(), b.mtime.Seconds(), &seconds) ||
      seconds > kMostSeconds || seconds < -kMostSeconds) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return std::llabs(seconds * kBillion + (a.nanoseconds - b.nanoseconds));
}

}  // namespace tempalor
