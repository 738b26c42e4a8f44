// Zones that state their changes, so that expectations need no zone data and no environment.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/zone.h"

namespace tempalor::testing {

struct ZoneChange {
  std::int64_t at;  // the first instant of the new offset, seconds since the epoch
  std::int64_t offset;
  bool daylight_saving = false;
};

// A zone of the offset `first` until its first change, then each change's offset until the next.
// Its spans are exactly the stretches between changes. A change set with Change() is seen from
// the next Refresh() on, as the system's zone is.
class FakeZone final : public Zone {
 public:
  explicit FakeZone(std::int64_t first, bool first_daylight_saving = false,
                    std::vector<ZoneChange> changes = {})
      : rules_{first, first_daylight_saving, std::move(changes)}, pending_(rules_) {}

  ZoneSpan At(std::int64_t instant) const override {
    ++questions_;
    const auto& changes = rules_.changes;
    const auto next =
        std::upper_bound(changes.begin(), changes.end(), instant,
                         [](std::int64_t t, const ZoneChange& c) { return t < c.at; });
    ZoneSpan span;
    if (next == changes.begin()) {
      span.offset = rules_.first;
      span.daylight_saving = rules_.first_daylight_saving;
    } else {
      span.offset = std::prev(next)->offset;
      span.daylight_saving = std::prev(next)->daylight_saving;
      span.begin = std::prev(next)->at;
    }
    if (next != changes.end()) span.end = next->at;
    return span;
  }

  void Refresh() const override {
    ++refreshes_;
    rules_ = pending_;
  }

  // The rules the zone takes on at its next refresh.
  void Change(const FakeZone& to) { pending_ = to.rules_; }

  int Refreshes() const { return refreshes_; }
  int Questions() const { return questions_; }

 private:
  struct Rules {
    std::int64_t first;
    bool first_daylight_saving;
    std::vector<ZoneChange> changes;
  };
  mutable Rules rules_;
  Rules pending_;
  mutable int refreshes_ = 0;
  mutable int questions_ = 0;
};

}  // namespace tempalor::testing
