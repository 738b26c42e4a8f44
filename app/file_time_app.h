// The application object: one modal run of the main dialog between reading and writing the
// settings.
#pragma once

#include <string>

#include "core/settings_store.h"

namespace tempalor::app {

class CFileTimeApp {
 public:
  // The command line is the text after the program's name, as bytes.
  CFileTimeApp(std::string command_line, SettingsStore& store)
      : command_line_(std::move(command_line)), store_(store) {}

  // Reads the settings, runs the main dialog, writes the settings back. Always false: there is
  // no message loop to run afterwards.
  bool InitInstance();

 private:
  std::string command_line_;
  SettingsStore& store_;
};

// The arguments after the program's name, joined with single blanks: one file name.
std::string JoinCommandLine(int argc, char** argv);

}  // namespace tempalor::app
