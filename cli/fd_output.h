// Output to a file descriptor, through the one buffer of every platform.
#pragma once

#include "cli/output_buffer.h"

namespace tempalor {

class FdOutputBuffer final : public OutputBuffer {
 public:
  // flush_lines: hand over each completed line at once (for a terminal).
  FdOutputBuffer(int fd, bool flush_lines);
  ~FdOutputBuffer() override;

 private:
  bool Drain() override;

  int fd_;
};

}  // namespace tempalor
