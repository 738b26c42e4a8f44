// The files the window starts with, from the arguments after the program's name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tempalor {

// When the arguments joined with single blanks name something that exists, that is the one
// entry, unchanged (a name with blanks typed without quotes). Otherwise each argument that
// exists is an entry of its own, in the list's order: a file manager hands every selected file
// over whole, one argument each. What does not exist is left out.
std::vector<std::string> CommandLineEntries(const std::vector<std::string>& arguments,
                                            const std::function<bool(const std::string&)>& exists);

}  // namespace tempalor
