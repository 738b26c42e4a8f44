/*
 * Joins the program's name, the build's version and fixed licence lines into one text;
 * TEMPALOR_VERSION must be a string literal, because it is pasted between two others.
 */
#include "version_text.h"

#ifndef TEMPALOR_VERSION
#error "TEMPALOR_VERSION must be defined by the build"
#endif

namespace tempalor {

// The holder and year of LICENSE and debian/copyright.
std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " " TEMPALOR_VERSION "\n";
  text +=
      "Copyright (C) 2026 The Tempalor authors\n"
      "Lizenz MIT: <https://opensource.org/licenses/MIT>.\n"
      "Dies ist freie Software: Sie können sie ändern und weitergeben.\n"
      "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n";
  return text;
}

}  // namespace tempalor
