// The application object: one modal run of the main dialog between reading and writing the
// settings.
#pragma once

#include <string>
#include <vector>

#include "core/settings_store.h"

namespace tempalor::app {

class CFileTimeApp {
 public:
  // The files named on the command line, as bytes, in the list's order.
  CFileTimeApp(std::vector<std::string> command_line_files, SettingsStore& store)
      : command_line_files_(std::move(command_line_files)), store_(store) {}

  // Reads the settings, runs the main dialog, writes the settings back. Always false: there is
  // no message loop to run afterwards.
  bool InitInstance();

 private:
  std::vector<std::string> command_line_files_;
  SettingsStore& store_;
};

}  // namespace tempalor::app
