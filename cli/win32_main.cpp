// tempalor-cli on Windows: the process around RunCli.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/list_reader.h"
#include "cli/run_cli.h"
#include "cli/win32_arguments.h"
#include "cli/win32_output.h"

namespace {

tempalor::StopFlag stop_signal = 0;

// Ctrl+C and Ctrl+Break end the run after the current file, as SIGINT does on Linux; closing the
// console, logging off and shutting down as SIGTERM does. The handler runs on a thread of its
// own; the run sees the flag before its next file. For the last three the system ends the
// process once the handler returns, so the handler waits for the run to end it first (the
// system allows a few seconds).
BOOL WINAPI AskToStop(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    stop_signal = SIGINT;
    return TRUE;
  }
  stop_signal = SIGTERM;
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

int main() {
  SetConsoleCtrlHandler(AskToStop, TRUE);
  // Lists arrive as bytes: no CRLF translation, and a byte 0x1A does not end them.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);

  const std::vector<std::string> args = tempalor::ProcessArguments();
  tempalor::Win32OutputBuffer out_buffer(GetStdHandle(STD_OUTPUT_HANDLE), false);
  tempalor::Win32OutputBuffer err_buffer(GetStdHandle(STD_ERROR_HANDLE), true);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  // A message on stderr first hands over what stdout holds, so the two keep their order when
  // they share a console or a file.
  err.tie(&out);

  tempalor::FdSource in(_fileno(stdin));
  const int status =
      tempalor::RunCli(args, {in, out, err, out_buffer.IsConsole(), err_buffer.IsConsole()},
                       {tempalor::RealFileSystem(), tempalor::SystemClock(), &stop_signal, true});
  out.flush();
  return tempalor::StatusAfterOutput(status, out_buffer.Failed(), err);
}
