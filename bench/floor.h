// What no implementation can avoid: one status read and one time write per file.
#pragma once

#include <cstdint>
#include <span>

namespace tempalor::bench {

enum class FloorKind {
  // A statx and a utimensat by path: the fewest calls, but the file read need not be the file
  // written, which no safe run can accept.
  Plain,
  // One handle a file, looked up by its whole path, so that the file read is the file written:
  // open(O_PATH), statx and utimensat on the descriptor, close.
  Handle,
  // The same calls as the command line's workers order them: a group of names opened and read,
  // then written and closed, each with its own descriptor.
  HandleInGroups,
};

// Writes mtime (seconds) to every file, or, when mtime is negative, the time it read; returns
// how many files failed.
std::size_t FloorLoop(FloorKind kind, std::span<const char* const> paths, std::int64_t mtime = -1);

// The same on threads threads, each with a descriptor table of its own (as the program's
// workers have), taking groups of 256 names from the list in turn; threads 1 runs on the
// calling thread.
std::size_t ThreadedFloor(FloorKind kind, std::span<const char* const> paths, int threads,
                          std::int64_t mtime = -1);

}  // namespace tempalor::bench
