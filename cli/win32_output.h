// Output to a standard handle on Windows: text for a console goes out as UTF-16, so any name
// shows as it is whatever the console's code page; anything else gets the UTF-8 bytes as they
// are, without a carriage return added.
#pragma once

#include <streambuf>
#include <vector>

namespace tempalor {

class Win32OutputBuffer final : public std::streambuf {
 public:
  // handle: a HANDLE. flush_lines: hand over each completed line at once.
  Win32OutputBuffer(void* handle, bool flush_lines);
  ~Win32OutputBuffer() override;
  Win32OutputBuffer(const Win32OutputBuffer&) = delete;
  Win32OutputBuffer& operator=(const Win32OutputBuffer&) = delete;

  bool IsConsole() const { return console_; }
  // Whether a write has failed; the stream then also reports badbit.
  bool Failed() const { return failed_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteBytes(const char* data, std::size_t size);
  bool WriteConsoleText(const char* data, std::size_t size);

  void* handle_;
  bool console_;
  bool flush_lines_;
  bool failed_ = false;
  std::vector<char> buffer_;
};

}  // namespace tempalor
