/*
 * Finds the first information option among the arguments and builds the German text that answers
 * it; the caller passes the result of the one function to the other.
 */
#include "start_info.h"

#include "core/version_text.h"

namespace tempalor::logic {

// The first match in argument order wins: "a.txt --version --help" gives Version. Only the exact
// spelling counts.
InfoRequest FindInfoRequest(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help") return InfoRequest::Help;
    if (argument == "--version") return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string InfoText(InfoRequest request, const PlatformNotes& notes) {
  switch (request) {
    case InfoRequest::Help: {
      std::string text =
          "Aufruf: tempalor [DATEI]...\n"
          "Öffnet das Fenster, das Datum und Uhrzeit der letzten Änderung von Dateien setzt.\n"
          "\n"
          "Nennen alle Argumente, mit je einem Leerzeichen verbunden, eine vorhandene Datei, ist "
          "sie";
      // This break falls inside a sentence, so a box gets a space and wraps the line itself.
      text += notes.for_box ? ' ' : '\n';
      text += "der eine Eintrag der Liste; sonst ist jedes vorhandene Argument ein Eintrag.\n";
      text += notes.after_arguments;
      text +=
          "\n"
          "      --help      diese Hilfe zeigen\n"
          "      --version   die Version zeigen\n"
          "\n";
      text += notes.at_end;
      text += "Für Skripte: tempalor-cli --help\n";
      return text;
    }
    case InfoRequest::Version:
      return VersionText("tempalor");
    case InfoRequest::None:
      break;
  }
  // None ends here with an empty text.
  return {};
}

}  // namespace tempalor::logic
