// Running another program as a whole process, the way a user's script would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tempalor::bench {

struct ProcessResult {
  int exit_code = -1;     // -1 when it did not exit normally
  long peak_rss_kib = 0;  // the child's peak resident memory
  int threads_seen = 0;   // the most threads seen in it, when asked to look
};

struct ProcessIo {
  std::string* output = nullptr;  // its standard output, else a file or thrown away
  std::string output_file;        // a file for its standard output, else /dev/null
  std::string input;              // a file for its standard input, else /dev/null
  // A file for its standard error, else the caller's. A program may act otherwise when its
  // error output is a terminal (the command line does one file at a time then).
  std::string errors;
  // Look at the child's thread count every 0.2 ms until it exits; only for runs not timed.
  bool count_threads = false;
};

inline ProcessIo OutputTo(std::string* output) {
  ProcessIo io;
  io.output = output;
  return io;
}

// Runs argv[0] (looked up in PATH); none when it cannot start.
std::optional<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                        const ProcessIo& io = {});

// This process's own peak resident memory in KiB (VmHWM); unlike the rusage of a child, it
// does not count what the parent had before the child's exec.
long PeakRssKib();

// The full path of a program found in PATH, or empty.
std::string FindProgram(const std::string& name);

// The first line of a file, at most 300 bytes of it; empty when it is empty or cannot be read.
std::string FirstLine(const std::string& path);

}  // namespace tempalor::bench
