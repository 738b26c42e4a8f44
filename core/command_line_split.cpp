/*
 * Splits a Windows command line in one forward pass: a single index first skips the program's
 * name, then alternates between passing over blanks and building one argument until the line ends.
 */
#include "command_line_split.h"

namespace tempalor {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<CommandLineArgument> SplitCommandLine(std::u16string_view line) {
  std::size_t i = 0;
  if (i < line.size() && line[i] == u'"') {
    const std::size_t close = line.find(u'"', 1);
    i = close == std::u16string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) ++i;

  std::vector<CommandLineArgument> args;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    CommandLineArgument arg;
    bool in_quotes = false;
    while (i < line.size() && (in_quotes || !IsBlank(line[i]))) {
      // The run is counted before anything is written, since only the character after it decides
      // its meaning: three backslashes and a quote give one backslash and a literal quote.
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.text.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg.text += u'"';
          ++i;
        } else if (in_quotes && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.text += u'"';
          i += 2;
        } else {
          in_quotes = !in_quotes;
          arg.quoted = true;
          ++i;
        }
        continue;
      }
      arg.text.append(backslashes, u'\\');
      // The run may have stopped at the line's end or at a separating blank, neither of which
      // belongs to the argument.
      if (i < line.size() && (in_quotes || !IsBlank(line[i]))) arg.text += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace tempalor
