/*
 * Starts a program with its standard streams redirected, waits for it, and reports its exit code,
 * peak memory and, on request, its thread count. RunProcess keeps a strict order: make the pipe,
 * spawn, close its own write end, drain the output, and only then wait, so a child with more
 * output than the pipe holds cannot block for good. The other functions read /proc, search PATH
 * and fetch the start of a captured error file. Failure comes back as an empty optional, a zero or
 * an empty string.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace tempalor::bench {
namespace {

// Zero when no count can be read; the max in RunProcess then ignores it.
int ThreadsOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* status = std::fopen(path, "r");
  if (status == nullptr) return 0;
  char line[256];
  int threads = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
  }
  std::fclose(status);
  return threads;
}

}  // namespace

std::optional<ProcessResult> RunProcess(const std::vector<std::string>& argv, const ProcessIo& io) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes as its standard
  // output stays open.
  if (io.output != nullptr && pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   io.input.empty() ? "/dev/null" : io.input.c_str(), O_RDONLY, 0);
  if (io.output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  } else if (!io.output_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, io.output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!io.errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, io.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (io.output != nullptr) {
    // While this write end is open, the read below would not see the end of the output.
    close(pipe_fds[1]);
    if (error == 0) {
      char buffer[4096];
      for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        io.output->append(buffer, static_cast<std::size_t>(n));
      }
    }
    close(pipe_fds[0]);
  }
  if (error != 0) return std::nullopt;

  ProcessResult result;
  int status = 0;
  struct rusage usage {};
  for (;;) {
    // With WNOHANG a result of 0 means still running, so the loop samples and sleeps; otherwise
    // the call blocks. wait4 gives the usage of this child alone.
    const pid_t got = wait4(pid, &status, io.count_threads ? WNOHANG : 0, &usage);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (got == 0) {
      result.threads_seen = std::max(result.threads_seen, ThreadsOf(pid));
      const struct timespec pause = {0, 200000};
      nanosleep(&pause, nullptr);
    }
  }
  // A child ended by a signal has no exit code and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_rss_kib = usage.ru_maxrss;
  return result;
}

long PeakRssKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // The last entry has no colon and leaves rest empty, which ends the loop. An empty entry, as
    // in "/bin::/usr/bin", means the current folder.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string FirstLine(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return {};
  // 300 bytes and the closing NUL.
  char line[301] = {};
  const bool got = std::fgets(line, sizeof line, in) != nullptr;
  std::fclose(in);
  if (!got) return {};
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace tempalor::bench
