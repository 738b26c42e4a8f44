#include "tree_walk.h"

#include <algorithm>
#include <utility>

#include "entry_order.h"
#include "path_syntax.h"

namespace tempalor {
namespace {

bool IsSeparator(char c) {
  return c == '/' || (kHostPathSyntax == PathSyntax::Windows && c == '\\');
}

// One folder on the way down: the handle its names are opened in, and the names not yet seen.
struct Level {
  std::string path;
  StatusResult opened;
  std::vector<FolderName> names;
  std::size_t next = 0;
};

void ReadSorted(FolderReader& reader, Level& level, WalkVisitor& visitor) {
  if (const auto error = reader.ReadNames(level.opened.handle(), level.names)) {
    // What was read before the failure is walked all the same.
    visitor.Unreadable(level.path, *error);
  }
  std::sort(level.names.begin(), level.names.end(),
            [](const FolderName& a, const FolderName& b) { return EntryLess(a.name, b.name); });
}

}  // namespace

std::string JoinName(const std::string& folder, const std::string& name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined = folder;
  if (joined.empty() || !IsSeparator(joined.back())) {
    joined += kHostPathSyntax == PathSyntax::Windows ? '\\' : '/';
  }
  joined += name;
  return joined;
}

bool WalkTree(FolderReader& reader, const std::string& path, FoundEntry named,
              const WalkOptions& options, WalkVisitor& visitor) {
  if (!named.opened) return true;
  const std::uint64_t device = named.opened->m_device;
  if (!visitor.Entered(path, *named.opened)) return false;
  std::vector<Level> levels;
  levels.push_back(Level{path, std::move(named.opened), {}, 0});
  ReadSorted(reader, levels.back(), visitor);

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      // Its names are no longer needed while the folder itself is handed on.
      Level done = std::move(level);
      levels.pop_back();
      if (!visitor.Left(done.path, std::move(done.opened))) return false;
      continue;
    }
    const FolderName& name = level.names[level.next++];
    std::string entry = JoinName(level.path, name.name);
    FoundEntry found = reader.OpenIn(level.opened.handle(), name);
    if (!found.opened) {
      visitor.Unreadable(entry, found.opened.error());
      continue;
    }
    if (found.kind == FoundKind::Link) {
      visitor.PassedLink(entry);
      continue;
    }
    if (options.one_file_system && found.opened->m_device != device) {
      visitor.PassedOtherDevice(entry);
      continue;
    }
    if (found.kind == FoundKind::File) {
      if (!visitor.Found(entry, std::move(found.opened))) return false;
      continue;
    }
    if (!visitor.Entered(entry, *found.opened)) return false;
    // `level` is not used past here: the push may move it.
    levels.push_back(Level{std::move(entry), std::move(found.opened), {}, 0});
    ReadSorted(reader, levels.back(), visitor);
  }
  return true;
}

}  // namespace tempalor
