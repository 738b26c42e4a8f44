// The contents of the file a status read's handle names: the file checked is the file read,
// and reading it leaves its access time where the system allows.
#pragma once

#include <memory>

#include "content_source.h"
#include "core/file_system.h"

namespace tempalor {

// A source over the regular file that `handle` (a status read's handle, used on its own thread)
// was opened on; none for a directory, a device, a FIFO or a file that cannot be opened for
// reading. Linux opens it anew through /proc/thread-self/fd, so that a thread with a descriptor
// table of its own reads its own handle's file, with O_NOATIME where the file's owner permits
// it; Windows opens a read handle and tells it to leave the access time. Where neither holds,
// the access time may move, and the caller puts it back.
std::unique_ptr<ContentSource> OpenContent(const EntryHandle& handle);
// The same for a handle whose status, read through it, says it is a regular file of this size:
// one call fewer for each file of a long run.
std::unique_ptr<ContentSource> OpenRegularContent(const EntryHandle& handle, std::uint64_t size);

}  // namespace tempalor
