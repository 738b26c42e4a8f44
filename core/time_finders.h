// The sources a run can take each file's new time from, and the chain of them: the first that
// yields a time wins. Each is asked once per file, possibly from several threads at once, and
// keeps no state that a question changes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv_times.h"
#include "file_system.h"
#include "metadata/content_source.h"
#include "name_time.h"
#include "new_time.h"
#include "time_shift.h"

namespace tempalor {

// A file's new time and what gave it, as a preview names it: "EXIF", "XMP", "QuickTime",
// "Name", "CSV".
struct FoundTime {
  FoundTime(const NewTime& t, std::string_view s) : time(t), source(s) {}
  NewTime time;
  std::string_view source;
  // A source with times of the same kinds as the file's (another tree's file) gives each kind
  // from its counterpart: these, where it has them. Else `time` is each kind's.
  bool own_kinds = false;
  std::optional<NewTime> accessed, created;
};

class TimeFinder {
 public:
  virtual ~TimeFinder() = default;
  // The new time of the file `entry` names, whose status `old` was read through `handle`; none
  // where this source has none.
  virtual std::optional<FoundTime> Find(const std::string& entry, const FileStatus& old,
                                        const EntryHandle& handle) const = 0;
  // The option that chose the source, as a message names the sources tried.
  virtual std::string_view Option() const = 0;
  // The same, told the name another tree knows the file by (relative to a folder walked).
  virtual std::optional<FoundTime> FindFor(const std::string& entry, std::string_view relative,
                                           const FileStatus& old, const EntryHandle& handle) const {
    (void)relative;
    return Find(entry, old, handle);
  }
  // Whether this source reads the file's contents.
  virtual bool Reads() const { return false; }
};

// The moment of capture the file stores, read through the status read's own handle.
class MetadataFinder final : public TimeFinder {
 public:
  explicit MetadataFinder(const Zone& zone = SystemZone(), const ReadLimits& limits = {})
      : zone_(zone), limits_(limits) {}
  std::optional<FoundTime> Find(const std::string& entry, const FileStatus& old,
                                const EntryHandle& handle) const override;
  std::string_view Option() const override { return "--from-metadata"; }
  bool Reads() const override { return true; }

 private:
  const Zone& zone_;
  ReadLimits limits_;
};

// The date in the file's name: the patterns in their order, then the built-in forms if asked.
class NameFinder final : public TimeFinder {
 public:
  NameFinder(std::vector<NamePattern> patterns, bool built_in, const Zone& zone = SystemZone())
      : patterns_(std::move(patterns)), built_in_(built_in), zone_(zone) {}
  std::optional<FoundTime> Find(const std::string& entry, const FileStatus& old,
                                const EntryHandle& handle) const override;
  std::string_view Option() const override { return built_in_ ? "--from-name" : "--name-pattern"; }

 private:
  std::vector<NamePattern> patterns_;
  bool built_in_;
  const Zone& zone_;
};

// The time a CSV file gives the name. Names are compared as written, after "./" and doubled
// "/" are dropped; on POSIX a relative name is taken from the folder given (the working
// folder), so that "a.jpg" and "/that/folder/a.jpg" are one.
class CsvFinder final : public TimeFinder {
 public:
  explicit CsvFinder(const Zone& zone = SystemZone(), std::string folder = {})
      : zone_(zone), folder_(std::move(folder)) {}
  // Takes the rows in: the problem (German) when a name has two different times, else empty. A
  // row without a readable time stands for its name: that file has no time from here.
  std::string Load(const CsvTimes& csv);
  // Every name, in the order of their first rows, for a run given no names of its own.
  const std::vector<std::string>& Names() const { return names_; }
  std::optional<FoundTime> Find(const std::string& entry, const FileStatus& old,
                                const EntryHandle& handle) const override;
  std::string_view Option() const override { return "--from-csv"; }

 private:
  std::string Key(std::string_view name) const;

  const Zone& zone_;
  std::string folder_;  // absolute, or empty: names compared as written
  std::map<std::string, std::optional<TimeReading>> times_;
  std::vector<std::string> names_;
};

// The file of the same relative name under another folder: each of its times, to the
// nanosecond. An absolute name has no place under another folder.
class TreeFinder final : public TimeFinder {
 public:
  TreeFinder(std::string folder, FileSystem& fs) : folder_(std::move(folder)), fs_(fs) {}
  std::optional<FoundTime> Find(const std::string& entry, const FileStatus& old,
                                const EntryHandle& handle) const override {
    return FindFor(entry, entry, old, handle);
  }
  std::optional<FoundTime> FindFor(const std::string& entry, std::string_view relative,
                                   const FileStatus& old, const EntryHandle& handle) const override;
  std::string_view Option() const override { return "--from-tree"; }

 private:
  std::string folder_;
  FileSystem& fs_;
};

// Another of the file's own times. A creation time the system did not report is none.
class OwnTimeFinder final : public TimeFinder {
 public:
  explicit OwnTimeFinder(TimeKind kind) : kind_(kind) {}
  std::optional<FoundTime> Find(const std::string& entry, const FileStatus& old,
                                const EntryHandle& handle) const override;
  std::string_view Option() const override;

 private:
  TimeKind kind_;
};

// The chain as a run's rule: the first source with a time for the file gives it, to each time
// the run sets, moved by the shift where one is given.
class ChainRule final : public NewTimeRule {
 public:
  ChainRule(std::vector<std::unique_ptr<TimeFinder>> chain, TimeSelection times,
            std::optional<TimeShift> shift, const Zone& zone = SystemZone());
  // Without a handle: the sources that need none.
  NewTime Compose(const std::string& entry, const FileStatus& old) const override;
  bool Looks() const override { return true; }
  FoundTimes Find(const std::string& entry, std::string_view relative, const FileStatus& old,
                  const EntryHandle& handle) const override;
  bool MayRead() const override { return reads_; }
  std::string_view NoTimeText() const override { return no_time_; }

 private:
  std::vector<std::unique_ptr<TimeFinder>> chain_;
  TimeSelection times_;
  std::optional<TimeShift> shift_;
  const Zone& zone_;
  bool reads_ = false;
  std::string no_time_;
};

// "a/./b" and ".//a/b" as "a/b": the lexical form CSV names are compared in.
std::string NormalCsvName(std::string_view name);

}  // namespace tempalor
