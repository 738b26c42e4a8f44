// Any status as statx may report it: the modification time, broken down in local time and
// composed again, gives an instant with the same local reading, never an earlier one, and at
// most the daylight-saving difference later (the later of two equal readings); composing the
// file's own fields through the batch's rule gives that same instant. The texts shown for it
// never crash.
#include <sys/stat.h>

#include <string>

#include "core/batch.h"
#include "core/file_system.h"
#include "fuzz_support.h"

using namespace tempalor;

namespace {

std::int64_t Int64At(const std::uint8_t* data, std::size_t offset) {
  std::int64_t v;
  std::memcpy(&v, data + offset, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 30) return 0;
  struct statx sx {};
  sx.stx_mask = fuzz::Int32At(data, 0);
  sx.stx_mode = static_cast<std::uint16_t>(fuzz::Int32At(data, 4));
  // Most instants near the present, some anywhere a 64-bit count reaches.
  const std::int64_t raw = Int64At(data, 8);
  sx.stx_mtime.tv_sec = (data[29] & 1) ? raw : raw % (4LL * 366 * 86400 * 100);
  sx.stx_mtime.tv_nsec = static_cast<std::uint32_t>(fuzz::Int32At(data, 16)) % 1000000000u;
  sx.stx_atime.tv_sec = Int64At(data, 20) >> 8;
  sx.stx_btime.tv_sec = sx.stx_atime.tv_sec / 3;

  const FileStatus status = StatusFromStatx(sx);
  if (status.m_mtime.Seconds() != sx.stx_mtime.tv_sec) fuzz::Require("the seconds moved");
  if (status.m_mtime_ns != static_cast<std::int32_t>(sx.stx_mtime.tv_nsec)) {
    fuzz::Require("the nanoseconds moved");
  }
  (void)ComposeShownTimes(status);
  (void)ComposeInfoBoxText("entry", status);

  const auto fields = BreakDownLocal(status.m_mtime);
  if (!fields) return 0;
  const Timestamp composed = ComposeLocal(*fields);
  if (!composed.IsValid()) fuzz::Require("a reading the zone gave cannot be composed again");
  if (BreakDownLocal(composed) != fields) fuzz::Require("the round trip changed the reading");
  const std::int64_t later = composed.Seconds() - status.m_mtime.Seconds();
  if (later < 0 || later > 3600) {
    fuzz::Require("the round trip moved the instant by " + std::to_string(later) + " s");
  }
  const DateEntry date{fields->year, fields->month, fields->day};
  const TimeEntry time{fields->hour, fields->minute, fields->second};
  if (ComposeModificationTime(status.m_mtime, true, date, true, time) != composed) {
    fuzz::Require("the batch composes the file's own fields elsewhere");
  }
  if (ComposeModificationTime(status.m_mtime, false, date, false, time) != composed) {
    fuzz::Require("with neither switch the file's own reading is not kept");
  }
  return 0;
}
