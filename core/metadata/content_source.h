// Where the metadata readers get their bytes: a seam over a file handle or memory, and the
// budget that keeps every read of an untrusted file bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tempalor {

class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // The number of bytes there are to read.
  virtual std::uint64_t Size() = 0;
  // Copies up to out.size() bytes from `offset` into out and says how many; fewer at the end,
  // none past it or on a failure.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemoryContentSource final : public ContentSource {
 public:
  explicit MemoryContentSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

struct ReadLimits {
  // The first bytes of a file, read in one go: JPEG's EXIF directories and HEIF's item lists
  // sit there. More costs time on every file (64 KiB read from the cache took twice as long).
  std::size_t head = 16 * 1024;
  // Everything read from the source, the head included.
  std::uint64_t bytes = 4 * 1024 * 1024;
  // Reads that go to the source (those the head answers are free).
  int reads = 4096;
  // One block taken whole into memory (an Exif or XMP block, a list of items).
  std::size_t block = 1024 * 1024;
};

// Reads exactly what is asked or nothing, within the limits; once a limit is reached every
// later read fails, so a hostile file ends the search instead of prolonging it.
class BoundedReader {
 public:
  explicit BoundedReader(ContentSource& source, const ReadLimits& limits = {});

  std::uint64_t Size() const { return size_; }
  const ReadLimits& Limits() const { return limits_; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out);
  // `length` bytes from `offset` as a block of their own; false beyond limits.block.
  bool ReadBlock(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out);

  std::uint64_t BytesRead() const { return bytes_read_; }
  bool Exhausted() const { return exhausted_; }

 private:
  bool Spend(std::uint64_t bytes);

  ContentSource& source_;
  ReadLimits limits_;
  std::uint64_t size_;
  std::vector<std::uint8_t> head_;
  bool head_read_ = false;
  std::uint64_t bytes_read_ = 0;
  int reads_ = 0;
  bool exhausted_ = false;
};

// Big- or little-endian numbers from bytes already bounds-checked by the caller.
inline std::uint16_t Get16(const std::uint8_t* p, bool big) {
  return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
             : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
inline std::uint32_t Get32(const std::uint8_t* p, bool big) {
  return big ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                   p[3]
             : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
                   p[0];
}
inline std::uint64_t Get64(const std::uint8_t* p, bool big) {
  return big ? std::uint64_t{Get32(p, true)} << 32 | Get32(p + 4, true)
             : std::uint64_t{Get32(p + 4, false)} << 32 | Get32(p, false);
}

}  // namespace tempalor
