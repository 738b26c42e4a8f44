// The application's name: the executable's file name without folder and last extension.
#pragma once

#include <QString>

namespace tempalor::ui {

// Names the settings and is the caption of the program's message boxes; renaming the
// executable renames both.
QString ApplicationName();

}  // namespace tempalor::ui
