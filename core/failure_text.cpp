/*
 * Copies the class's message and puts the file name over its first "%1" only.
 */
#include "failure_text.h"

namespace tempalor {

std::string ComposeNamedFailureText(FailureClass failure, std::string_view file) {
  std::string text(FailureMessage(failure));
  if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, file);
  return text;
}

}  // namespace tempalor
