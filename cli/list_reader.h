// Names from a list, one a line or NUL-separated, read in blocks so that a list of any length
// costs one buffer; a read that fails is reported as such, never taken for the list's end.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "core/stop_flag.h"

namespace tempalor {

// Cuts a byte stream into names at a separator, whatever the blocks it arrives in. Empty names
// are dropped: a list may end with its separator or hold an empty line.
class ListSplitter {
 public:
  explicit ListSplitter(char separator) : separator_(separator) {}

  // Calls take(name) for every name the block completes; stops and returns false as soon as
  // take does.
  bool Feed(std::string_view block, const std::function<bool(const std::string&)>& take);
  // The name after the last separator, if any.
  bool Finish(const std::function<bool(const std::string&)>& take);

 private:
  char separator_;
  std::string pending_;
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

// Reads the whole list and hands each name to take. A read interrupted by a signal is tried
// again unless *stop is set.
ListOutcome ReadList(ByteSource& source, char separator,
                     const std::function<bool(const std::string&)>& take,
                     const StopFlag* stop = nullptr);

}  // namespace tempalor
