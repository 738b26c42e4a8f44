// Running another program as a whole process, the way a user's script would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tempalor::bench {

struct ProcessResult {
  int exit_code = -1;     // -1 when it did not exit normally
  long peak_rss_kib = 0;  // the child's peak resident memory
};

// Runs argv[0] (looked up in PATH); none when it cannot start. Its output goes into output
// when one is given, else it is thrown away.
std::optional<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                        std::string* output = nullptr);

// This process's own peak resident memory in KiB (VmHWM); unlike the rusage of a child, it
// does not count what the parent had before the child's exec.
long PeakRssKib();

// The full path of a program found in PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace tempalor::bench
