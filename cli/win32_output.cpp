/*
 * Drains a stream buffer into a Windows handle by one of two paths, chosen once in the
 * constructor. A console gets UTF-16 through WriteConsoleText, anything else its bytes through
 * WriteBytes. Drain then empties the buffer, except for a character cut at its end on a console;
 * after a failed write it discards whatever is buffered.
 */
#include "win32_output.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "core/wtf8.h"

namespace tempalor {
namespace {

// How many bytes at the end of data begin a UTF-8 sequence that the next write completes.
std::size_t CutSequenceLength(const char* data, std::size_t size) {
  // With E2 82 at the end, 82 is passed over and E2 announces three bytes where two are present:
  // the result is 2. Once AC follows, it is 0.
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
    : OutputBuffer(flush_lines), handle_(handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or pipe, which tells redirected output apart.
  console_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
  if (console_) flush_lines_ = true;
}

Win32OutputBuffer::~Win32OutputBuffer() {
  Drain();
}

bool Win32OutputBuffer::WriteBytes(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    // Success with nothing written counts as failure, or the loop might never end.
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
  std::memmove(buffer_.data(), from + size - kept, failed_ ? 0 : kept);
  // setp puts the write position back at the start, so pbump must step over the kept bytes or the
  // next output would overwrite them.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(failed_ ? 0 : kept));
  return !failed_;
}

}  // namespace tempalor
