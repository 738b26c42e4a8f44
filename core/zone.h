// The local time zone, behind a seam so that tests can state their own transitions.
#pragma once

#include <cstdint>
#include <limits>

namespace tempalor {

// What a zone says about an instant, and the instants over which it says the same.
struct ZoneSpan {
  // Seconds east of UTC: the local reading of an instant is the instant plus this.
  std::int64_t offset = 0;
  // Only ever shown; no conversion depends on it.
  bool daylight_saving = false;
  // Seconds since 1970-01-01 00:00:00 UTC: the offset and state hold at every instant of
  // [begin, end), and beyond either bound left at its limit. A zone may give a narrower span than
  // the one between two of its changes.
  std::int64_t begin = std::numeric_limits<std::int64_t>::min();
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
};

class Zone {
 public:
  virtual ~Zone() = default;

  // The span that holds `instant` (seconds since 1970-01-01 00:00:00 UTC); every instant has one.
  virtual ZoneSpan At(std::int64_t instant) const = 0;

  // Looks at the zone's setting again, so that a change made since is seen from now on. Called
  // at the start of a batch and of a display refresh, never within one, so that every time a
  // batch or a refresh handles is read under one zone. A zone that cannot change does nothing.
  virtual void Refresh() const {}
};

// The same offset at every instant: a time that states its own offset, or UTC.
class FixedZone final : public Zone {
 public:
  explicit constexpr FixedZone(std::int64_t offset) : offset_(offset) {}
  ZoneSpan At(std::int64_t) const override { return {offset_, false}; }

 private:
  std::int64_t offset_;
};

inline const Zone& UtcZone() {
  static const FixedZone utc(0);
  return utc;
}

// The zone the system is set to. Safe to use from several threads.
const Zone& SystemZone();

}  // namespace tempalor
