// tempalor-cli: the process around RunCli.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/fd_output.h"
#include "cli/list_reader.h"
#include "cli/run_cli.h"

namespace {

tempalor::StopFlag stop_signal = 0;
int stop_wake_write = -1;

void AskToStop(int signal) {
  const int saved_errno = errno;  // the code the signal broke into may be about to read it
  stop_signal = signal;
  if (stop_wake_write >= 0) {
    const ssize_t written = write(stop_wake_write, "", 1);
    (void)written;  // a full pipe is already readable
  }
  errno = saved_errno;
}

// Above the standard descriptors even when one of them is closed, so that none is taken for it.
int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// A read of a list that waits for its writer ends when a stop is asked: no SA_RESTART for a
// signal that breaks the read off, and a pipe the handler writes to for one that comes just
// before the read begins.
void CatchStopSignals() {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    const int read_end = AboveStandardDescriptors(wake[0]);
    stop_wake_write = AboveStandardDescriptors(wake[1]);
    if (read_end >= 0 && stop_wake_write >= 0) tempalor::SetStopWakeDescriptor(read_end);
  }
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  // A closed pipe on standard output or error: whoever read the run is gone, so it ends as it
  // ends for SIGTERM, whatever the disposition the process was started with.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

// Whether a descriptor is /dev/null, where what is written is read by no one.
bool IsDiscarded(int fd) {
  struct stat here {
  }, null{};
  return fstat(fd, &here) == 0 && S_ISCHR(here.st_mode) && stat("/dev/null", &null) == 0 &&
         S_ISCHR(null.st_mode) && here.st_rdev == null.st_rdev;
}

}  // namespace

int main(int argc, char** argv) {
  CatchStopSignals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool out_is_terminal = isatty(STDOUT_FILENO) == 1;
  const bool err_is_terminal = isatty(STDERR_FILENO) == 1;
  // On a terminal each line is handed over before the next file is touched.
  tempalor::FdOutputBuffer out_buffer(STDOUT_FILENO, out_is_terminal);
  tempalor::FdOutputBuffer err_buffer(STDERR_FILENO, true);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  // A message on stderr first hands over what stdout holds, so the two keep their order when
  // they share a terminal or a file.
  err.tie(&out);

  tempalor::FdSource in(STDIN_FILENO);
  const int status = tempalor::RunCli(
      args, {in, out, err, out_is_terminal, err_is_terminal, IsDiscarded(STDOUT_FILENO)},
      {tempalor::RealFileSystem(), tempalor::SystemClock(), &stop_signal, true});
  out.flush();
  return tempalor::StatusAfterOutput(status, out_buffer.Failed(), err);
}
