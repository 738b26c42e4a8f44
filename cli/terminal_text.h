// Names as a terminal may show them: a name is data, never a command to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tempalor {

// The name as it is when it holds no control character; otherwise in single quotes with every
// control character (C0, DEL, C1) and every byte that is no part of valid UTF-8 as a
// backslash and three octal digits, and backslash and quote escaped: 'evil\033[2Jname'.
std::string EscapeForTerminal(std::string_view name);

}  // namespace tempalor
