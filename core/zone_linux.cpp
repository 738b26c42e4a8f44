// The system's zone through the C library's own reading of the zone data.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zone.h"

namespace tempalor {
namespace {

// The C library offers no list of a zone's changes, only the reading at an instant, so a span is
// found by probing: every kStep through kReach on either side, each change narrowed down to the
// second. A change and its undoing within kStep would go unseen; the zone data has none closer
// than four days.
constexpr std::int64_t kStep = 86400;
constexpr std::int64_t kReach = 48 * 86400;
// The C library reads no years beyond an int; the zone's furthest reading holds beyond these.
constexpr std::int64_t kFirstProbe = -(std::int64_t{1} << 52);
constexpr std::int64_t kLastProbe = std::int64_t{1} << 52;

struct Reading {
  std::int64_t offset = 0;
  bool daylight_saving = false;
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading Read(std::int64_t instant) {
  const time_t t = static_cast<time_t>(std::clamp(instant, kFirstProbe, kLastProbe));
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return {};
  return {local.tm_gmtoff, local.tm_isdst > 0};
}

// The first instant of (same, other] that does not read as `reading`; `other` does not.
std::int64_t FirstOther(std::int64_t same, std::int64_t other, const Reading& reading) {
  while (other - same > 1) {
    const std::int64_t mid = same + (other - same) / 2;
    (Read(mid) == reading ? same : other) = mid;
  }
  return other;
}

// The last instant of [other, same) that does not read as `reading`, plus one.
std::int64_t FirstSameAfter(std::int64_t other, std::int64_t same, const Reading& reading) {
  while (same - other > 1) {
    const std::int64_t mid = other + (same - other) / 2;
    (Read(mid) == reading ? same : other) = mid;
  }
  return same;
}

// The span of `instant`, probed no further than the instants `lowest` and `highest`, where spans
// already known begin: what lies beyond them is known.
ZoneSpan Probe(std::int64_t instant, std::int64_t lowest, std::int64_t highest) {
  const Reading reading = Read(instant);
  ZoneSpan span{reading.offset, reading.daylight_saving, instant, instant};

  if (instant >= kLastProbe) {
    span.end = ZoneSpan{}.end;
  } else {
    std::int64_t same = instant;
    const std::int64_t last = std::min({instant + kReach, kLastProbe, std::max(highest, instant)});
    for (;;) {
      const std::int64_t next = std::min(same + kStep, last);
      if (Read(next) != reading) {
        span.end = FirstOther(same, next, reading);
        break;
      }
      same = next;
      if (same == last) {
        span.end = same == kLastProbe ? ZoneSpan{}.end : same + 1;
        break;
      }
    }
  }

  if (instant <= kFirstProbe) {
    span.begin = ZoneSpan{}.begin;
  } else {
    std::int64_t same = instant;
    const std::int64_t first = std::max({instant - kReach, kFirstProbe, std::min(lowest, instant)});
    for (;;) {
      const std::int64_t next = std::max(same - kStep, first);
      if (Read(next) != reading) {
        span.begin = FirstSameAfter(next, same, reading);
        break;
      }
      same = next;
      if (same == first) {
        span.begin = same == kFirstProbe ? ZoneSpan{}.begin : same;
        break;
      }
    }
  }
  return span;
}

// What a file the C library may read the zone from was when last looked at: its identity and
// its last change, or that there was none.
struct FileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
  friend bool operator==(const FileState& a, const FileState& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
  }
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Where the C library reads the zone from: the TZ setting, the folder of zone files, and the
// files it may read (the default zone, the one TZ names, the rules a bare TZ rule borrows).
// While all of it stays as it was, so do the C library's readings: it rereads the default zone's
// file only when that file's identity or modification time moved, and a TZ it has read before not
// at all.
struct ZoneSource {
  std::optional<std::string> tz, folder;
  FileState fallback, named, rules;
  friend bool operator==(const ZoneSource&, const ZoneSource&) = default;
};

ZoneSource CurrentSource() {
  ZoneSource source;
  const char* tz = std::getenv("TZ");
  const char* folder = std::getenv("TZDIR");
  if (tz != nullptr) source.tz = tz;
  if (folder != nullptr) source.folder = folder;
  const std::string zones = folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo";
  source.fallback = StateOf("/etc/localtime");
  source.rules = StateOf(zones + "/posixrules");
  if (tz != nullptr) {
    std::string name = *tz == ':' ? tz + 1 : tz;
    if (name.empty()) name = "Universal";
    source.named = StateOf(name.front() == '/' ? name : zones + "/" + name);
  }
  return source;
}

bool SameReading(const ZoneSpan& a, const ZoneSpan& b) {
  return a.offset == b.offset && a.daylight_saving == b.daylight_saving;
}

// Spans found since the zone was last looked at, disjoint and in order; spans that touch and say
// the same are one. A batch's files mostly lie in a few spans, so most questions cost a search.
class SystemZoneImpl final : public Zone {
 public:
  ZoneSpan At(std::int64_t instant) const override {
    // Each thread keeps the span it last used, good until the next refresh: a batch's files
    // mostly lie in one span, and then no question takes the lock.
    thread_local LastSpan last;
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    if (last.generation == generation && last.span.begin <= instant && instant < last.span.end) {
      return last.span;
    }
    const ZoneSpan span = Find(instant);
    last = {generation, span};
    return span;
  }

