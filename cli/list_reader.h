// Names from a list, one a line or NUL-separated, read in blocks so that a list of any length
// costs one buffer; a read that fails is reported as such, never taken for the list's end.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "core/stop_flag.h"

namespace tempalor {

// More than any name a system takes whole (Windows: 32767 UTF-16 units, at most three bytes of
// UTF-8 each), so that a line without end costs no more than this.
inline constexpr std::size_t kMaxListName = 128 * 1024;

// Cuts a byte stream into names at a separator, whatever the blocks it arrives in. Empty names
// are dropped: a list may end with its separator or hold an empty line. A name longer than
// kMaxListName comes as its first kMaxListName bytes and a NUL: no name on any system, so it is
// reported as one that is not valid, never taken for a shorter one.
class ListSplitter {
 public:
  explicit ListSplitter(char separator) : separator_(separator) {}

  // Calls take(name) for every name the block completes; stops and returns false as soon as
  // take does. A template, so that a name costs a direct call.
  template <typename Take>
  bool Feed(std::string_view block, Take&& take) {
    while (!block.empty()) {
      const std::size_t end = block.find(separator_);
      if (end == std::string_view::npos) {
        Keep(block);
        return true;
      }
      Keep(block.substr(0, end));
      block.remove_prefix(end + 1);
      if (!pending_.empty() && !Hand(take)) return false;
    }
    return true;
  }
  // The name after the last separator, if any.
  template <typename Take>
  bool Finish(Take&& take) {
    return pending_.empty() || Hand(take);
  }

 private:
  void Keep(std::string_view part) {
    if (part.size() > kMaxListName - pending_.size()) {
      part = part.substr(0, kMaxListName - pending_.size());
      too_long_ = true;
    }
    pending_.append(part);
  }
  template <typename Take>
  bool Hand(Take& take) {
    if (too_long_) pending_.push_back('\0');
    const bool go_on = take(static_cast<const std::string&>(pending_));
    pending_.clear();
    too_long_ = false;
    return go_on;
  }

  char separator_;
  std::string pending_;
  bool too_long_ = false;
};

// Where a list's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read (0 at the end), or -1 with the errno of the failure in *error.
  virtual long Read(char* buffer, std::size_t size, int* error) = 0;
};

// A descriptor that becomes readable once the run is asked to stop (the stop signals' handler
// writes to it), or -1 for none. A read of a list then returns as if the signal had broken it
// off, also when the signal came just before the read began and would not have broken it.
void SetStopWakeDescriptor(int fd);

// A file descriptor, not owned.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long Read(char* buffer, std::size_t size, int* error) override;

 private:
  int fd_;
};

// A named list opened for reading: a descriptor, or -1 with the errno in *error.
int OpenListFile(const std::string& path, int* error);
void CloseListFile(int fd);

// Another source read as Windows programs write lists (CRLF, UTF-16 with a byte-order mark),
// giving plain UTF-8 lines; a failed read of the other source stays a failed read.
class DecodedListSource final : public ByteSource {
 public:
  explicit DecodedListSource(ByteSource& raw);
  ~DecodedListSource() override;
  long Read(char* buffer, std::size_t size, int* error) override;

 private:
  class RawBuffer;
  std::unique_ptr<RawBuffer> raw_;
  std::unique_ptr<std::streambuf> text_;
};

struct ListOutcome {
  std::size_t names = 0;  // handed to take
  int error = 0;          // errno of a failed read; 0 when none failed
  bool stopped = false;   // take, or a signal, ended the reading before the list's end
};

// Reads the whole list and hands each name to take (a callable taking const std::string&, true
// to go on). A read interrupted by a signal is tried again unless *stop is set.
template <typename Take>
ListOutcome ReadList(ByteSource& source, char separator, Take&& take,
                     const StopFlag* stop = nullptr) {
  ListOutcome outcome;
  const auto counted = [&](const std::string& name) {
    ++outcome.names;
    return take(name);
  };
  ListSplitter splitter(separator);
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    int error = 0;
    const long n = source.Read(buffer.data(), buffer.size(), &error);
    if (n < 0) {
      if (error == EINTR && (stop == nullptr || *stop == 0)) continue;
      if (error == EINTR) {
        outcome.stopped = true;
      } else {
        outcome.error = error;  // the name it was in the middle of is dropped with the rest
      }
      return outcome;
    }
    if (n == 0) break;
    if (!splitter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), counted)) {
      outcome.stopped = true;
      return outcome;
    }
  }
  if (!splitter.Finish(counted)) outcome.stopped = true;
  return outcome;
}

}  // namespace tempalor
