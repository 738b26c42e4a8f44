/*
 * Reads the bytes of a list from a descriptor, plain or decoded. A decoded read pulls text from a
 * ListTextBuffer, which draws on a RawBuffer, which calls the wrapped source. A stream buffer can
 * only signal an end, so RawBuffer keeps the errno for the decoded read to return.
 */
#include "list_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "cli/list_text.h"
#include "core/path_syntax.h"

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace tempalor {
namespace {

int g_stop_wake_fd = -1;

}  // namespace

void SetStopWakeDescriptor(int fd) {
  g_stop_wake_fd = fd;
}

long FdSource::Read(char* buffer, std::size_t size, int* error) {
#ifdef _WIN32
  const int n = ::_read(fd_, buffer, static_cast<unsigned>(size > 1u << 30 ? 1u << 30 : size));
#else
  // poll skips a negative descriptor and would wait for a stop alone; read fails at once instead.
  if (g_stop_wake_fd >= 0 && fd_ >= 0) {
    pollfd ready[2] = {{fd_, POLLIN, 0}, {g_stop_wake_fd, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      *error = errno;
      return -1;
    }
    // Looked at first, so a stop wins over waiting data; the wake byte stays unread for later
    // polls.
    if (ready[1].revents != 0) {
      *error = EINTR;
      return -1;
    }
  }
  const ssize_t n = ::read(fd_, buffer, size);
#endif
  if (n < 0) *error = errno;
  return static_cast<long>(n);
}

int OpenListFile(const std::string& path, int* error) {
#ifdef _WIN32
  // Text mode would change CRLF and end at a Ctrl-Z byte, before the decoder sees either.
  const int fd = ::_wopen(NativePath(path).c_str(), _O_RDONLY | _O_BINARY);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) *error = errno;
  return fd;
}

void CloseListFile(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

// The other source as a stream buffer for the decoder, keeping the errno of a failed read.
class DecodedListSource::RawBuffer final : public std::streambuf {
 public:
  explicit RawBuffer(ByteSource& raw) : raw_(raw), buffer_(64 * 1024) {}
  int Error() const { return error_; }
  void ClearError() { error_ = 0; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const long n = raw_.Read(buffer_.data(), buffer_.size(), &error_);
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  ByteSource& raw_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// text_ refers to *raw_, so raw_ must be declared first: built before it, destroyed after it.
DecodedListSource::DecodedListSource(ByteSource& raw)
    : raw_(std::make_unique<RawBuffer>(raw)), text_(std::make_unique<ListTextBuffer>(*raw_)) {}

DecodedListSource::~DecodedListSource() = default;

long DecodedListSource::Read(char* buffer, std::size_t size, int* error) {
  const std::streamsize n = text_->sgetn(buffer, static_cast<std::streamsize>(size));
  if (n > 0) return static_cast<long>(n);
  // Bytes decoded before a failure go out first; the errno waits for a call that gets none.
  if (raw_->Error() != 0) {
    *error = raw_->Error();
    raw_->ClearError();
    return -1;
  }
  return 0;
}

}  // namespace tempalor
