/*
 * Writes what the buffer holds to a descriptor, going on after short writes until all is out or a
 * write fails.
 */
#include "fd_output.h"

#include <unistd.h>

#include <cerrno>

namespace tempalor {

FdOutputBuffer::FdOutputBuffer(int fd, bool flush_lines) : OutputBuffer(flush_lines), fd_(fd) {}

FdOutputBuffer::~FdOutputBuffer() {
  Drain();
}

bool FdOutputBuffer::Drain() {
  const char* from = pbase();
  const char* const to = pptr();
  while (!failed_ && from < to) {
    const ssize_t n = ::write(fd_, from, static_cast<std::size_t>(to - from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    from += n;
  }
  // Reached after a failure too, so bytes that could not be written are dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return !failed_;
}

}  // namespace tempalor
