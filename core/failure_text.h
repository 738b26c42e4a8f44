// The message of a failed file operation that names its file, as a command line must.
#pragma once

#include <string>
#include <string_view>

#include "res/strings.h"

namespace tempalor {

// The class's message with the file in place of "%1"; the file is data, never a pattern.
std::string ComposeNamedFailureText(FailureClass failure, std::string_view file);

}  // namespace tempalor
