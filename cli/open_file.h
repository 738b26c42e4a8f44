// Files the tool reads whole (a log, a table of times), opened so that a name leading to a FIFO
// or a device is told before anything is read from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tempalor {

// What kind of file a name is that cannot be read to its end.
enum class NotAFile { None, Directory, Fifo, Device, Other };

// Through the C library, so that one reader serves every system: names reach it unchanged (as
// UTF-16 on Windows). On Linux a FIFO without a writer opens at once, and the access time stays
// where the system lets us. Null with errno set when it fails.
std::FILE* OpenFile(const std::string& path, bool append);

// What the open file is, links followed; `size` its length. A failed look says None: the read
// that follows will tell.
NotAFile KindOfOpenFile(std::FILE* file, std::uint64_t& size);

}  // namespace tempalor
