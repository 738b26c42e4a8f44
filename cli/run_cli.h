// The command-line tool: the window's one job for scripts, with a preview. Everything it does is
// here, so tests run it without a process; main() only wires it to the process's streams.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "core/clock.h"
#include "core/file_system.h"

namespace tempalor {

inline constexpr int kExitSuccess = 0;  // every file written or skipped by rule
inline constexpr int kExitFailure = 1;  // a write failed, or a name had no readable status
inline constexpr int kExitUsage = 2;    // the arguments made no sense; nothing was touched

// args: the arguments after the program's name. in: what "--files-from -" reads.
// Results on out; skip texts, the summary and failures on err.
int RunCli(std::span<const std::string> args, std::istream& in, std::ostream& out,
           std::ostream& err, FileSystem& fs, const Clock& clock);

}  // namespace tempalor
