/*
 * Reads CSV text into rows of name and time. RecordReader walks the bytes once and hands over a
 * record at a time; ParseCsvTimes settles the columns from the first record that is not blank and
 * turns the later ones into rows. A time is tried as ISO first, then in the German form. A
 * structural problem stops the reading, but the rows gathered before it stay in the result.
 */
#include "csv_times.h"

#include <algorithm>

#include "digits.h"

namespace tempalor {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// From `min_width` to `max_width` digits at pos, and no more digits after them.
bool TakeNumber(std::string_view text, std::size_t& pos, int min_width, int max_width, int& out) {
  // The look at the next character refuses a longer number instead of cutting it: "123" with a
  // maximum of two fails rather than giving 12.
  return TakeDigits(text, pos, min_width, max_width, out) &&
         (pos == text.size() || !IsDigit(text[pos]));
}

bool TakeChar(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::optional<TimeReading> ParseGermanTime(std::string_view text) {
  TimeReading r;
  LocalTime& f = r.fields;
  std::size_t pos = 0;
  if (!TakeNumber(text, pos, 1, 2, f.day) || !TakeChar(text, pos, '.') ||
      !TakeNumber(text, pos, 1, 2, f.month) || !TakeChar(text, pos, '.') ||
      !TakeNumber(text, pos, 4, 4, f.year) || !TakeChar(text, pos, ' ')) {
    return std::nullopt;
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (!TakeNumber(text, pos, 1, 2, f.hour) || !TakeChar(text, pos, ':') ||
      !TakeNumber(text, pos, 2, 2, f.minute)) {
    return std::nullopt;
  }
  f.second = 0;
  if (TakeChar(text, pos, ':')) {
    if (!TakeNumber(text, pos, 2, 2, f.second)) return std::nullopt;
    // The comma decides whether a fraction is due: "17:03:29" passes without one, while
    // "17:03:29," fails in TakeFraction.
    if (TakeChar(text, pos, ',') && !TakeFraction(text, pos, r.nanoseconds)) {
      return std::nullopt;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return IsValidReading(r) ? std::optional(r) : std::nullopt;
}

// Only A to Z change, so the bytes of UTF-8 sequences pass through whatever the locale is.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

// Reads one record at a time; a problem ends the reading.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;  // a byte-order mark
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

  // The next record, its fields into out; false at the end or on a problem.
  bool Next(std::vector<std::string>& out, std::size_t& start_line) {
    out.clear();
    if (AtEnd() || !problem_.empty()) return false;
    start_line = line_;
    while (true) {
      std::string field;
      if (!ReadField(field)) return false;
      // Tested before the field is added, so a record of exactly 1024 fields passes and one more
      // fails.
      if (out.size() == kMaxCsvColumns) return Fail("mehr als 1024 Spalten");
      out.push_back(std::move(field));
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_++];
      // After a comma another field is due even at the end of the text: "a," gives "a" and an
      // empty field.
      if (c == ',') continue;
      // A line end: CRLF, LF or a lone CR.
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      ++line_;
      return true;
    }
  }

 private:
  // Returns false so that callers can pass it straight on; the stored text also makes later calls
  // of Next stop.
  bool Fail(const char* why) {
    problem_ = why;
    return false;
  }

  bool ReadField(std::string& field) {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      while (true) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos)
          return Fail("ein Anführungszeichen wird nicht geschlossen");
        // Line feeds inside quotes advance the count too, or records after a field of several
        // lines would report too low a line.
        line_ +=
            static_cast<std::size_t>(std::count(text_.begin() + pos_, text_.begin() + quote, '\n'));
        // Tested before the copy. A quote added below for a doubled one is counted in the next
        // round.
        if (field.size() + (quote - pos_) > kMaxCsvField)
          return Fail("ein Feld ist länger als 64 KiB");
        field.append(text_.substr(pos_, quote - pos_));
        pos_ = quote + 1;
        if (pos_ < text_.size() && text_[pos_] == '"') {
          field.push_back('"');
          ++pos_;
          continue;
        }
        // The delimiter is only looked at here; Next consumes it and decides from it whether the
        // record goes on.
        if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' &&
            text_[pos_] != '\n') {
          return Fail("nach einem Anführungszeichen folgt kein Komma");
        }
        return true;
      }
    }
    // In a last field without a line end the search gives npos, which min turns into the end of
    // the text.
    const std::size_t end = std::min(text_.find_first_of(",\r\n", pos_), text_.size());
    const std::string_view raw = text_.substr(pos_, end - pos_);
    if (raw.find('"') != std::string_view::npos)
      return Fail("ein Anführungszeichen mitten im Feld");
    if (raw.size() > kMaxCsvField) return Fail("ein Feld ist länger als 64 KiB");
    field.assign(raw);
    pos_ = end;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::string problem_;
};

}  // namespace

std::optional<TimeReading> ParseCsvTime(std::string_view text) {
  text = TrimBlanks(text);
  if (auto iso = ParseIsoReading(text, false)) return iso;
  return ParseGermanTime(text);
}

CsvTimes ParseCsvTimes(std::string_view text) {
  CsvTimes out;
  RecordReader reader(text);
  std::vector<std::string> fields;
  std::size_t line = 0;
  std::size_t name_column = 0;
  std::size_t time_column = 1;
  bool first = true;
  while (reader.Next(fields, line)) {
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (first) {
      first = false;
      std::optional<std::size_t> name, time;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string label = Lower(TrimBlanks(fields[i]));
        // When a header repeats a label, its first column wins.
        if (label == "name" && !name) name = i;
        if (label == "time" && !time) time = i;
      }
      // Without both labels this record is data, so it goes on below with columns 0 and 1.
      if (name && time) {
        name_column = *name;
        time_column = *time;
        continue;
      }
    }
    // The larger index covers both columns: with the name in column 2 and the time in column 0, a
    // record needs three fields.
    if (fields.size() <= std::max(name_column, time_column)) {
      out.problem = "eine Zeile ohne Spalte für Name oder Zeit";
      out.problem_line = line;
      return out;
    }
    if (fields[name_column].empty()) {
      out.problem = "eine Zeile ohne Namen";
      out.problem_line = line;
      return out;
    }
    out.rows.push_back({std::move(fields[name_column]), ParseCsvTime(fields[time_column]), line});
  }
  // Next returns false at the end and on a problem alike; only the stored text tells them apart.
  // The line is where the reader stopped, not where the record began.
  if (!reader.Problem().empty()) {
    out.problem = reader.Problem();
    out.problem_line = reader.Line();
  }
  return out;
}

}  // namespace tempalor
