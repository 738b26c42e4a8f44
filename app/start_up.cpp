/*
 * Adds two lines to the shared information text and decides from arguments and environment alone
 * whether a display is named; nothing here connects to one.
 */
#include "start_up.h"

#include <string_view>

namespace tempalor::app {
namespace {

// A variable set to an empty text counts as unset.
bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

std::string InfoText(InfoRequest request) {
  return logic::InfoText(
      request,
      {"Optionen von Qt, etwa -platform, nimmt Qt selbst.\n",
       "Ohne Anzeige (weder DISPLAY noch WAYLAND_DISPLAY) endet tempalor mit Status 1.\n"});
}

bool HasDisplay(const std::vector<std::string>& arguments,
                const std::function<const char*(const char*)>& environment) {
  for (const std::string& argument : arguments) {
    // Qt takes its options with one dash or two.
    std::string_view option = argument;
    // One dash is dropped at most: "--platform=offscreen" becomes "-platform=offscreen" and
    // matches, while "---platform" does not.
    if (option.substr(0, 2) == "--") option.remove_prefix(1);
    if (option == "-platform" || option.substr(0, 10) == "-platform=") return true;
  }
  return IsSet(environment("QT_QPA_PLATFORM")) || IsSet(environment("DISPLAY")) ||
         IsSet(environment("WAYLAND_DISPLAY"));
}

}  // namespace tempalor::app
