// What --version says, in one place for every program, so that none of them drifts: the name
// and version, then the copyright and the licence, as GNU programs give them.
#pragma once

#include <string>
#include <string_view>

namespace tempalor {

// "tempalor-cli 1.0.0\nCopyright (C) 2026 The Tempalor authors\nLizenz MIT: ...\n..."; every
// line ends in a line feed.
std::string VersionText(std::string_view program);

}  // namespace tempalor
