// A CSV file of names and times (RFC 4180), as scripts and spreadsheets write it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "time_reading.h"

namespace tempalor {

inline constexpr std::size_t kMaxCsvField = 64 * 1024;
inline constexpr std::size_t kMaxCsvColumns = 1024;

struct CsvTime {
  std::string name;
  std::optional<TimeReading> time;  // none: the text there is no time read here
  std::size_t line = 0;             // where the record starts, from 1
};

struct CsvTimes {
  std::vector<CsvTime> rows;
  // Why the file could not be read to its end (German), and the line; empty when it could.
  std::string problem;
  std::size_t problem_line = 0;
};

// Fields separated by commas, quoted with '"' ('""' inside for one), records ended by CRLF or
// LF. A first record naming the columns "name" and "time" (in any order, any case, other
// columns beside them) is a header; else the first two columns are name and time. Blank lines
// are passed over. A quote inside an unquoted field, an unclosed quote, a field over
// kMaxCsvField bytes, a record over kMaxCsvColumns fields or without the name and time columns
// is a problem that ends the reading; a time that cannot be read is a row without a time.
CsvTimes ParseCsvTimes(std::string_view text);

// ISO 8601 with or without offset ("2023-01-01T12:00:00", "2023-01-01 12:00:00+01:00") or the
// German form ("25.12.2026 17:03:29", "5.3.2003 8:30", a fraction after ","); blanks around it
// aside. A date alone is no time.
std::optional<TimeReading> ParseCsvTime(std::string_view text);

}  // namespace tempalor
