// tempalor-cli: the process around RunCli.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/fd_output.h"
#include "cli/run_cli.h"

int main(int argc, char** argv) {
  // Lets std::cin read stdin in blocks: lists from find run to 100,000 names and more.
  std::ios::sync_with_stdio(false);

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tempalor::FdOutputBuffer out_buffer(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
  tempalor::FdOutputBuffer err_buffer(STDERR_FILENO, true);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  // A message on stderr first hands over what stdout holds, so the two keep their order when
  // they share a terminal or a file.
  err.tie(&out);

  int status = tempalor::RunCli(args, std::cin, out, err, tempalor::RealFileSystem(),
                                tempalor::SystemClock());
  out.flush();
  if (out_buffer.Failed()) {
    err << "tempalor-cli: Die Ausgabe konnte nicht geschrieben werden.\n";
    err.flush();
    if (status == tempalor::kExitSuccess) status = tempalor::kExitFailure;
  }
  return status;
}
