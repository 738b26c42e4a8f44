// The floor as a whole process, for the comparisons with whole programs: it starts, reads its
// NUL-separated list from standard input as the programs do, and does the floor's calls.
//   tempalor_bench_floor plain|handle|groups THREADS MTIME
// Exits 0 when every file was written, 1 when one failed, 2 on a usage error.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floor.h"

int main(int argc, char** argv) {
  using tempalor::bench::FloorKind;
  if (argc != 4) return 2;
  FloorKind kind = FloorKind::Handle;
  if (std::strcmp(argv[1], "plain") == 0) {
    kind = FloorKind::Plain;
  } else if (std::strcmp(argv[1], "groups") == 0) {
    kind = FloorKind::HandleInGroups;
  } else if (std::strcmp(argv[1], "handle") != 0) {
    return 2;
  }
  const int threads = std::atoi(argv[2]);
  const long long mtime = std::atoll(argv[3]);
  if (threads < 1 || mtime < 0) return 2;

  std::string list;
  std::size_t size = 0;
  for (;;) {
    if (list.size() - size < 65536) list.resize(std::max<std::size_t>(list.size() * 2, 1 << 20));
    const ssize_t n = read(STDIN_FILENO, list.data() + size, list.size() - size);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    size += static_cast<std::size_t>(n);
  }
  list.resize(size);
  std::vector<const char*> paths;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    if (end == std::string::npos) break;  // a name without its NUL: the lists here always end
    paths.push_back(list.data() + at);
    at = end + 1;
  }
  const std::size_t failed = tempalor::bench::ThreadedFloor(kind, paths, threads, mtime);
  return failed == 0 ? 0 : 1;
}
