#include "start_up.h"

#include <string_view>

namespace tempalor::app {
namespace {

constexpr std::string_view kHelp =
    "Aufruf: tempalor [DATEI]...\n"
    "Öffnet das Fenster, das Datum und Uhrzeit der letzten Änderung von Dateien setzt.\n"
    "\n"
    "Nennen alle Argumente, mit je einem Leerzeichen verbunden, eine vorhandene Datei, ist sie\n"
    "der eine Eintrag der Liste; sonst ist jedes vorhandene Argument ein Eintrag.\n"
    "Optionen von Qt, etwa -platform, nimmt Qt selbst.\n"
    "\n"
    "      --help      diese Hilfe zeigen\n"
    "      --version   die Version zeigen\n"
    "\n"
    "Ohne Anzeige (weder DISPLAY noch WAYLAND_DISPLAY) endet tempalor mit Status 1.\n"
    "Für Skripte: tempalor-cli --help\n";

bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

InfoRequest FindInfoRequest(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help") return InfoRequest::Help;
    if (argument == "--version") return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string InfoText(InfoRequest request) {
  switch (request) {
    case InfoRequest::Help:
      return std::string(kHelp);
    case InfoRequest::Version:
      return std::string("tempalor ") + TEMPALOR_VERSION + "\n";
    case InfoRequest::None:
      break;
  }
  return {};
}

bool HasDisplay(const std::vector<std::string>& arguments,
                const std::function<const char*(const char*)>& environment) {
  for (const std::string& argument : arguments) {
    // Qt takes its options with one dash or two.
    std::string_view option = argument;
    if (option.substr(0, 2) == "--") option.remove_prefix(1);
    if (option == "-platform" || option.substr(0, 10) == "-platform=") return true;
  }
  return IsSet(environment("QT_QPA_PLATFORM")) || IsSet(environment("DISPLAY")) ||
         IsSet(environment("WAYLAND_DISPLAY"));
}

}  // namespace tempalor::app
