#include "file_content.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace tempalor {
namespace {

#ifdef _WIN32

class HandleSource final : public ContentSource {
 public:
  HandleSource(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  ~HandleSource() override { CloseHandle(handle_); }
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      OVERLAPPED at{};
      const std::uint64_t from = offset + done;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1 << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, out.data() + done, want, &got, &at) || got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  HANDLE handle_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ContentSource> OpenContent(const EntryHandle& handle) {
  if (!handle.IsOpen()) return nullptr;
  const HANDLE status = reinterpret_cast<HANDLE>(handle.native());
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // With the right to write attributes the handle can be told to keep the access time.
  HANDLE h = ReOpenFile(status, GENERIC_READ | FILE_WRITE_ATTRIBUTES, kShare, 0);
  if (h == INVALID_HANDLE_VALUE) h = ReOpenFile(status, GENERIC_READ, kShare, 0);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
  SetFileTime(h, nullptr, &keep, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<HandleSource>(h, static_cast<std::uint64_t>(size.QuadPart));
}

std::unique_ptr<ContentSource> OpenRegularContent(const EntryHandle& handle, std::uint64_t) {
  return OpenContent(handle);
}

#else

class DescriptorSource final : public ContentSource {
 public:
  DescriptorSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~DescriptorSource() override { close(fd_); }
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

namespace {

// /proc/self names the process's first thread, whose descriptor table a worker with a table
// of its own does not share: the same number there may be another file.
std::unique_ptr<ContentSource> Reopen(int status, std::uint64_t size, const FileSystemRun* run) {
  // Through the run's own /proc/thread-self/fd where it keeps one: one name to look up, not
  // four.
  const int folder = run != nullptr ? run->ProcFdFolder() : -1;
  char path[64];
  if (folder >= 0) {
    std::snprintf(path, sizeof path, "%d", status);
  } else {
    std::snprintf(path, sizeof path, "/proc/thread-self/fd/%d", status);
  }
  const int at = folder >= 0 ? folder : AT_FDCWD;
  int fd = openat(at, path, O_RDONLY | O_NOATIME | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == EPERM) fd = openat(at, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // The descriptor's own name reopens the very file it holds, whose status the caller has.
  return std::make_unique<DescriptorSource>(fd, size);
}

}  // namespace

std::unique_ptr<ContentSource> OpenContent(const EntryHandle& handle) {
  if (!handle.IsOpen()) return nullptr;
  const int status = static_cast<int>(handle.native());
  // Only a regular file is opened: opening a FIFO for reading would wait for a writer.
  struct stat st {};
  if (fstat(status, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return Reopen(status, static_cast<std::uint64_t>(st.st_size), handle.run());
}

std::unique_ptr<ContentSource> OpenRegularContent(const EntryHandle& handle, std::uint64_t size) {
  if (!handle.IsOpen()) return nullptr;
  return Reopen(static_cast<int>(handle.native()), size, handle.run());
}

#endif

}  // namespace tempalor
