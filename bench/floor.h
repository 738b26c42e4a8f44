// What no implementation can avoid: one status read and one time write per file.
#pragma once

#include <span>
#include <string>

namespace tempalor::bench {

// A statx and a utimensat that writes the time it read, per file; returns how many failed.
std::size_t FloorLoop(std::span<const std::string> paths);

}  // namespace tempalor::bench
