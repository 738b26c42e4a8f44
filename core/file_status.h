// A file's status as the program reads it, the class of a list entry, and the texts about a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timestamp.h"

namespace tempalor {

inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;

struct FileStatus {
  Timestamp m_btime;  // creation (birth); the modification time where the file system keeps none
  Timestamp m_mtime;  // last modification
  Timestamp m_atime;  // last access; the modification time where the file system keeps none
  // The parts of a second, kept for writes that copy a time exactly; no text shows them.
  std::int32_t m_mtime_ns = 0;
  std::int32_t m_atime_ns = 0;
  std::int32_t m_btime_ns = 0;
  bool m_btime_reported = false;  // the system reported a creation time: m_btime is its own
  // A regular file (POSIX): its contents may be read without waiting on a pipe or a device.
  bool m_regular = false;
  std::int64_t m_size = 0;
  std::uint8_t m_attribute = 0;
  // Which file it is: two names of one file show the same. Both 0 where that is not known.
  std::uint64_t m_device = 0;
  std::uint64_t m_inode = 0;
  friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

// Whether two statuses were read of one file (device and inode; volume and file index on
// Windows), whatever its times.
inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.m_device == b.m_device && a.m_inode == b.m_inode;
}

// A time to write, to the nanosecond. For a modification time a rule composes, an invalid one
// means the file has no new time and is left as it is.
struct NewTime {
  Timestamp mtime;
  std::int32_t nanoseconds = 0;
  friend bool operator==(const NewTime&, const NewTime&) = default;
};

// The times of a file a run may set.
enum class TimeKind : std::uint8_t { Modified, Accessed, Created };
inline constexpr TimeKind kTimeKinds[] = {TimeKind::Modified, TimeKind::Accessed,
                                          TimeKind::Created};

// Which of them a run sets: the modification time alone unless the command line says more.
struct TimeSelection {
  bool modified = true;
  bool accessed = false;
  bool created = false;
  bool Has(TimeKind kind) const {
    return kind == TimeKind::Modified ? modified : kind == TimeKind::Accessed ? accessed : created;
  }
  bool OnlyModified() const { return modified && !accessed && !created; }
  friend bool operator==(const TimeSelection&, const TimeSelection&) = default;
};

// One of the file's times, to the nanosecond.
NewTime TimeOf(const FileStatus& status, TimeKind kind);

// The status with the chosen time in place of the modification time: a rule that makes a
// modification time from a file's own makes any of its times from that time.
FileStatus WithTimeAsModified(const FileStatus& status, TimeKind kind);

enum class FileClass { Network, Directory, ReadOnly, Plain };

// By the text first (two leading backslashes), then by the attributes.
FileClass ClassifyEntry(std::string_view entry, const FileStatus& status);

// Why an entry of class Network, Directory or ReadOnly is left unchanged.
std::string ComposeSkipText(FileClass file_class, std::string_view entry);

// "<entry> <old date> <old time>", shown while a file is written.
std::string ComposeProgressLine(std::string_view entry, const FileStatus& status,
                                const Zone& zone = SystemZone());
// The same line appended to a buffer, so a caller writing many lines can reuse one.
void AppendProgressLine(std::string& line, std::string_view entry, const FileStatus& status,
                        const Zone& zone = SystemZone());
// With the date and time formats (IDS_DATE_FORMAT, IDS_TIME_FORMAT) looked up once by the caller.
void AppendProgressLine(std::string& line, std::string_view entry, const FileStatus& status,
                        const Zone& zone, std::string_view date_format,
                        std::string_view time_format);

// What the batch shows for an entry: the skip text, or the progress line for a Plain one.
std::string ComposeBatchLine(std::string_view entry, FileClass file_class, const FileStatus& status,
                             const Zone& zone = SystemZone());

// "<created> erstellt; <accessed> letzter Zugriff".
std::string ComposeStatusLine(const FileStatus& status, const Zone& zone = SystemZone());

std::string ComposeInfoBoxText(std::string_view entry, const FileStatus& status,
                               const Zone& zone = SystemZone());

// "2/5" for the entry at index 1 of five.
std::string ComposeInfoBoxCaption(int index, int count);

// The three texts the window shows for a file: current date, current time and status line.
struct ShownTimes {
  std::string date;
  std::string time;
  std::string status_line;
};
ShownTimes ComposeShownTimes(const FileStatus& status, const Zone& zone = SystemZone());

}  // namespace tempalor
