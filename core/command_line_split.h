// A Windows program gets its command line as one text and splits it itself. These are the
// splitting rules of the C runtime that Windows tools share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tempalor {

struct CommandLineArgument {
  std::u16string text;
  // Whether any of it was in quotes: such an argument is taken as it stands, wildcards too.
  bool quoted = false;
};

// The arguments after the program's name: blanks and tabs separate them outside quotes;
// 2n backslashes before a quote are n backslashes and the quote opens or closes a quoted part,
// 2n+1 are n and a literal quote; "" inside quotes is a literal quote; other backslashes are
// themselves. The program's name ends at the first blank, or at its closing quote, without
// escapes.
std::vector<CommandLineArgument> SplitCommandLine(std::u16string_view line);

}  // namespace tempalor
