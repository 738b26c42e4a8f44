/*
 * Serves reads from a source within fixed limits on their number and bytes. Reads that fall within
 * the head share one fetch of the file's start; others go to the source and are charged one by
 * one.
 */
#include "content_source.h"

#include <algorithm>
#include <cstring>

namespace tempalor {

std::size_t MemoryContentSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

BoundedReader::BoundedReader(ContentSource& source, const ReadLimits& limits)
    : source_(source), limits_(limits), size_(source.Size()) {}

bool BoundedReader::Spend(std::uint64_t bytes) {
  // Once a request is refused, exhausted_ stays set and even smaller ones fail; what the head
  // already holds can still be read.
  if (exhausted_ || reads_ >= limits_.reads || bytes > limits_.bytes - bytes_read_) {
    exhausted_ = true;
    return false;
  }
  ++reads_;
  bytes_read_ += bytes;
  return true;
}

bool BoundedReader::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) return false;
  if (out.empty()) return true;
  if (!head_read_ && offset + out.size() <= limits_.head) {
    head_read_ = true;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limits_.head, size_));
    if (!Spend(want)) return false;
    head_.resize(want);
    // A source may deliver less than asked, so the head shrinks to what came.
    head_.resize(source_.ReadAt(0, head_));
  }
  if (offset + out.size() <= head_.size()) {
    std::memcpy(out.data(), head_.data() + offset, out.size());
    return true;
  }
  if (!Spend(out.size())) return false;
  return source_.ReadAt(offset, out) == out.size();
}

bool BoundedReader::ReadBlock(std::uint64_t offset, std::uint64_t length,
                              std::vector<std::uint8_t>& out) {
  // Checked before the resize, so a length claimed by the file can't cause an allocation beyond
  // the block limit.
  if (length > limits_.block || offset > size_ || length > size_ - offset) return false;
  out.resize(static_cast<std::size_t>(length));
  if (Read(offset, out)) return true;
  out.clear();
  return false;
}

}  // namespace tempalor
