#include "win32_output.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "core/wtf8.h"

namespace tempalor {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// How many bytes at the end of data begin a UTF-8 sequence that the next write completes.
std::size_t CutSequenceLength(const char* data, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char c = static_cast<unsigned char>(data[size - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

Win32OutputBuffer::Win32OutputBuffer(void* handle, bool flush_lines)
    : handle_(handle), flush_lines_(flush_lines), buffer_(kBufferSize) {
  DWORD mode = 0;
  console_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
  if (console_) flush_lines_ = true;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

Win32OutputBuffer::~Win32OutputBuffer() {
  Drain();
}

bool Win32OutputBuffer::WriteBytes(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (!WriteFile(handle_, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool Win32OutputBuffer::WriteConsoleText(const char* data, std::size_t size) {
  const std::u16string text = Wtf8ToUtf16(std::string_view(data, size));
  const wchar_t* from = reinterpret_cast<const wchar_t*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    if (!WriteConsoleW(handle_, from, chunk, &written, nullptr) || written == 0) return false;
    from += written;
    left -= written;
  }
  return true;
}

bool Win32OutputBuffer::Drain() {
  char* const from = pbase();
  const std::size_t size = static_cast<std::size_t>(pptr() - from);
  // A console is handed whole characters; a sequence cut by the buffer waits for its rest.
  const std::size_t kept = console_ ? CutSequenceLength(from, size) : 0;
  if (!failed_ && size > kept) {
    failed_ = !(console_ ? WriteConsoleText(from, size - kept) : WriteBytes(from, size - kept));
  }
  // After a failure the rest is dropped: the stream reports badbit and writes nothing more.
  std::memmove(buffer_.data(), from + size - kept, failed_ ? 0 : kept);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(failed_ ? 0 : kept));
  return !failed_;
}

Win32OutputBuffer::int_type Win32OutputBuffer::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  if (flush_lines_ && traits_type::to_char_type(ch) == '\n' && !Drain()) return traits_type::eof();
  return ch;
}

std::streamsize Win32OutputBuffer::xsputn(const char* s, std::streamsize n) {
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

int Win32OutputBuffer::sync() {
  return Drain() ? 0 : -1;
}

}  // namespace tempalor
