#include "read_ahead.h"

#include <algorithm>
#include <system_error>

namespace tempalor {

ReadAheadFileSystem::ReadAheadFileSystem(FileSystem& inner, const EntryList& entries,
                                         unsigned threads, std::size_t ahead)
    : inner_(inner),
      entries_(entries),
      count_(entries.size()),
      // One slot more than may wait: the entry last taken keeps its handle open in it. The
      // handles waiting leave half the descriptors to the caller's own.
      slots_(std::clamp<std::size_t>(ahead, 1, std::max<std::size_t>(HandlesFree() / 2, 1)) + 1),
      notify_every_(std::max<std::size_t>((slots_.size() - 1) / 32, 1)) {
  const std::size_t useful = std::min<std::size_t>(std::max(1u, threads), entries.size());
  runs_.resize(useful);
  try {
    workers_.reserve(useful);
    for (std::size_t i = 0; i < useful; ++i) workers_.emplace_back([this, i] { Work(i); });
  } catch (const std::system_error&) {
    // No threads to be had: every status is read on the caller's thread.
    Stop();
    count_ = 0;
  }
}

void ReadAheadFileSystem::Stop() {
  stopping_.store(true);
  // Wakes the workers that wait for room.
  taken_.fetch_add(count_ + slots_.size());
  taken_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

ReadAheadFileSystem::~ReadAheadFileSystem() {
  Stop();
}

unsigned ReadAheadFileSystem::DefaultThreads() {
  const unsigned cores = CpusAvailable();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
}

void ReadAheadFileSystem::Work(std::size_t worker) {
  runs_[worker] = std::make_unique<FileSystemRun>(FileSystemRun::Thread::Helper);
  FileSystemRun& run = *runs_[worker];
  // Each path is composed here, into a buffer of this worker's.
  std::string path;
  for (;;) {
    const std::size_t index = claimed_.fetch_add(1);
    if (index >= count_) return;
    // Room for this entry once the caller has taken the one after the entry whose slot it
    // reuses: the caller is done with a handle when it asks for the next entry.
    for (std::size_t taken = taken_.load(); index + 1 >= taken + slots_.size();
         taken = taken_.load()) {
      taken_.wait(taken);
    }
    if (stopping_.load()) return;
    Slot& slot = slots_[index % slots_.size()];
    // The status a full ring before this one is done with: its handle is closed here, off the
    // caller's thread.
    slot.result.reset();
    slot.result.emplace(inner_.GetStatus(entries_.PathInto(index, path), run));
    slot.ready.store(true, std::memory_order_release);
    slot.ready.notify_one();
  }
}

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> IdentityOf(const StatusResult& result) {
  if (!result || (result->m_device == 0 && result->m_inode == 0)) return std::nullopt;
  return std::pair{result->m_device, result->m_inode};
}

}  // namespace

bool ReadAheadFileSystem::MayBeStale(const StatusResult& result) const {
  if (wrote_unknown_) return true;
  const auto identity = IdentityOf(result);
  return identity ? written_.contains(*identity) : !written_.empty();
}

StatusResult ReadAheadFileSystem::GetStatus(const std::string& path, FileSystemRun& run) {
  const std::size_t index = taken_.load();
  std::optional<StatusResult> result;
  if (index < count_ && entries_.Equals(index, path)) {
    Slot& slot = slots_[index % slots_.size()];
    slot.ready.wait(false, std::memory_order_acquire);
    // The handle stays the slot's, and open until a worker reuses the slot.
    const StatusResult& read = *slot.result;
    if (!read) {
      result.emplace(read.error());
    } else if (read.handle().IsOpen()) {
      result.emplace(*read, EntryHandle(read.handle().native(), [](EntryHandle::Native) {}));
    } else {
      result.emplace(*read);
    }
    slot.ready.store(false, std::memory_order_relaxed);
    taken_.store(index + 1, std::memory_order_release);
    // Workers that wait for room are woken a batch at a time, not on every entry.
    if ((index + 1) % notify_every_ == 0) taken_.notify_all();
    if (!*result || MayBeStale(*result)) result.emplace(inner_.GetStatus(path, run));
  } else {
    result.emplace(inner_.GetStatus(path, run));
  }
  last_path_ = path;
  last_identity_ = IdentityOf(*result);
  return std::move(*result);
}

std::optional<FileSystemError> ReadAheadFileSystem::SetTimes(const std::string& path,
                                                             const EntryHandle& handle,
                                                             const TimesToSet& times,
                                                             FileSystemRun& run) {
  // Written or not, its status read ahead of now may no longer be what the caller would read.
  if (path == last_path_ && last_identity_) {
    written_.insert(*last_identity_);
  } else {
    wrote_unknown_ = true;
  }
  return inner_.SetTimes(path, handle, times, run);
}

}  // namespace tempalor
