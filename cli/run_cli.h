// The command-line tool: the window's one job for scripts, with a preview. Everything it does is
// here, so tests run it without a process; main() only wires it to the process's streams.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "cli/list_reader.h"
#include "core/clock.h"
#include "core/file_system.h"
#include "core/path_syntax.h"
#include "core/tree_walk.h"

namespace tempalor {

inline constexpr int kExitSuccess = 0;  // every file written or skipped by rule
inline constexpr int kExitFailure = 1;  // a name had no readable status or could not be written
inline constexpr int kExitUsage = 2;    // the arguments made no sense, or a list could not be read
// Stopped by a signal after the current file: 128 plus the signal's number.

struct CliStreams {
  ByteSource& in;     // what "--files-from -" reads
  std::ostream& out;  // the texts as understood, then a line for each file changed
  std::ostream& err;  // skip texts, failures, the summary
  // Names are shown escaped on a terminal, as their bytes elsewhere.
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  // Standard output goes where no one reads it (/dev/null): its lines for each file are not
  // composed.
  bool out_is_discarded = false;
};

// What a run works on, given by its caller.
struct CliSystem {
  FileSystem& fs;
  const Clock& clock;
  // Set by a signal handler to the signal that asks the run to end after the current file.
  const StopFlag* stop = nullptr;
  // The file system's calls are safe from several threads at once: --jobs may use them so.
  bool parallel_safe = false;
  // How -R reads folders; none: the system's own.
  FolderReader* folders = nullptr;
};

// What --help prints on the system of that syntax: the signals and find on Linux, the
// console's keys and a list file on Windows.
std::string HelpText(PathSyntax syntax);

// args: the arguments after the program's name.
int RunCli(std::span<const std::string> args, const CliStreams& io, const CliSystem& system);

// The exit status once standard output has been flushed: output that could not be written is a
// failure, and is said on err.
int StatusAfterOutput(int status, bool output_failed, std::ostream& err);

}  // namespace tempalor
