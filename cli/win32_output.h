// Output to a standard handle on Windows: text for a console goes out as UTF-16, so any name
// shows as it is whatever the console's code page; anything else gets the UTF-8 bytes as they
// are, without a carriage return added.
#pragma once

#include "cli/output_buffer.h"

namespace tempalor {

class Win32OutputBuffer final : public OutputBuffer {
 public:
  // handle: a HANDLE. flush_lines: hand over each completed line at once.
  Win32OutputBuffer(void* handle, bool flush_lines);
  ~Win32OutputBuffer() override;

  bool IsConsole() const { return console_; }

 private:
  bool Drain() override;
  bool WriteBytes(const char* data, std::size_t size);
  bool WriteConsoleText(const char* data, std::size_t size);

  void* handle_;
  bool console_;
};

}  // namespace tempalor
