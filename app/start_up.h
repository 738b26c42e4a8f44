// What start-up decides before Qt makes anything: the information options and whether a
// window can be shown at all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "logic/start_info.h"

namespace tempalor::app {

using logic::FindInfoRequest;
using logic::InfoRequest;
// With the lines on Qt's options and on running without a display.
std::string InfoText(InfoRequest request);

// Qt aborts when it finds no display, so this is asked first. A platform named by Qt's own
// option or its variable is Qt's business; otherwise an X or Wayland display must be named.
bool HasDisplay(const std::vector<std::string>& arguments,
                const std::function<const char*(const char*)>& environment);

// German like the window, named as tempalor-cli names itself in its messages.
inline constexpr char kNoDisplayLine[] =
    "tempalor: keine Anzeige für das Fenster: DISPLAY oder WAYLAND_DISPLAY setzen; "
    "für Skripte gibt es tempalor-cli\n";

}  // namespace tempalor::app
