// What no implementation can avoid: one status read and one time write per file.
#pragma once

#include <span>
#include <string>

namespace tempalor::bench {

// A statx and a utimensat that writes the time it read, per file; returns how many failed.
std::size_t FloorLoop(std::span<const std::string> paths);

// The same through one handle a file, so that the file read is the file written: an open with
// O_PATH, a statx and a utimensat on the descriptor, and its close.
std::size_t HandleFloorLoop(std::span<const std::string> paths);

// The same calls made as the program makes them: each name opened in its folder, which is held
// open while names in it follow one another, and the descriptors closed 64 at a time.
std::size_t FolderHandleFloorLoop(std::span<const std::string> paths);

}  // namespace tempalor::bench
