// Everything under a folder that a batch must leave as it was, read without following links and
// without moving any access time, so that a test can compare before and after.
#pragma once

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tempalor::testing {

struct NodeFacts {
  mode_t mode = 0;  // kind and permission bits
  off_t size = 0;
  struct timespec atime {};
  struct timespec mtime {};
  std::string data;  // a file's contents, a link's target
};

// Keyed by path: the root as given, and root + "/" + the names below it. Paths may be longer
// than the system allows in one piece; they are walked a folder at a time.
using FolderFacts = std::map<std::string, NodeFacts>;

FolderFacts ReadFolderFacts(const std::string& root);

// One line per difference: an entry that appeared or vanished, other contents, size, mode or
// access time (to the nanosecond), and a moved modification time on any path not in `written`.
// A link's own access time is left out: following a link is, to the kernel, reading it.
std::vector<std::string> CompareFolderFacts(const FolderFacts& before, const FolderFacts& after,
                                            const std::set<std::string>& written);

// Sets the access time of a path, not following a final link, to a time with nanoseconds, so
// that a write that rounds or refreshes it shows.
void SetOddAccessTime(const std::string& path, long nanoseconds = 123456789);

}  // namespace tempalor::testing
