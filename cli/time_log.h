// The log of old times that --save-times writes and --restore reads: one line per changed file,
// readable by a person, exact for any name.
//
//   # tempalor-cli Zeitenprotokoll 2
//   2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z - modified 1A2B3C4D
//   /home/ute/Urlaub\nbild.jpg
//
// A record holds the old modification, access and creation time (UTC, to the nanosecond; "-"
// for a creation time the system did not report), the times the run changes (a comma list of
// "modified", "accessed", "created" in that order), the CRC-32 of the rest of the line in hex,
// and the file's absolute name, as the handle that was written names it: its bytes as they are,
// except a backslash as "\\", a line feed as "\n", a blank at the end and any other control byte
// or byte outside valid UTF-8 as "\xHH". Lines that are empty or begin with "#" say nothing.
//
// Version 1 logs hold the modification and access time, the checksum and the name as it was
// given, relative to the working folder of the run that wrote it; they are still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/open_file.h"
#include "core/failure.h"
#include "core/path_syntax.h"
#include "core/timestamp.h"

namespace tempalor {

inline constexpr int kTimeLogVersion = 2;
inline constexpr std::string_view kTimeLogHeader = "# tempalor-cli Zeitenprotokoll 2";
inline constexpr std::string_view kTimeLogHeaderV1 = "# tempalor-cli Zeitenprotokoll 1";

// Which of a file's times a record says the run changes.
enum LoggedTime : std::uint8_t { kLoggedModified = 1, kLoggedAccessed = 2, kLoggedCreated = 4 };

struct TimeRecord {
  std::string name;  // exact bytes; absolute from version 2 on
  Timestamp mtime;
  std::int32_t mtime_ns = 0;
  Timestamp atime;
  std::int32_t atime_ns = 0;
  bool has_btime = false;  // the system reported a creation time
  Timestamp btime;
  std::int32_t btime_ns = 0;
  std::uint8_t changes = kLoggedModified;  // LoggedTime bits, at least one
  friend bool operator==(const TimeRecord&, const TimeRecord&) = default;
};

// The record's line in the given version, line feed included. Empty for a record without a
// valid time or name, or with what the version cannot say (a relative name from version 2 on;
// a creation time or a change other than the modification time in version 1).
std::string EncodeTimeRecord(const TimeRecord& record, int version = kTimeLogVersion);
// A line (without its line feed) exactly as EncodeTimeRecord writes it, or none.
std::optional<TimeRecord> DecodeTimeRecord(std::string_view line, int version = kTimeLogVersion);

// Appends records to a log, each with one write, so that a record is on its way to the disk
// before the file it names is touched and a killed process leaves whole records only.
class TimeLogWriter {
 public:
  // Creates the log with its header, or opens an existing one after its last byte; a partial
  // last line (a run killed while writing it) is ended first, so it stays one bad line. A file
  // that is not such a log is refused, and left untouched; so is a log of version 1, whose names
  // mean something else.
  enum class OpenProblem { None, System, NotALog, OldVersion };
  struct Opened;
  static Opened Open(const std::string& path);
  // What Open would refuse, without creating or changing anything: for a dry run.
  static Opened Check(const std::string& path);

  TimeLogWriter(TimeLogWriter&&) noexcept;
  TimeLogWriter& operator=(TimeLogWriter&&) = delete;
  ~TimeLogWriter();

  // Safe from several threads; returns once the record has been handed to the system.
  std::optional<FileSystemError> Append(const TimeRecord& record);

