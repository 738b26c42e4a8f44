// tempalor-cli: the process around RunCli.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/fd_output.h"
#include "cli/list_reader.h"
#include "cli/run_cli.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void AskToStop(int signal) {
  stop_signal = signal;
}

// No SA_RESTART: a read of a list that waits for its writer returns, so the run can end.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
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
  const int status =
      tempalor::RunCli(args, {in, out, err, out_is_terminal, err_is_terminal},
                       tempalor::RealFileSystem(), tempalor::SystemClock(), &stop_signal);
  out.flush();
  return tempalor::StatusAfterOutput(status, out_buffer.Failed(), err);
}
