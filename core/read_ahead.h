// The window's run on worker threads: they read, compose and write the list's entries, group by
// group, while the caller's thread takes what the run did in list order and shows it. Each
// worker opens, writes and closes its own handles (in a descriptor table of its own where the
// system gives one), so that nothing the kernel keeps of a file moves between threads.
#pragma once

#include <cstddef>

#include "batch.h"
#include "clock.h"
#include "entry_list.h"
#include "file_system.h"
#include "zone.h"

namespace tempalor {

// How many entries a worker reads before it writes them: fewer hand-overs between workers. A
// worker holds each one's handle between reading and writing it, so a low descriptor limit
// makes groups smaller.
inline constexpr std::size_t kWindowGroup = 256;

// Workers for the window's run: the CPUs this process may run on less the window's own, 2 to 4
// (1 on one CPU).
unsigned WindowWorkers();

// As ApplyTimestamps over the list, on `workers` threads: the same files written with the same
// times, the same entries shown in the same order, the same boxes. The writes are made one after
// the other in list order, so that a failed write still ends the run with nothing after it
// touched, and a file named twice (a link, a name listed again) gets at its second turn what it
// would get in a run on one thread. Statuses are read up to a few groups ahead of the writes. The
// caller's thread shows every box, and only once every worker has stopped. A worker out of
// descriptors while it holds a group's handles leaves the rest of that group to the caller's
// thread, which reads and writes it at the group's turn as a run on one thread would.
// The file system's reads and the zone must be safe from several threads at once; writes come
// from one thread at a time.
BatchOutcome ApplyTimestampsOnWorkers(const BatchRequest& request, const EntryList& entries,
                                      FileSystem& fs, BatchOutlet& outlet, unsigned workers,
                                      std::size_t group = kWindowGroup,
                                      const Clock& clock = SystemClock(),
                                      const Zone& zone = SystemZone());

}  // namespace tempalor
