/*
 * Turns the program's arguments into start entries, asking the caller's exists about the joined
 * text first and about each argument only when that fails.
 */
#include "command_line.h"

#include "core/entry_order.h"

namespace tempalor {

std::vector<std::string> CommandLineEntries(const std::vector<std::string>& arguments,
                                            const std::function<bool(const std::string&)>& exists) {
  if (arguments.empty()) return {};
  std::string joined;
  for (const std::string& argument : arguments) {
    // Comparing addresses singles out the first argument even when a later one has equal text.
    if (&argument != &arguments.front()) joined += ' ';
    joined += argument;
  }
  if (exists(joined)) return {joined};
  std::vector<std::string> entries;
  for (const std::string& argument : arguments) {
    if (exists(argument)) entries.push_back(argument);
  }
  SortEntries(entries);
  return entries;
}

}  // namespace tempalor
