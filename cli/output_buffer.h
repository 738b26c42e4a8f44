// One large buffer in front of a platform's output: few system calls on a long run, yet whole
// lines at once on a terminal, where a person watches the run advance.
#pragma once

#include <streambuf>
#include <vector>

namespace tempalor {

class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Whether a write has failed; the stream then also reports badbit.
  bool Failed() const { return failed_; }

 protected:
  // flush_lines: hand over each completed line at once (for a terminal).
  explicit OutputBuffer(bool flush_lines);
  ~OutputBuffer() override = default;

  // Hands on what is in the buffer and makes room; false once a write has failed. After a
  // failure the rest is dropped: the stream writes nothing more.
  virtual bool Drain() = 0;

  int_type overflow(int_type ch) final;
  std::streamsize xsputn(const char* s, std::streamsize n) final;
  int sync() final;

  bool flush_lines_;
  bool failed_ = false;
  std::vector<char> buffer_;
};

}  // namespace tempalor