  void Refresh() const override {
    std::lock_guard lock(mutex_);
    // Looked at before the C library reads: a file changed in between is then seen as changed
    // at the next refresh.
    ZoneSource source = CurrentSource();
    tzset();
    // Spans found under the same setting and files still hold: a window that runs batch after
    // batch probes each span once.
    if (source_ && *source_ == source) return;
    source_ = std::move(source);
    spans_.clear();
    generation_.fetch_add(1, std::memory_order_release);
  }

 private:
  struct LastSpan {
    std::uint64_t generation = 0;
    ZoneSpan span{0, false, 0, 0};  // holds no instant
  };

  ZoneSpan Find(std::int64_t instant) const {
    std::lock_guard lock(mutex_);
    auto after = std::upper_bound(spans_.begin(), spans_.end(), instant,
                                  [](std::int64_t t, const ZoneSpan& s) { return t < s.begin; });
    if (after != spans_.begin() && instant < std::prev(after)->end) return *std::prev(after);
    // Probed as far as the known spans on either side, their own last and first instants
    // included: a span that reads the same there joins them.
    const std::int64_t lowest =
        after != spans_.begin() ? std::prev(after)->end - 1 : ZoneSpan{}.begin;
    const std::int64_t highest = after != spans_.end() ? after->begin : ZoneSpan{}.end;
    ZoneSpan span = Probe(instant, lowest, highest);
    // Spans that overlap or touch the new one and say the same become part of it. Read from the
    // same zone, no other can overlap it; should the zone have changed under the process all the
    // same, the spans already given keep their word.
    auto first = after;
    while (first != spans_.begin() && std::prev(first)->end >= span.begin &&
           SameReading(*std::prev(first), span)) {
      --first;
      span.begin = std::min(span.begin, first->begin);
    }
    if (first != spans_.begin()) span.begin = std::max(span.begin, std::prev(first)->end);
    auto last = after;
    while (last != spans_.end() && last->begin <= span.end && SameReading(*last, span)) {
      span.end = std::max(span.end, last->end);
      ++last;
    }
    if (last != spans_.end()) span.end = std::min(span.end, last->begin);
    spans_.insert(spans_.erase(first, last), span);
    return span;
  }

  mutable std::atomic<std::uint64_t> generation_{1};
  mutable std::mutex mutex_;
  mutable std::vector<ZoneSpan> spans_;
  mutable std::optional<ZoneSource> source_;  // what spans_ were read from
};

}  // namespace

const Zone& SystemZone() {
  static const SystemZoneImpl zone;
  return zone;
}

}  // namespace tempalor
