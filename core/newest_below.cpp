/*
 * Keeps running maxima on a stack: a file counts for the innermost folder, and Leave passes that
 * folder's result to its parent.
 */
#include "newest_below.h"

namespace tempalor {
namespace {

bool Later(const NewTime& a, const NewTime& b) {
  if (a.mtime.Seconds() != b.mtime.Seconds()) return a.mtime.Seconds() > b.mtime.Seconds();
  // Decides only within the same second.
  return a.nanoseconds > b.nanoseconds;
}

}  // namespace

void NewestBelow::Offer(const NewTime& time) {
  if (newest_.empty()) return;
  std::optional<NewTime>& newest = newest_.back();
  if (!newest || Later(time, *newest)) newest = time;
}

void NewestBelow::File(const FileStatus& status) {
  if (!status.m_mtime.IsValid()) return;
  Offer({status.m_mtime, status.m_mtime_ns});
}

std::optional<NewTime> NewestBelow::Leave() {
  if (newest_.empty()) return std::nullopt;
  const std::optional<NewTime> newest = newest_.back();
  // Popped first, so that Offer finds the parent on top, or nothing after the outermost folder.
  newest_.pop_back();
  if (newest) Offer(*newest);
  return newest;
}

}  // namespace tempalor
