#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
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
  std::size_t scan = 0;  // no folder to read ahead before this name
  bool lost = false;     // replaced while its handle was closed: nothing more in it is touched
  std::uint64_t serial = 0;
};

void SortNames(std::vector<FolderName>& names) {
  std::sort(names.begin(), names.end(),
            [](const FolderName& a, const FolderName& b) { return EntryLess(a.name, b.name); });
}

void ReadSorted(FolderReader& reader, Level& level, WalkVisitor& visitor) {
  if (const auto error = reader.ReadNames(level.handle, level.names)) {
    // What was read before the failure is walked all the same.
    visitor.Unreadable(level.path, *error);
  }
  SortNames(level.names);
}

// A folder opened and listed before its turn, as the walk would at its turn.
struct ReadEarly {
  FoundEntry found;
  std::vector<FolderName> names;
  std::optional<FileSystemError> error;  // from reading its names
};

// What reading a folder ahead does, on whichever thread: opened as the walk opens a name at its
// turn, its names read only if the walk goes into it.
ReadEarly ReadFolder(FolderReader& reader, const EntryHandle& in, const FolderName& name,
                     bool one_file_system, std::uint64_t device) {
  ReadEarly read{reader.OpenIn(in, name), {}, std::nullopt};
  if (read.found.opened && read.found.kind == FoundKind::Folder &&
      (!one_file_system || read.found.opened->m_device == device)) {
    read.error = reader.ReadNames(read.found.opened.handle(), read.names);
    SortNames(read.names);
  }
  return read;
}

// The walk's next folders, opened and read on a thread of its own while the walk hands on the
// names before them: reading a folder's names costs the system about what handing them on
// does. A few folders at most; the folder each is opened in stays open until the walk takes it
// or lets it go.
class FolderAhead {
 public:
  static constexpr std::size_t kMost = 3;

  FolderAhead(FolderReader& reader, bool one_file_system, std::uint64_t device)
      : reader_(reader), one_file_system_(one_file_system), device_(device) {}
  ~FolderAhead() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    queued_cv_.notify_one();
    thread_.join();
  }
  FolderAhead(const FolderAhead&) = delete;
  FolderAhead& operator=(const FolderAhead&) = delete;

  // The folders asked for and not yet taken or let go; the walk's thread only.
  std::size_t Asked() const { return asked_; }
  bool Full() const { return asked_ >= kMost; }

  // Asks for `name` in the folder `in`, the serial's; false where no thread is to be had.
  bool Ask(const EntryHandle& in, const FolderName& name, std::uint64_t serial, std::size_t index) {
    if (!thread_.joinable()) {
      if (no_thread_) return false;
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        no_thread_ = true;  // the walk reads each folder at its turn
        return false;
      }
    }
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(Job{&in, name, serial, index, Job::kQueued, {}});
    }
    ++asked_;
    queued_cv_.notify_one();
    return true;
  }

  // The folder at `index` of the serial's folder, if it was asked for: read by now, read here if
  // its turn came first.
  std::optional<ReadEarly> Take(std::uint64_t serial, std::size_t index) {
    if (asked_ == 0) return std::nullopt;
    std::unique_lock lock(mutex_);
    auto job = Find(serial, index);
    if (job == jobs_.end()) return std::nullopt;
    --asked_;
    if (job->state == Job::kQueued) {
      Job mine = std::move(*job);
      jobs_.erase(job);
      lock.unlock();
      return ReadFolder(reader_, *mine.in, mine.name, one_file_system_, device_);
    }
    done_cv_.wait(lock, [&] { return job->state == Job::kDone; });
    ReadEarly read = std::move(job->read);
    jobs_.erase(job);
    return read;
  }

  // Lets go of every folder asked for in `in`, which may then be closed or gone.
  void LetGo(const EntryHandle& in) {
    if (asked_ == 0) return;
    std::unique_lock lock(mutex_);
    for (auto job = jobs_.begin(); job != jobs_.end();) {
      if (job->in != &in) {
        ++job;
        continue;
      }
      if (job->state == Job::kRunning) {
        done_cv_.wait(lock, [&] { return job->state == Job::kDone; });
      }
      job = jobs_.erase(job);
      --asked_;
    }
  }

 private:
  struct Job {
    enum State { kQueued, kRunning, kDone };
    const EntryHandle* in;
    FolderName name;
    std::uint64_t serial;
    std::size_t index;
    State state;
    ReadEarly read;
  };

  std::list<Job>::iterator Find(std::uint64_t serial, std::size_t index) {
    return std::find_if(jobs_.begin(), jobs_.end(),
                        [&](const Job& job) { return job.serial == serial && job.index == index; });
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto job = jobs_.end();
      queued_cv_.wait(lock, [&] {
        job = std::find_if(jobs_.begin(), jobs_.end(),
                           [](const Job& j) { return j.state == Job::kQueued; });
        return closing_ || job != jobs_.end();
      });
      if (closing_) return;
      // A list: its place holds while others are erased; only the walk's thread erases, and
      // never a job that runs.
      job->state = Job::kRunning;
      Job& running = *job;
      lock.unlock();
      ReadEarly read = ReadFolder(reader_, *running.in, running.name, one_file_system_, device_);
      lock.lock();
      running.read = std::move(read);
      running.state = Job::kDone;
      done_cv_.notify_one();
    }
  }

  FolderReader& reader_;
  const bool one_file_system_;
  const std::uint64_t device_;
  bool no_thread_ = false;  // the walk's thread only
  std::size_t asked_ = 0;   // the walk's thread only
  std::mutex mutex_;
  std::condition_variable queued_cv_, done_cv_;
  std::list<Job> jobs_;   // under the lock
  bool closing_ = false;  // under the lock
  std::thread thread_;
};

