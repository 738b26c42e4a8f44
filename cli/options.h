// The command line's options, one row each. The parser, the option list of --help and a shell's
// completion are all made from this table: an option is added by adding its row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_status.h"
#include "core/path_syntax.h"

namespace tempalor {

// The ways of making the new time. A run takes one of them; typed fields may join a reference.
enum class TimeSource : std::uint8_t {
  None,
  Fields,
  Shift,
  Reference,
  Now,
  Restore,
  FromNewest,  // each folder from the newest file below it
  Found,       // each file's own, from a chain of sources
};

// Where a file's own new time is looked for: a step of the chain the --from-… options and
// --name-pattern form, in the order given.
enum class FoundIn : std::uint8_t {
  Metadata,
  Name,
  Pattern,
  Tree,
  Csv,
  Created,
  Accessed,
  Modified
};
struct FoundStep {
  FoundIn where;
  std::string_view value;  // the pattern, folder or CSV file
};

// What an option's value is, for the help and for a completion.
enum class ValueKind : std::uint8_t {
  None,   // a flag: no value
  Text,   // free text (a date, a span)
  Count,  // a whole number
  File,   // a file's name
  List,   // a file's name, or "-" for standard input
};

// What the arguments say, as given; the values are read further once all are parsed.
struct CliOptions {
  bool set_date = false;
  bool set_time = false;
  std::string_view date_text;
  std::string_view time_text;
  std::string_view shift_text;
  std::string_view reference_path;
  std::string_view save_times_path;
  bool save_times = false;
  std::string_view restore_path;
  bool dry_run = false;
  bool lenient = false;
  bool null_separated = false;
  unsigned jobs = 0;  // 0: as many as the process may use CPUs, at most 8
  bool help = false;
  bool version = false;
  bool only_files = false;  // "--" was given: every later argument is a name
  TimeSelection set_times;  // --set
  bool set_given = false;
  bool recursive = false;
  bool one_file_system = false;
  bool folders = false;
  std::vector<std::string_view> lists;
  std::vector<const std::string*> files;
  std::vector<TimeSource> sources;  // each way of making the time, in the order given
  std::vector<FoundStep> chain;     // where each file's time is looked for, in the order given

  bool Has(TimeSource source) const;
};

struct OptionRow {
  std::string_view long_name;   // "--date", or empty
  std::string_view short_name;  // "-h", or empty
  ValueKind value = ValueKind::None;
  std::string_view value_name;           // the value as the help names it: "TEXT"
  TimeSource source = TimeSource::None;  // the way of making the new time the option chooses
  // The help's text, a line feed between its lines; the help indents and aligns them.
  std::string_view help;
  // Takes the value (empty for a flag) into the options: the problem with it, or empty.
  std::string (*take)(CliOptions& options, std::string_view value) = nullptr;
  // The option's names as the help shows them, when not the usual "-h, --help" or "--date TEXT".
  std::string_view help_label;
  // The help's text on Windows, where Linux's words would not fit: empty for the same text.
  std::string_view windows_help;
  // A Count's smallest and largest value, for the check and a completion's choices.
  unsigned fewest = 0;
  unsigned most = 0;
  // The words a Text value is made of, blank-separated, for a completion; the value is one of
  // them or, where the option takes a comma list, several.
  std::string_view choices;
};

// Every option, in the order of the help.
std::span<const OptionRow> OptionTable();

// The row of an option named exactly so ("--date", "-0"), or none.
const OptionRow* FindOption(std::string_view name);

// An argument that is one of the options, alone or as "--name=value".
bool IsOption(std::string_view arg);

// The help's list of options: a line or more per row, the texts aligned in one column, each in
// the words of the system of that syntax.
std::string OptionHelp(PathSyntax syntax = kHostPathSyntax);

// "„text“"
std::string Quoted(std::string_view text);

// Reads the arguments into options: the first problem, or empty. The combination of the options
// is checked too (one way of making the new time, names where names belong).
std::string ParseArguments(std::span<const std::string> args, CliOptions& options);

}  // namespace tempalor
