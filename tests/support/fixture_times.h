// The instants the tests' files and clocks are set to, named once. The texts are Central
// European time, the zone the test binaries pin.
#pragma once

#include <cstdint>

namespace tempalor::testing {

inline constexpr std::int64_t kSummerFile = 1059740530;     // 01.08.2003 14:22:10, summer time
inline constexpr std::int64_t kSummerAtEight = 1059717600;  // 01.08.2003 08:00:00, the same day
inline constexpr std::int64_t kWinterFile = 1043043300;     // 20.01.2003 07:15:00, standard time
inline constexpr std::int64_t kCreatedFile = 1060085007;    // 05.08.2003 14:03:27
inline constexpr std::int64_t kAccessedFile = 1060153200;   // 06.08.2003 09:00:00
// An access time far from every other, so that a write that touches it shows: 14.02.2009.
inline constexpr std::int64_t kOtherAccess = 1234567890;
// "Now" for a date that falls back to today: 10.12.2026, 12:00 UTC.
inline constexpr std::int64_t kToday = 1796904000;

}  // namespace tempalor::testing
