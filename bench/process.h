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

// Runs argv[0] (looked up in PATH) with its output thrown away; none when it cannot start.
std::optional<ProcessResult> RunProcess(const std::vector<std::string>& argv);

// The full path of a program found in PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace tempalor::bench
