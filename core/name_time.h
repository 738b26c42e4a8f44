// The date, or date and time, a file's name holds: the forms cameras and messengers write, and
// forms a user gives as patterns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "time_reading.h"

namespace tempalor {

// "*" any text (as little as lets the rest match), "%Y" four digits, "%m %d %H %M %S" two each,
// "%%" a "%"; any other character itself. It matches the whole name without its folder. A
// pattern holds %Y, %m and %d once each, and either no time of day (the file keeps its own) or
// %H and %M, with or without %S.
class NamePattern {
 public:
  // None, with the reason in German in *problem, for a pattern that breaks those rules.
  static std::optional<NamePattern> Compile(std::string_view pattern, std::string* problem) {
    return Compile(pattern, problem, false);
  }

  // The local reading the name holds; none when the name does not match or a field is out of
  // bounds (a 13th month, a 31st of April), which is never pulled into bounds.
  std::optional<TimeReading> Match(std::string_view file_name) const;

 private:
  enum class Kind { Literal, Star, Digit };
  struct Token {
    Kind kind;
    char literal = 0;
    int field = 0;  // which field a digit belongs to
  };
  friend std::optional<TimeReading> ReadBuiltInNameTime(std::string_view);
  // The built-in forms also have "%f", three digits of milliseconds.
  static std::optional<NamePattern> Compile(std::string_view pattern, std::string* problem,
                                            bool built_in);
  std::vector<Token> tokens_;
  bool has_time_ = false;
  bool utc_ = false;  // the built-in form with milliseconds writes UTC
};

// The built-in forms, in this order: IMG_20230101_120000, VID_20210615_091500,
// PXL_20221224_183012345 (UTC, milliseconds), 20190714_160533, "2023-01-01 12.00.00",
// Screenshot_2023-03-05-08-30-15 (local readings), IMG-20220121-WA0004 and VID-…-WA… (a date
// only); each followed by anything.
std::optional<TimeReading> ReadBuiltInNameTime(std::string_view file_name);

// The name without its folder: after the last "/" (and on Windows the last "\").
std::string_view FileNameOf(std::string_view entry);

}  // namespace tempalor
