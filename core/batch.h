// The program's one job: a new modification time for every file of a list.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "clock.h"
#include "date_time_entry.h"
#include "failure.h"
#include "file_status.h"
#include "file_system.h"

namespace tempalor {

// What a run is asked to do, as read from the controls when it starts.
struct BatchRequest {
  bool set_date = false;
  bool set_time = false;
  std::string_view date_text;  // read only when set_date
  std::string_view time_text;  // read only when set_time
};

// Where a run reports. The status line shows ComposeBatchLine(entry, file_class, status) for the
// latest entry; handing over the parts lets a window compose only the lines it paints.
class BatchOutlet {
 public:
  virtual ~BatchOutlet() = default;
  virtual void ShowEntry(std::string_view entry, FileClass file_class,
                         const FileStatus& status) = 0;
  // The summary of skipped entries, or the failure that ended the run: an error box.
  virtual void ShowError(const std::string& text) = 0;
};

enum class BatchOutcome {
  NotRun,     // neither switch on
  Completed,  // every entry seen; the summary, if any, has been shown
  Failed,     // a write failed; its box has been shown and the run ended there
};

BatchOutcome ApplyTimestamps(const BatchRequest& request, std::span<const std::string> entries,
                             FileSystem& fs, BatchOutlet& outlet,
                             const Clock& clock = SystemClock(), const Zone& zone = SystemZone());

// The file's old modification time with the date, the time of day, or both replaced.
// Invalid when the old time cannot be broken down or the result cannot be represented.
Timestamp ComposeModificationTime(Timestamp old_mtime, bool set_date, const DateEntry& date,
                                  bool set_time, const TimeEntry& time,
                                  const Zone& zone = SystemZone());

// How many entries of each kind a run passed over.
struct SkipCounts {
  int read_only = 0;
  int directories = 0;
  int network = 0;

  void Count(FileClass file_class);
  int Total() const { return read_only + directories + network; }
};

std::string ComposeSummary(int read_only, int directories, int network);

}  // namespace tempalor
