// The log of old times that --save-times writes and --restore reads: one line per changed file,
// readable by a person, exact for any name.
//
//   # tempalor-cli Zeitenprotokoll 1
//   2003-08-01T12:22:10.123456789Z 2009-02-13T23:31:30.000000000Z 365325E3 Urlaub\nbild.jpg
//
// A record holds the modification and the access time (UTC, to the nanosecond), the CRC-32 of
// the rest of the line in hex, and the name: its bytes as they are, except a backslash as "\\",
// a line feed as "\n", a blank at the end and any other control byte or byte outside valid UTF-8
// as "\xHH". Lines that are empty or begin with "#" say nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/timestamp.h"

namespace tempalor {

inline constexpr std::string_view kTimeLogHeader = "# tempalor-cli Zeitenprotokoll 1";

struct TimeRecord {
  std::string name;  // exact bytes
  Timestamp mtime;
  std::int32_t mtime_ns = 0;
  Timestamp atime;
  std::int32_t atime_ns = 0;
  friend bool operator==(const TimeRecord&, const TimeRecord&) = default;
};

// The record's line, line feed included. Empty for a record without a valid time or name.
std::string EncodeTimeRecord(const TimeRecord& record);
// A line (without its line feed) exactly as EncodeTimeRecord writes it, or none.
std::optional<TimeRecord> DecodeTimeRecord(std::string_view line);

// Appends records to a log, each with one write, so that a record is on its way to the disk
// before the file it names is touched and a killed process leaves whole records only.
class TimeLogWriter {
 public:
  // Creates the log with its header, or opens an existing one after its last byte; a partial
  // last line (a run killed while writing it) is ended first, so it stays one bad line. A file
  // that is not such a log is refused, and left untouched.
  enum class OpenProblem { None, System, NotALog };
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
  std::vector<TimeRecord> records;
  std::size_t first_bad_line = 0;
  bool first_bad_is_cut = false;  // the bad line is the last one, without its line feed
};
TimeLogContents ParseTimeLog(std::string_view text);

// The whole log file, read as it is.
std::optional<FileSystemError> ReadTimeLogFile(const std::string& path, std::string& text);

// The files to put back, in reverse order of their first record, each with its first recorded
// time: the time it had before the first run that saved it.
std::vector<TimeRecord> PlanRestore(const std::vector<TimeRecord>& records);

}  // namespace tempalor
