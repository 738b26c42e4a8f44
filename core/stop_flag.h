// How a signal asks a run to end: its handler stores the signal's number, every thread of the
// run reads it.
#pragma once

#include <atomic>

namespace tempalor {

using StopFlag = std::atomic<int>;
// A signal handler may touch only what is lock-free.
static_assert(StopFlag::is_always_lock_free);

}  // namespace tempalor
