// Reads the statuses of a list ahead on worker threads while the caller writes in list order on
// its own thread: the kernel's status reads overlap the writes, and each status comes with the
// handle it was read through, so the file written is the file whose status was read.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "entry_list.h"
#include "file_system.h"

namespace tempalor {

class ReadAheadFileSystem final : public FileSystem {
 public:
  // How many statuses may wait, read and not yet taken: each holds an open handle, so at most
  // half the descriptors free when the read-ahead starts.
  static constexpr std::size_t kDefaultAhead = 256;

  // inner's GetStatus must be safe to call from several threads at once; its writes are made on
  // the caller's thread only. The entries are read in their order, and must outlive this.
  ReadAheadFileSystem(FileSystem& inner, const EntryList& entries,
                      unsigned threads = DefaultThreads(), std::size_t ahead = kDefaultAhead);
  ReadAheadFileSystem(FileSystem& inner, EntryList&& entries, unsigned threads = 0,
                      std::size_t ahead = 0) = delete;
  // Stops the workers. Statuses read and never taken are dropped, their handles closed; no
  // entry is written here.
  ~ReadAheadFileSystem() override;
  ReadAheadFileSystem(const ReadAheadFileSystem&) = delete;
  ReadAheadFileSystem& operator=(const ReadAheadFileSystem&) = delete;

  // The next entry of the list comes from the workers; any other path is read here and now. A
  // status the workers could not read is read again here, so that a failure is the caller's own
  // (not, say, a descriptor limit met while reading ahead), and so is one of a file written
  // since (a name listed twice, a link to an entry before it): the caller sees what it wrote.
  // The handle of a status read ahead stays open until the caller has taken as many more
  // entries as may wait, or this is dropped: long enough to write the entry it came with, and
  // closed on a worker's thread.
  // The caller's own reads (those of names not read ahead) are made in the caller's run.
  using FileSystem::GetStatus;
  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override;
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override;
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override {
    return inner_.StatusOfHandle(handle, entry, run);
  }
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override {
    return inner_.PathOfHandle(handle, entry);
  }

  // The CPUs this process may run on less the caller's own, 1 to 3: more only contend in the
  // kernel.
  static unsigned DefaultThreads();
  // How many statuses may wait: fewer than asked for under a low descriptor limit.
  std::size_t Ahead() const { return slots_.size() - 1; }

 private:
  struct Slot {
    std::atomic<bool> ready{false};
    std::optional<StatusResult> result;
  };

  void Work(std::size_t worker);
  void Stop();
  bool MayBeStale(const StatusResult& result) const;

  FileSystem& inner_;
  const EntryList& entries_;
  std::size_t count_;  // of entries_ the workers read
  // Each worker's run, made on its thread and kept past it: the handles it opened wait in the
  // slots, to be closed on whichever thread drops them.
  std::vector<std::unique_ptr<FileSystemRun>> runs_;
  std::vector<Slot> slots_;  // entry i waits in slots_[i % slots_.size()]
  std::size_t notify_every_;
  std::atomic<std::size_t> claimed_{0};  // the next entry a worker takes
  std::atomic<std::size_t> taken_{0};    // the next entry the caller takes
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;

  // The caller's side: the files written so far, and the last status handed out.
  struct IdentityHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
      return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
    }
  };
  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, IdentityHash> written_;
  bool wrote_unknown_ = false;  // a write of a file whose identity is not known
  std::string last_path_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_identity_;
};

}  // namespace tempalor
