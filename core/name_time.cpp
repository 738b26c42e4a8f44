/*
 * Reads a date, and a time where there is one, out of a file name by matching it against patterns.
 * Compile turns a pattern into tokens that are a literal, one digit of a field or a star; Match
 * lays them over the whole name and builds a reading from the digits. ReadBuiltInNameTime does
 * this for a fixed table, compiled once, and returns the first valid reading. FileNameOf cuts a
 * path down to its last part, the form the patterns describe.
 */
#include "name_time.h"

#include <array>

namespace tempalor {
namespace {

// The values index kWidths, seen and values, so the order here and in kWidths must agree.
enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kMilli, kFieldCount };
constexpr int kWidths[kFieldCount] = {4, 2, 2, 2, 2, 2, 3};

// The built-in forms in the pattern language, with "%f" for three digits of milliseconds.
struct BuiltIn {
  std::string_view pattern;
  bool utc;
};
// Match must use up the whole name, so the closing star is what admits an ending such as ".jpg".
// The two WA forms have no time fields and give date-only readings.
constexpr BuiltIn kBuiltIns[] = {
    {"IMG_%Y%m%d_%H%M%S*", false},  {"VID_%Y%m%d_%H%M%S*", false},
    {"PXL_%Y%m%d_%H%M%S%f*", true}, {"%Y%m%d_%H%M%S*", false},
    {"%Y-%m-%d %H.%M.%S*", false},  {"Screenshot_%Y-%m-%d-%H-%M-%S*", false},
    {"IMG-%Y%m%d-WA*", false},      {"VID-%Y%m%d-WA*", false},
};

}  // namespace

// On failure the reason goes to problem, which may be null; on success problem is left untouched.
std::optional<NamePattern> NamePattern::Compile(std::string_view pattern, std::string* problem,
                                                bool built_in) {
  auto fail = [&](const char* why) {
    if (problem != nullptr) *problem = why;
    return std::nullopt;
  };
  NamePattern out;
  std::array<int, kFieldCount> seen{};
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*') {
      // Adjacent stars become one, since a second would match nothing more.
      if (out.tokens_.empty() || out.tokens_.back().kind != Kind::Star) {
        out.tokens_.push_back({Kind::Star});
      }
      continue;
    }
    if (c != '%') {
      out.tokens_.push_back({Kind::Literal, c});
      continue;
    }
    if (++i == pattern.size()) return fail("ein \"%\" am Ende des Musters");
    int field = -1;
    switch (pattern[i]) {
      case '%':
        out.tokens_.push_back({Kind::Literal, '%'});
        continue;
      case 'Y':
        field = kYear;
        break;
      case 'm':
        field = kMonth;
        break;
      case 'd':
        field = kDay;
        break;
      case 'H':
        field = kHour;
        break;
      case 'M':
        field = kMinute;
        break;
      case 'S':
        field = kSecond;
        break;
      case 'f':
        if (built_in) {
          field = kMilli;
          break;
        }
        [[fallthrough]];
      default:
        return fail("nur %Y, %m, %d, %H, %M, %S und %% sind Felder");
    }
    // A repeated field would run its digits together into one number in Match. This also keeps
    // each count at 0 or 1, which the comparisons below rely on.
    if (seen[field]++ != 0) return fail("ein Feld kommt zweimal vor");
    // One token per digit makes widths fixed: a month written "3" does not match, "03" does.
    for (int k = 0; k < kWidths[field]; ++k) out.tokens_.push_back({Kind::Digit, 0, field});
  }
  if (!seen[kYear] || !seen[kMonth] || !seen[kDay]) return fail("%Y, %m und %d gehören hinein");
  if (seen[kHour] != seen[kMinute] || (seen[kSecond] && !seen[kHour]) ||
      (seen[kMilli] && !seen[kSecond])) {
    return fail("eine Uhrzeit braucht %H und %M");
  }
  out.has_time_ = seen[kHour] != 0;
  return out;
}

std::optional<TimeReading> NamePattern::Match(std::string_view name) const {
  // Wildcard matching with one step back to the last star: each token takes one character but
  // a star, so this finds the match with the shortest stars, in time bounded by the product of
  // the lengths.
  std::array<int, kFieldCount> values{};
  // One slot per token for the character it took; after a step back, retried tokens overwrite
  // theirs.
  std::vector<char> digits(tokens_.size());
  std::size_t t = 0, n = 0;
  // An index of tokens_.size() means no star has been met yet.
  std::size_t star = tokens_.size(), star_n = 0;
  while (n < name.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::Star) {
      star = t++;
      star_n = n;
    } else if (t < tokens_.size() &&
               ((tokens_[t].kind == Kind::Literal && tokens_[t].literal == name[n]) ||
                (tokens_[t].kind == Kind::Digit && name[n] >= '0' && name[n] <= '9'))) {
      digits[t++] = name[n++];
    } else if (star != tokens_.size()) {
      // The star takes one more character and the tokens after it start again. For "*xy" on "xxy",
      // y fails at the second x, so the star takes the first x and the rest matches.
      t = star + 1;
      n = ++star_n;
    } else {
      return std::nullopt;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::Star) ++t;
  // The name is used up, so tokens other than stars have nothing left to take.
  if (t != tokens_.size()) return std::nullopt;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (tokens_[i].kind == Kind::Digit) {
      int& v = values[tokens_[i].field];
      // Tokens run left to right, so 2, 0, 2, 4 grow into 2, 20, 202, 2024.
      v = v * 10 + (digits[i] - '0');
    }
  }
  TimeReading r;
  r.fields = {values[kYear], values[kMonth],  values[kDay],
              values[kHour], values[kMinute], values[kSecond]};
  r.nanoseconds = values[kMilli] * 1'000'000;
  r.date_only = !has_time_;
  if (utc_) r.offset = 0;
  return IsValidReading(r) ? std::optional(r) : std::nullopt;
}

std::optional<TimeReading> ReadBuiltInNameTime(std::string_view file_name) {
  // Built on the first call and then shared. Compile's result is dereferenced unchecked, so every
  // table entry must compile.
  static const std::vector<NamePattern> patterns = [] {
    std::vector<NamePattern> out;
    for (const BuiltIn& b : kBuiltIns) {
      out.push_back(*NamePattern::Compile(b.pattern, nullptr, true));
      out.back().utc_ = b.utc;
    }
    return out;
  }();
  for (const NamePattern& p : patterns) {
    if (auto reading = p.Match(file_name)) return reading;
  }
  return std::nullopt;
}

// The result is a view into entry and lives no longer than its text; an entry ending in a
// separator gives an empty name.
std::string_view FileNameOf(std::string_view entry) {
#ifdef _WIN32
  const std::size_t slash = entry.find_last_of("/\\");
#else
  // Here a backslash is an ordinary character in a file name.
  const std::size_t slash = entry.rfind('/');
#endif
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

}  // namespace tempalor
