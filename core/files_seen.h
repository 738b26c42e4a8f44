// Which files a run has had already, by what the system names a file with (device and inode;
// volume and file index on Windows), so that one file reached by two names, or named twice, is
// changed at its first turn only and a shift never moves it twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "file_status.h"

namespace tempalor {

class FilesSeen {
 public:
  // True at a file's first turn, and for a status that names no file (both numbers 0: nothing
  // is known, so nothing is passed over). The set grows by one pair of numbers per file the run
  // reaches: it is bounded by the run's own work, not by anything a name says.
  // Safe from several threads: the batches of one run share it.
  bool FirstTurn(const FileStatus& status);
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  struct Id {
    std::uint64_t device;
    std::uint64_t inode;
    friend bool operator==(const Id&, const Id&) = default;
  };
  struct Hash {
    std::size_t operator()(const Id& id) const {
      return static_cast<std::size_t>(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
  };
  mutable std::mutex mutex_;
  std::unordered_set<Id, Hash> seen_;
};

}  // namespace tempalor
