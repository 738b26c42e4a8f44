// The arguments of a Windows process, as the program's other code takes them: WTF-8, with
// wildcards expanded, since no shell on Windows expands them.
#pragma once

#include <string>
#include <vector>

#include "core/command_line_split.h"

namespace tempalor {

// The process's own arguments after its name (GetCommandLineW).
std::vector<std::string> ProcessArguments();

// An unquoted argument with "*" or "?" in its last part names the entries that match, in the
// order of their names, with the folder part as typed; one that matches nothing, or that has
// wildcards in a folder part, stays as it is.
void AppendExpanded(const CommandLineArgument& argument, std::vector<std::string>& out);

}  // namespace tempalor
