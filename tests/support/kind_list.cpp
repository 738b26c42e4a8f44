/*
 * Turns a string of letters into entries on disk and returns their paths in the order of the
 * letters. The links depend on the last file made, so the order of the letters matters.
 */
#include "kind_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tempalor::testing {
namespace {

// A list that cannot be made would test something else: the test fails with the reason.
void Check(int result, const std::string& path) {
  if (result != 0) throw std::system_error(errno, std::generic_category(), path);
}

}  // namespace

std::string KindListName(std::string_view kinds, std::size_t i) {
  return "e" + std::to_string(i) + (kinds[i] == '!' ? "!" : "");
}

std::vector<std::string> MakeKindList(const TempDir& dir, std::string_view kinds,
                                      std::int64_t mtime, std::int64_t spacing) {
  std::vector<std::string> entries;
  std::string last_file;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string name = KindListName(kinds, i);
    const std::string path = dir / name;
    switch (kinds[i]) {
      case 'f':
      case '!':
        // The index counts every letter, not just files: in "ddf" with a spacing of 10 the file
        // gets mtime + 20.
        dir.MakeFile(name, "data", mtime + static_cast<std::int64_t>(i) * spacing);
        last_file = path;
        break;
      case 'r':
        dir.MakeFile(name, "data", mtime);
        Check(chmod(path.c_str(), 0444), path);
        break;
      case 'd':
        Check(mkdir(path.c_str(), 0755), path);
        SetTimes(path, mtime, mtime);
        break;
      case 'l':
        // Only f and ! set last_file, so one of them must come before an l or h; a read-only file
        // is not linked to.
        Check(symlink(last_file.c_str(), path.c_str()), path);
        break;
      case 'h':
        Check(link(last_file.c_str(), path.c_str()), path);
        break;
      case '2':
        // Needs an entry before it. The index still advances, so "f2f" gives e0, e0, e2.
        entries.push_back(entries.back());
        continue;
      default:
        // Nothing is made, but the path is still listed below.
        break;
    }
    entries.push_back(path);
  }
  return entries;
}

}  // namespace tempalor::testing
