/*
 * Gives each benchmark run a calendar day to stamp on files and checks afterwards, from their
 * modification times, that the stamp arrived. The day is a bare year, month and day without a
 * zone: NextRunDate counts it out in UTC, while CountNotShowing holds it against local time.
 * CheckWritten turns that count into a benchmark error.
 */
#include "run_date.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace tempalor::bench {

std::string RunDate::Dotted() const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", day, month, year);
  return buffer;
}

std::string RunDate::Iso() const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

long long RunDate::LocalNoon() const {
  struct tm parts {};
  // struct tm counts years from 1900 and months from 0.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = 12;
  // A negative value lets mktime work out whether summer time holds on that day.
  parts.tm_isdst = -1;
  return static_cast<long long>(mktime(&parts));
}

RunDate NextRunDate() {
  // The files' own times end in 2012.
  static int runs = 0;
  const std::time_t first = 1388534400;  // 2014-01-01 00:00 UTC
  // Steps from noon to noon: runs 0 gives 2014-01-01, runs 31 gives 2014-02-01.
  const std::time_t noon = first + 43200 + std::time_t{86400} * runs++;
  struct tm parts {};
  gmtime_r(&noon, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::size_t CountNotShowing(std::span<const std::string> paths, const RunDate& date,
                            std::string& first) {
  std::size_t missing = 0;
  for (const std::string& path : paths) {
    struct statx sx {};
    bool shows = false;
    // A file that statx can't read counts as not showing the date.
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_MTIME, &sx) == 0) {
      const std::time_t mtime = static_cast<std::time_t>(sx.stx_mtime.tv_sec);
      struct tm parts {};
      shows = localtime_r(&mtime, &parts) != nullptr && parts.tm_year + 1900 == date.year &&
              parts.tm_mon + 1 == date.month && parts.tm_mday == date.day;
    }
    // first is left untouched when no file misses the date.
    if (!shows && missing++ == 0) first = path;
  }
  return missing;
}

bool CheckWritten(benchmark::State& state, std::span<const std::string> paths, const RunDate& date,
                  const std::string& who) {
  std::string first;
  const std::size_t missing = CountNotShowing(paths, date, first);
  if (missing == 0) return true;
  state.SkipWithError((who + " left " + std::to_string(missing) + " of " +
                       std::to_string(paths.size()) + " files without " + date.Iso() +
                       ", the first: " + first)
                          .c_str());
  return false;
}

}  // namespace tempalor::bench
