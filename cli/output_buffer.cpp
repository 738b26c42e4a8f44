/*
 * Collects stream output in a fixed buffer and hands it on through the subclass's Drain when the
 * buffer is full, on a sync or, with flush_lines_, after a line feed.
 */
#include "output_buffer.h"

#include <cstring>

namespace tempalor {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

OutputBuffer::OutputBuffer(bool flush_lines) : flush_lines_(flush_lines), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputBuffer::int_type OutputBuffer::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  // With eof there is no character to store; not_eof turns it into a value that means success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  if (flush_lines_ && traits_type::to_char_type(ch) == '\n' && !Drain()) return traits_type::eof();
  return ch;
}

std::streamsize OutputBuffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize chunk = n - done < room ? n - done : room;
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
    // A chunk is at most the buffer's 65536 bytes, so it fits pbump's int.
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  // One line feed anywhere in s sends everything buffered, an unfinished last line included.
  if (flush_lines_ && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr && !Drain()) {
    return 0;
  }
  return n;
}

int OutputBuffer::sync() {
  return Drain() ? 0 : -1;
}

}  // namespace tempalor