// Asks for the next folders the walk will open, as far as their names are read: names listed
// as folders, from the deepest level up, in folders whose handles are open, while handles are
// left for them.
void AskAhead(FolderAhead& ahead, std::deque<Level>& levels, std::size_t open,
              std::size_t most_open) {
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (level->lost) continue;
    level->scan = std::max(level->scan, level->next);
    for (;;) {
      if (ahead.Full() || open + ahead.Asked() >= most_open) return;
      while (level->scan < level->names.size() &&
             level->names[level->scan].hint != NameHint::Folder) {
        ++level->scan;
      }
      if (level->scan == level->names.size()) break;
      // Past a folder that cannot be asked for, the order is no longer known.
      if (!level->handle.IsOpen() ||
          !ahead.Ask(level->handle, level->names[level->scan], level->serial, level->scan)) {
        return;
      }
      ++level->scan;
    }
  }
}

// Opens the level's folder again, from the nearest level above that holds its handle, a name at
// a time and never through a link; each folder on the way must be the one the walk entered.
// False when one is not: it was replaced meanwhile, and is reported.
bool Reopen(FolderReader& reader, std::deque<Level>& levels, std::size_t at, WalkVisitor& visitor) {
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

std::size_t OpenLevelsFor(std::size_t handles_free) {
  return std::clamp<std::size_t>(handles_free / 4, 2, 64);
}

bool WalkTree(FolderReader& reader, const std::string& path, FoundEntry named,
              const WalkOptions& options, WalkVisitor& visitor) {
  if (!named.opened) return true;
  const std::size_t most_open =
      options.open_levels != 0 ? options.open_levels : OpenLevelsFor(HandlesFree());
  const std::uint64_t device = named.opened->m_device;
  if (!visitor.Entered(path, *named.opened)) return false;
  // A deque: a level's handle stays where it is while deeper levels come and go, as the folder
  // read ahead is opened in it.
  std::deque<Level> levels;
  levels.push_back(Level{path, {}, *named.opened, named.opened.TakeHandle(), {}});
  ReadSorted(reader, levels.back(), visitor);
  std::size_t open = 1;
  std::uint64_t serial = 0;
  // Made after the levels: gone, and done with their handles, before them.
  FolderAhead ahead(reader, options.one_file_system, device);
  const bool read_ahead = reader.ReadsAhead();
  bool ask = read_ahead;

  while (!levels.empty()) {
    if (ask) {
      AskAhead(ahead, levels, open, most_open);
      ask = false;
    }
    Level& level = levels.back();
    if (!level.lost && !level.handle.IsOpen()) {
      // Given up while the walk was deeper: opened again, also to be left through it.
      if (Reopen(reader, levels, levels.size() - 1, visitor)) ++open;
      ask = read_ahead;
    }
    if (level.lost || level.next == level.names.size()) {
      // Its names are no longer needed while the folder itself is handed on.
      ahead.LetGo(level.handle);
      Level done = std::move(level);
      levels.pop_back();
      ask = read_ahead;
      if (done.handle.IsOpen()) --open;
      if (done.lost) {
        visitor.Abandoned(done.path);  // not the folder the walk entered: left alone
        continue;
      }
      if (!visitor.Left(done.path, StatusResult(done.status, std::move(done.handle)))) {
        return false;
      }
      continue;
    }
    const std::size_t index = level.next++;
    const FolderName& name = level.names[index];
    std::string entry = JoinName(level.path, name.name);
    if (name.hint == NameHint::NotFolder || name.hint == NameHint::Link) {
      const ListedIn in{level.handle, level.status, level.serial, device};
      if (const std::optional<bool> more = visitor.Listed(entry, name, in)) {
        if (!*more) return false;
        continue;
      }
    }
    std::optional<ReadEarly> early;
    if (name.hint == NameHint::Folder) {
      early = ahead.Take(level.serial, index);
      if (early) ask = true;
    }
    FoundEntry found = early ? std::move(early->found) : reader.OpenIn(level.handle, name);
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
          ahead.LetGo(levels[i].handle);
          levels[i].handle.Reset();
          --open;
          break;
        }
      }
    }
    Level next{std::move(entry), name.name, *found.opened, found.opened.TakeHandle(), {}};
    next.serial = ++serial;
    levels.push_back(std::move(next));
    ++open;
    ask = read_ahead;
    Level& entered = levels.back();
    if (!early) {
      ReadSorted(reader, entered, visitor);
      continue;
    }
    entered.names = std::move(early->names);
    // As when read at its turn: what was read before a failure is walked all the same.
    if (early->error) visitor.Unreadable(entered.path, *early->error);
  }
  return true;
}

}  // namespace tempalor
