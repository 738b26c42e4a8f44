#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "entry_order.h"
#include "path_syntax.h"

namespace tempalor {
namespace {

bool IsSeparator(char c) {
  return c == '/' || (kHostPathSyntax == PathSyntax::Windows && c == '\\');
}

// One folder on the way down: its status, the handle its names are opened in (closed while the
// walk is deeper than the handles it may hold), and the names not yet seen.
struct Level {
  std::string path;
  std::string name;  // in the folder above; empty for the named folder
  FileStatus status;
  EntryHandle handle;
  std::vector<FolderName> names;
  std::size_t next = 0;
  bool lost = false;  // replaced while its handle was closed: nothing more in it is touched
  std::uint64_t serial = 0;
};

bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.m_device == b.m_device && a.m_inode == b.m_inode;
}

void ReadSorted(FolderReader& reader, Level& level, WalkVisitor& visitor) {
  if (const auto error = reader.ReadNames(level.handle, level.names)) {
    // What was read before the failure is walked all the same.
    visitor.Unreadable(level.path, *error);
  }
  std::sort(level.names.begin(), level.names.end(),
            [](const FolderName& a, const FolderName& b) { return EntryLess(a.name, b.name); });
}

// Opens the level's folder again, from the nearest level above that holds its handle, a name at
// a time and never through a link; each folder on the way must be the one the walk entered.
// False when one is not: it was replaced meanwhile, and is reported.
bool Reopen(FolderReader& reader, std::vector<Level>& levels, std::size_t at,
            WalkVisitor& visitor) {
  std::size_t from = at;
  while (!levels[from].handle.IsOpen()) --from;  // the named folder's handle stays open
  for (std::size_t i = from + 1; i <= at; ++i) {
    FoundEntry found = reader.OpenIn(levels[i - 1].handle, {levels[i].name, NameHint::Folder});
    if (!found.opened || found.kind != FoundKind::Folder ||
        !SameFile(*found.opened, levels[i].status)) {
      visitor.Unreadable(levels[i].path,
                         found.opened ? ErrorFromErrno(ENOENT) : found.opened.error());
      for (std::size_t j = i; j <= at; ++j) levels[j].lost = true;
      return false;
    }
    levels[i].handle = found.opened.TakeHandle();
    // Only the level asked for stays open: the walk holds no more handles than before.
    if (i - 1 > from) levels[i - 1].handle.Reset();
  }
  return true;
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
  // The walk's own handles leave room for the run's: a deep tree never fails a name for want of
  // descriptors the walk holds.
  const std::size_t most_open = options.open_levels != 0
                                    ? options.open_levels
                                    : std::clamp<std::size_t>(HandlesFree() / 4, 2, 64);
  const std::uint64_t device = named.opened->m_device;
  if (!visitor.Entered(path, *named.opened)) return false;
  std::vector<Level> levels;
  levels.push_back(Level{path, {}, *named.opened, named.opened.TakeHandle(), {}, 0});
  ReadSorted(reader, levels.back(), visitor);
  std::size_t open = 1;
  std::uint64_t serial = 0;

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.lost || level.next == level.names.size()) {
      // Its names are no longer needed while the folder itself is handed on.
      Level done = std::move(level);
      levels.pop_back();
      if (done.handle.IsOpen()) --open;
      if (done.lost) {
        visitor.Abandoned(done.path);  // not the folder the walk entered: left alone
        continue;
      }
      if (!done.handle.IsOpen() && !levels.empty()) {
        levels.push_back(std::move(done));
        const bool again = Reopen(reader, levels, levels.size() - 1, visitor);
        done = std::move(levels.back());
        levels.pop_back();
        if (!again) {
          visitor.Abandoned(done.path);
          continue;
        }
      }
      if (!visitor.Left(done.path, StatusResult(done.status, std::move(done.handle)))) {
        return false;
      }
      continue;
    }
    if (!level.handle.IsOpen()) {
      if (!Reopen(reader, levels, levels.size() - 1, visitor)) continue;
      ++open;
    }
    const FolderName& name = level.names[level.next++];
    std::string entry = JoinName(level.path, name.name);
    if (name.hint == NameHint::NotFolder || name.hint == NameHint::Link) {
      const ListedIn in{level.handle, level.status, level.serial, device};
      if (const std::optional<bool> more = visitor.Listed(entry, name, in)) {
        if (!*more) return false;
        continue;
      }
    }
    FoundEntry found = reader.OpenIn(level.handle, name);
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
    // The shallowest handle held below the named folder is given up for the new one; it is
    // opened again, by name, when the walk comes back to it.
    if (open >= most_open) {
      for (std::size_t i = 1; i < levels.size(); ++i) {
        if (levels[i].handle.IsOpen()) {
          levels[i].handle.Reset();
          --open;
          break;
        }
      }
    }
    // `level` is not used past here: the push may move it.
    Level next{std::move(entry), name.name, *found.opened, found.opened.TakeHandle(), {}, 0};
    next.serial = ++serial;
    levels.push_back(std::move(next));
    ++open;
    ReadSorted(reader, levels.back(), visitor);
  }
  return true;
}

}  // namespace tempalor
