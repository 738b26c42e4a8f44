// Output to a file descriptor with one large buffer: few system calls on a long run, yet whole
// lines at once on a terminal, where a person watches the run advance.
#pragma once

#include <streambuf>
#include <vector>

namespace tempalor {

class FdOutputBuffer final : public std::streambuf {
 public:
  // flush_lines: hand over each completed line at once (for a terminal).
  FdOutputBuffer(int fd, bool flush_lines);
  ~FdOutputBuffer() override;
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

  // Whether a write has failed; the stream then also reports badbit.
  bool Failed() const { return failed_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  bool flush_lines_;
  bool failed_ = false;
  std::vector<char> buffer_;
};

}  // namespace tempalor
