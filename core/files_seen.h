// Which files a run has had already, by what the system names a file with (device and inode;
// volume and file index on Windows), so that one file reached by two names, or named twice, is
// changed at its first turn only and a shift never moves it twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "file_status.h"
#include "identity_counts.h"

namespace tempalor {

class FilesSeen {
 public:
  // True at a file's first turn, and for a status that names no file (both numbers 0: nothing
  // is known, so nothing is passed over). The set grows by one pair of numbers per file the run
  // reaches: it is bounded by the run's own work, not by anything a name says.
  // Safe from several threads: the batches of one run share it.
  bool FirstTurn(const FileStatus& status);
  std::size_t size() const;
  // Set before the run when only one thread asks: then no part is locked.
  void OnOneThread() { one_thread_ = true; }

 private:
  // The files in parts, each with its own lock, so that the workers of a parallel run seldom
  // wait for one another at every file; each part in one block, with no allocation per file.
  struct Part {
    mutable std::mutex mutex;
    IdentityCounts seen;
  };
  static constexpr std::size_t kParts = 64;
  Part parts_[kParts];
  bool one_thread_ = false;
};

}  // namespace tempalor
