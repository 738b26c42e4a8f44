// Which files a run has had already, by what the system names a file with (device and inode;
// volume and file index on Windows), so that one file reached by two names, or named twice, is
// changed at its first turn only and a shift never moves it twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "file_status.h"
#include "identity_counts.h"

namespace tempalor {

// What a batch asks before it changes a file: whether this is the file's first turn in the run.
class FileTurns {
 public:
  virtual ~FileTurns() = default;
  // True at a file's first turn, and for a status that names no file (both numbers 0: nothing
  // is known, so nothing is passed over).
  virtual bool FirstTurn(const FileStatus& status) = 0;
};

class FilesSeen final : public FileTurns {
 public:
  // The set grows by one pair of numbers per file the run reaches: it is bounded by the run's
  // own work, not by anything a name says. Safe from several threads: the batches of one run
  // share it.
  bool FirstTurn(const FileStatus& status) override;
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

// For a run whose entries are done out of list order: each file with the lowest list index that
// has claimed it so far. Whichever entry holds it when every entry before it is done had the
// file's first turn. Safe from several threads.
class FileClaims {
 public:
  using Identity = IdentityCounts::Identity;
  static constexpr std::uint64_t kNone = UINT64_MAX;

  // Claims the file for `index` when no lower index holds it; returns the index that held it
  // before (kNone: none). A return below `index` means the claim stays where it was.
  std::uint64_t Claim(const Identity& id, std::uint64_t index);
  // The index that holds the file now, kNone for a file no entry claimed.
  std::uint64_t Holder(const Identity& id) const;

 private:
  struct Slot {
    Identity id;
    std::uint64_t index = kNone;  // kNone: the slot is free
  };
  // Open addressing in one block: a power of two of slots, at most half in use.
  struct alignas(64) Part {  // a line of its own: threads at other parts never meet here
    mutable std::mutex mutex;
    std::vector<Slot> table;
    std::size_t used = 0;
  };
  static constexpr std::size_t kParts = 64;
  static Part& PartOf(const Identity& id, Part (&parts)[kParts]);
  static std::size_t Home(const Identity& id, std::size_t size);
  static void Grow(Part& part);
  mutable Part parts_[kParts];
};

}  // namespace tempalor
