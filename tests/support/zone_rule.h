// The composition rule worked the slow way from a zone's list of changes, as an oracle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "fake_zone.h"

namespace tempalor::testing {

struct ZoneRules {
  std::int64_t first = 0;
  bool first_daylight_saving = false;
  std::vector<ZoneChange> changes;  // in order of time
};

inline const ZoneChange* ChangeInForce(std::int64_t t, const ZoneRules& rules) {
  const auto next =
      std::upper_bound(rules.changes.begin(), rules.changes.end(), t,
                       [](std::int64_t instant, const ZoneChange& c) { return instant < c.at; });
  return next == rules.changes.begin() ? nullptr : &*std::prev(next);
}

inline std::int64_t OffsetAt(std::int64_t t, const ZoneRules& rules) {
  const ZoneChange* c = ChangeInForce(t, rules);
  return c != nullptr ? c->offset : rules.first;
}

inline bool DaylightSavingAt(std::int64_t t, const ZoneRules& rules) {
  const ZoneChange* c = ChangeInForce(t, rules);
  return c != nullptr ? c->daylight_saving : rules.first_daylight_saving;
}

// The instant whose reading is `wall` (seconds of the wall clock read as UTC): every offset the
// zone ever uses is tried and the latest instant that really has it wins; failing that, the
// change whose readings jump over `wall` gives `wall` minus the offset after it.
inline std::optional<std::int64_t> ComposeByRule(std::int64_t wall, const ZoneRules& rules) {
  std::set<std::int64_t> offsets{rules.first};
  for (const ZoneChange& c : rules.changes) offsets.insert(c.offset);
  std::optional<std::int64_t> latest;
  for (const std::int64_t offset : offsets) {
    const std::int64_t t = wall - offset;
    if (OffsetAt(t, rules) == offset && (!latest || t > *latest)) latest = t;
  }
  if (latest) return latest;
  std::int64_t before = rules.first;
  for (const ZoneChange& c : rules.changes) {
    if (c.at + before <= wall && wall < c.at + c.offset) return wall - c.offset;
    before = c.offset;
  }
  return std::nullopt;
}

inline FakeZone ZoneOf(const ZoneRules& rules) {
  return FakeZone(rules.first, rules.first_daylight_saving, rules.changes);
}

}  // namespace tempalor::testing
