#include "fd_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tempalor {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

FdOutputBuffer::FdOutputBuffer(int fd, bool flush_lines)
    : fd_(fd), flush_lines_(flush_lines), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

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
  // After a failure the rest is dropped: the stream reports badbit and writes nothing more.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return !failed_;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  if (flush_lines_ && traits_type::to_char_type(ch) == '\n' && !Drain()) return traits_type::eof();
  return ch;
}

std::streamsize FdOutputBuffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize chunk = n - done < room ? n - done : room;
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  if (flush_lines_ && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr && !Drain()) {
    return 0;
  }
  return n;
}

int FdOutputBuffer::sync() {
  return Drain() ? 0 : -1;
}

}  // namespace tempalor