 private:
  explicit TimeLogWriter(std::FILE* file) : file_(file) {}
  std::optional<FileSystemError> Write(std::string_view data);
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

struct TimeLogWriter::Opened {
  OpenProblem problem = OpenProblem::None;
  FileSystemError error;             // for System
  std::optional<TimeLogWriter> log;  // for None, unless only checked
};

// What a log holds: its records in order and the first line that is no record, header or
// comment (0 when every line is sound; a last line without its line feed counts as bad).
struct TimeLogContents {
  int version =
      kTimeLogVersion;  // from the header; a log without a sound one is read as the latest
  std::vector<TimeRecord> records;
  std::size_t first_bad_line = 0;
  bool first_bad_is_cut = false;  // the bad line is the last one, without its line feed
};

// The longest log line read; a longer one is a bad line, and costs no memory.
inline constexpr std::size_t kMaxTimeLogLine = 64 * 1024;

class RestorePlan;

// Reads a log as its bytes come, in blocks cut anywhere, so that the whole text need not be held.
class TimeLogParser {
 public:
  // With a plan, the records go there, not into the contents.
  explicit TimeLogParser(RestorePlan* plan = nullptr) : plan_(plan) {}
  void Feed(std::string_view block);
  // The contents once every block has been fed.
  TimeLogContents Finish();

 private:
  // A line without its line feed; cut when the text ended before one.
  void Line(std::string_view line, bool cut, bool too_long);

  RestorePlan* plan_;
  TimeLogContents contents_;
  std::size_t number_ = 0;
  std::string line_;  // the part of a line the blocks so far hold, up to kMaxTimeLogLine bytes
  bool too_long_ = false;
};

// The whole text at once.
TimeLogContents ParseTimeLog(std::string_view text);

// The most --restore reads of a log: the log of some ten million files. A longer one is refused.
inline constexpr std::uint64_t kMaxTimeLogBytes = std::uint64_t{2} << 30;

struct TimeLogRead {
  std::optional<FileSystemError> error;  // the file could not be opened or read
  NotAFile not_a_file = NotAFile::None;  // the file is no regular file (links followed)
  bool too_large = false;                // more than kMaxTimeLogBytes
  TimeLogContents contents;
};
// A log file, read a block at a time, in bounded time and memory: only a regular file is read.
// With a plan, the records go there (made ready with Finish), not into the contents.
TimeLogRead ReadTimeLogFile(const std::string& path, std::uint64_t max_bytes = kMaxTimeLogBytes,
                            RestorePlan* plan = nullptr);

// The files to put back, in reverse order of their first record, each with its first recorded
// times (those it had before the first run that saved it) and, as its changes, every time any
// run changed: only those are to be put back.
//
// Kept compact, since a log may name ten million files: the names in one block of bytes, each
// record of a fixed size (72 bytes with its places in the two orders), so that the plan needs
// about the log's own size (no record's line is shorter than 72 bytes and its name), and at
// most twice that while its blocks grow.
class RestorePlan {
 public:
  // Each record in the log's order, then Finish once.
  void Add(const TimeRecord& record);
  void Finish();

  // The files to put back; file 0 comes first.
  std::size_t size() const { return order_.size(); }
  std::string_view Name(std::size_t file) const { return NameOf(entries_[At(file)]); }
  TimeRecord Record(std::size_t file) const { return RecordOf(entries_[At(file)]); }
  // The file of a name, or none.
  std::optional<TimeRecord> Find(std::string_view name) const;
  // The same with its name left empty: what a restore asks for each file, with no copy of it.
  std::optional<TimeRecord> FindTimes(std::string_view name) const;

 private:
  struct Entry {
    std::uint64_t name_at = 0;
    std::int64_t seconds[3] = {};  // modification, access, creation
    std::int32_t nanoseconds[3] = {};
    std::uint32_t name_size = 0;
    std::uint8_t valid = 0;  // a bit for each time that is valid
    std::uint8_t changes = 0;
    bool has_btime = false;
  };
  std::size_t At(std::size_t file) const { return order_[order_.size() - 1 - file]; }
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name_at, entry.name_size);
  }
  TimeRecord RecordOf(const Entry& entry, bool with_name = true) const;
  const Entry* EntryOf(std::string_view name) const;

  std::string names_;
  std::vector<Entry> entries_;
  // The first record of each name, in the log's order; then by_name_ sorted by its name.
  std::vector<std::size_t> order_;
  std::vector<std::size_t> by_name_;
};

std::vector<TimeRecord> PlanRestore(std::vector<TimeRecord> records);

}  // namespace tempalor
