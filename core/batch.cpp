#include "batch.h"

#include <cstdio>

#include "res/strings.h"

namespace tempalor {

Timestamp ComposeModificationTime(Timestamp old_mtime, bool set_date, const DateEntry& date,
                                  bool set_time, const TimeEntry& time, const Zone& zone) {
  auto fields = BreakDownLocal(old_mtime, zone);
  if (!fields) return {};
  if (set_date) {
    fields->year = date.year;
    fields->month = date.month;
    fields->day = date.day;
  }
  if (set_time) {
    fields->hour = time.hour;
    fields->minute = time.minute;
    fields->second = time.second;
  }
  return ComposeLocal(*fields, zone);
}

std::string ComposeSummary(int read_only, int directories, int network) {
  const std::string pattern(LoadString(IDS_SUMMARY));
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), read_only, directories, network);
  return buffer;
}

void SkipCounts::Count(FileClass file_class) {
  switch (file_class) {
    case FileClass::Network:
      ++network;
      break;
    case FileClass::Directory:
      ++directories;
      break;
    case FileClass::ReadOnly:
      ++read_only;
      break;
    case FileClass::Plain:
      break;
  }
}

BatchOutcome ApplyTimestamps(const BatchRequest& request, std::span<const std::string> entries,
                             FileSystem& fs, BatchOutlet& outlet, const Clock& clock,
                             const Zone& zone) {
  if (!request.set_date && !request.set_time) return BatchOutcome::NotRun;
  // One zone for the whole run: a change made meanwhile is seen by the next one.
  zone.Refresh();

  // Parsed once, so a date that falls back to today is the same day for every file.
  DateEntry date;
  TimeEntry time;
  if (request.set_date) date = ParseDateEntry(request.date_text, clock, zone);
  if (request.set_time) time = ParseTimeEntry(request.time_text);

  SkipCounts skipped;
  for (const std::string& entry : entries) {
    const auto status = fs.GetStatus(entry);
    if (!status) continue;
    const FileClass file_class = ClassifyEntry(entry, *status);
    if (file_class != FileClass::Plain) {
      skipped.Count(file_class);
      outlet.ShowEntry(entry, file_class, *status);
      continue;
    }
    const Timestamp mtime = ComposeModificationTime(status->m_mtime, request.set_date, date,
                                                    request.set_time, time, zone);
    // A time that has no calendar form, or none to go to, is left as it is.
    if (!mtime.IsValid()) continue;
    outlet.ShowEntry(entry, file_class, *status);
    if (const auto error = fs.SetModificationTime(entry, status.handle(), mtime)) {
      outlet.ShowError(ComposeFailureText(error->failure));
      return BatchOutcome::Failed;
    }
  }

  if (skipped.Total() > 0) {
    outlet.ShowError(ComposeSummary(skipped.read_only, skipped.directories, skipped.network));
  }
  return BatchOutcome::Completed;
}

}  // namespace tempalor
