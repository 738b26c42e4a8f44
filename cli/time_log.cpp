/*
 * Turns records of file times into checksummed text lines and back, appends them to a log, and
 * condenses a log into a plan for restoring. Writing goes from Open through Append to
 * EncodeTimeRecord and Write, with a mutex around the shared stream. Reading goes the other way:
 * ReadTimeLogFile feeds blocks to TimeLogParser, which joins them into lines and hands each sound
 * record to the contents or to a RestorePlan. The plan answers lookups only after its Finish has
 * sorted and merged what Add collected. Decoding leans on encoding, so a change to the written
 * form changes what is accepted as well.
 */
#include "time_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <utility>

#include "cli/open_file.h"
#include "core/path_syntax.h"

namespace tempalor {
namespace {

// Each entry is the remainder of one byte, worked out bit by bit with the reflected CRC-32
// polynomial. For i = 128, seven shifts bring the bit down to 1 and the eighth step yields
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// Takes one table step per byte. The register starts with all bits set and is inverted at the end,
// so an empty text gives 0.
std::uint32_t Crc32(std::string_view text) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : text) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The text must not be empty, since its first byte is read without a check.
  const unsigned char b0 = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms, so
  // none of them may lead.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // The size is tested first, which keeps byte(1) and the loop below within the text. The bytes E2
  // 82 AC give 3, while E2 82 alone gives 0.
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Writes two upper-case digits, the only ones HexValue reads back: byte 0x1B becomes \x1B.
void AppendHexByte(std::string& out, unsigned char b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0xF];
}

void AppendEscapedName(std::string& out, std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char b = static_cast<unsigned char>(name[i]);
    if (b == '\\') {
      out += "\\\\";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b == 0x7F || (b == ' ' && i + 1 == name.size())) {
      // Only a blank in last place is escaped; blanks inside a name stay readable, which works
      // because the name is the last field of its line. A tab becomes \x09.
      AppendHexByte(out, b);
    } else if (b >= 0x80) {
      const std::size_t length = Utf8Length(name.substr(i));
      if (length == 0) {
        // Only this one byte is escaped, and the next is judged afresh. E2 82 41 thus becomes
        // \xE2\x82A.
        AppendHexByte(out, b);
      } else {
        out.append(name.substr(i, length));
        // The whole sequence has been copied, so the step by one byte at the end of the loop must
        // be skipped.
        i += length;
        continue;
      }
    } else {
      out += static_cast<char>(b);
    }
    ++i;
  }
}

// The value of one hex digit, or -1 for any other character, which UnescapeName tests before it
// combines two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what the writer writes
}

// Any text whose escapes can be undone; DecodeTimeRecord checks the form by writing it again.
std::optional<std::string> UnescapeName(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    // A lone backslash at the end escapes nothing, so the text is refused.
    if (++i == text.size()) return std::nullopt;
    if (text[i] == '\\') {
      name += '\\';
    } else if (text[i] == 'n') {
      name += '\n';
    } else if (text[i] == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // This accepts more than the writer produces: \x0A gives a line feed here, but encoding the
      // name again writes \n, so DecodeTimeRecord refuses that line.
      name += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return name;
}

// The width is a minimum, padded with zeros, and longer numbers are not cut: with width 4, year
// 476 gives 0476 and year 12345 gives 12345. The buffer has room for any 64-bit value.
void AppendNumber(std::string& out, std::int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  out += buffer;
}

// "2003-08-01T12:22:10.123456789Z"; false for a time without a calendar form. UTC, so that a
// change of zone between save and restore changes nothing.
bool AppendTime(std::string& out, Timestamp t, std::int32_t ns) {
  const auto f = BreakDownLocal(t, UtcZone());
  // Nothing of this time has been written yet when it is refused, but text that `out` already held
  // stays there, so the caller must drop it.
  if (!f || ns < 0 || ns > 999'999'999) return false;
  // The sign is written apart so that the four places count digits only: year -5 becomes -0005,
  // not -005. The year is widened before it is negated, as the smallest 32-bit value has no
  // positive counterpart of that size.
  if (f->year < 0) out += '-';
  AppendNumber(out, f->year < 0 ? -std::int64_t{f->year} : f->year, 4);
  out += '-';
  AppendNumber(out, f->month, 2);
  out += '-';
  AppendNumber(out, f->day, 2);
  out += 'T';
  AppendNumber(out, f->hour, 2);
  out += ':';
  AppendNumber(out, f->minute, 2);
  out += ':';
  AppendNumber(out, f->second, 2);
  out += '.';
  AppendNumber(out, ns, 9);
  out += 'Z';
  return true;
}

// Reads digits from `text` at `i`, at most `max_digits` of them.
std::optional<std::int64_t> ReadNumber(std::string_view text, std::size_t& i,
                                       std::size_t max_digits) {
  // Moves `i` past the digits it takes. The callers' limits of at most ten digits keep the value
  // far from overflow.
  std::int64_t value = 0;
  const std::size_t begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - begin < max_digits) {
    value = value * 10 + (text[i++] - '0');
  }
  if (i == begin) return std::nullopt;
  return value;
}

// The loose reading of a time; DecodeTimeRecord insists on the exact form.
bool ReadTime(std::string_view text, Timestamp& t, std::int32_t& ns) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::int64_t part[7];
  const char separators[] = {'-', '-', 'T', ':', ':', '.', 'Z'};
  // Ten digits are enough for any 32-bit year. A digit beyond a field's width is left in the text,
  // where the separator test then fails on it.
  const std::size_t widths[] = {10, 2, 2, 2, 2, 2, 9};
  for (int k = 0; k < 7; ++k) {
    const auto number = ReadNumber(text, i, widths[k]);
    // The end of the text is tested before the separator is read. Each field needs its separator,
    // the last one being the Z.
    if (!number || i == text.size() || text[i++] != separators[k]) return false;
    part[k] = *number;
  }
  if (i != text.size()) return false;
  const std::int64_t year = negative ? -part[0] : part[0];
  // Ten digits can exceed 32 bits, so the range is checked before the cast to int.
  if (year < INT32_MIN || year > INT32_MAX) return false;
  const LocalTime fields{static_cast<int>(year),    static_cast<int>(part[1]),
                         static_cast<int>(part[2]), static_cast<int>(part[3]),
                         static_cast<int>(part[4]), static_cast<int>(part[5])};
  t = ComposeLocal(fields, UtcZone());
  ns = static_cast<std::int32_t>(part[6]);
  return t.IsValid();
}

// "modified,accessed": the times a record says the run changes, in this order.
constexpr std::pair<std::uint8_t, std::string_view> kChangeNames[] = {
    {kLoggedModified, "modified"}, {kLoggedAccessed, "accessed"}, {kLoggedCreated, "created"}};

// Changes of 5 give "modified,created". Bits without a name would be dropped silently, so
// AppendRecordBody refuses them beforehand.
std::string ChangesText(std::uint8_t changes) {
  std::string text;
  for (const auto& [bit, name] : kChangeNames) {
    if ((changes & bit) == 0) continue;
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

// At least one name, each at most once and in their order.
std::optional<std::uint8_t> ReadChanges(std::string_view text) {
  std::uint8_t changes = 0;
  std::size_t at = 0;
  // One pass over the names in their fixed order enforces both rules. In "accessed,modified" the
  // first name is tried only at the start, so after "accessed" nothing matches the rest and the
  // text is refused.
  for (const auto& [bit, name] : kChangeNames) {
    if (text.compare(at, name.size(), name) != 0) continue;
    changes |= bit;
    at += name.size();
    if (at == text.size()) return changes;
    // Steps over the comma. After a trailing comma `at` equals the size, where compare is still
    // allowed but matches no name, so "modified," is refused.
    if (text[at++] != ',') return std::nullopt;
  }
  return std::nullopt;
}

// How many fields come before the checksum.
constexpr int FieldsBeforeChecksum(int version) {
  // Version 1 has two times; later lines have three times and the list of changes.
  return version == 1 ? 2 : 4;
}

// The record without its checksum: what the checksum covers.
bool AppendRecordBody(std::string& out, const TimeRecord& record, int version) {
  // On false `out` may already hold part of the record, so the caller must not use it.
  if (record.name.empty()) return false;
  if (version == 1 && (record.has_btime || record.changes != kLoggedModified)) return false;
  if (version != 1 &&
      (!IsAbsoluteName(record.name) || (record.changes & ~7) != 0 || record.changes == 0)) {
    return false;
  }
  if (!AppendTime(out, record.mtime, record.mtime_ns)) return false;
  out += ' ';
  if (!AppendTime(out, record.atime, record.atime_ns)) return false;
  out += ' ';
  if (version != 1) {
    if (!record.has_btime) {
      out += '-';
    } else if (!AppendTime(out, record.btime, record.btime_ns)) {
      return false;
    }
    out += ' ';
    out += ChangesText(record.changes);
    out += ' ';
  }
  AppendEscapedName(out, record.name);
  return true;
}

// The callers set errno to 0 before their calls, since the C library need not set it on every
// failure. A value still 0 is reported as a general input/output error instead of success.
FileSystemError LastError() {
  return ErrorFromErrno(errno != 0 ? errno : EIO);
}

// What is wrong with the open file as a log; sets `empty`, and `ends_cut` when its last line
// lacks its line feed.
TimeLogWriter::OpenProblem InspectLog(std::FILE* file, bool& empty, bool& ends_cut,
                                      FileSystemError& error) {
  errno = 0;
  // One byte more than the header is asked for, to tell a header followed by its line feed from
  // one with other text after it.
  std::string head(kTimeLogHeader.size() + 1, '\0');
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    error = LastError();
    return TimeLogWriter::OpenProblem::System;
  }
  head.resize(std::fread(head.data(), 1, head.size(), file));
  if (std::ferror(file)) {
    error = LastError();
    return TimeLogWriter::OpenProblem::System;
  }
  empty = head.empty();
  if (empty) return TimeLogWriter::OpenProblem::None;
  // The header alone, cut or whole, or the header and its line feed.
  const bool header = head.size() <= kTimeLogHeader.size()
                          ? kTimeLogHeader.starts_with(head)
                          : head == std::string(kTimeLogHeader) + '\n';
  if (!header) {
    // Both headers have the same length, so the bytes read are enough to recognise the older one
    // too.
    return head == std::string(kTimeLogHeaderV1) + '\n' ? TimeLogWriter::OpenProblem::OldVersion
                                                        : TimeLogWriter::OpenProblem::NotALog;
  }
  char last = '\n';
  // The file is known not to be empty here, so there is a last byte to step back to.
  if (std::fseek(file, -1, SEEK_END) != 0 || std::fread(&last, 1, 1, file) != 1) {
    error = LastError();
    return TimeLogWriter::OpenProblem::System;
  }
  ends_cut = last != '\n';
  return TimeLogWriter::OpenProblem::None;
}

// Only a regular file can be a log: a FIFO or a device is neither read nor written.
bool IsRegularOrMissing(const std::string& path, bool& missing) {
  // With an error code the query does not throw. It follows links, so a link to a regular file
  // passes. It is made before opening because opening a FIFO can block.
  std::error_code ec;
  const auto status = std::filesystem::status(NativePath(path), ec);
  missing = status.type() == std::filesystem::file_type::not_found;
  return missing || status.type() == std::filesystem::file_type::regular ||
         status.type() == std::filesystem::file_type::none;  // unknown: open() will say
}

}  // namespace

std::string EncodeTimeRecord(const TimeRecord& record, int version) {
  std::string body;
  if (!AppendRecordBody(body, record, version)) return {};
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(Crc32(body)));
  // The checksum goes between the times and the name, so that the name ends the line.
  std::size_t name_at = 0;
  // Each turn moves just past the next blank. No field before the name contains one, so two turns
  // in version 1 and four in version 2 end exactly where the name starts, whatever blanks the name
  // holds.
  for (int i = 0; i < FieldsBeforeChecksum(version); ++i) name_at = body.find(' ', name_at) + 1;
  std::string line = body.substr(0, name_at);
  line += crc;
  line += ' ';
  line.append(body, name_at);
  line += '\n';
  return line;
}

std::optional<TimeRecord> DecodeTimeRecord(std::string_view line, int version) {
  // The fields before the name, the checksum the last of them.
  std::string_view fields[5];
  // Splits only as many fields as the version has, so that everything after the checksum, blanks
  // included, belongs to the name.
  const int count = FieldsBeforeChecksum(version) + 1;
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) return std::nullopt;
    fields[i] = line.substr(at, blank - at);
    at = blank + 1;
  }
  TimeRecord record;
  if (!ReadTime(fields[0], record.mtime, record.mtime_ns) ||
      !ReadTime(fields[1], record.atime, record.atime_ns)) {
    return std::nullopt;
  }
  // A version 1 record keeps the defaults: no creation time, and the modification time as the only
  // change.
  if (version != 1) {
    record.has_btime = fields[2] != "-";
    if (record.has_btime && !ReadTime(fields[2], record.btime, record.btime_ns)) {
      return std::nullopt;
    }
    const auto changes = ReadChanges(fields[3]);
    if (!changes) return std::nullopt;
    record.changes = *changes;
  }
  auto name = UnescapeName(line.substr(at));
  if (!name) return std::nullopt;
  record.name = std::move(*name);
  // One spelling per record: what is not exactly as written, checksum included, is damage.
  const std::string again = EncodeTimeRecord(record, version);
  // The new line has a line feed that `line` lacks, hence the 1. The checksum field is never read
  // by itself: a wrong one differs from the freshly computed one in this comparison. A record that
  // cannot be encoded gives an empty text and fails on the size.
  if (again.size() != line.size() + 1 || again.compare(0, line.size(), line) != 0) {
    return std::nullopt;
  }
  return record;
}

// The source gives up the stream, so that only one destructor closes it. The mutex cannot be moved
// and starts anew, so a writer may be moved only while no other thread uses it.
TimeLogWriter::TimeLogWriter(TimeLogWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)) {}

TimeLogWriter::~TimeLogWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

TimeLogWriter::Opened TimeLogWriter::Check(const std::string& path) {
  Opened opened;
  bool missing = false;
  if (!IsRegularOrMissing(path, missing)) {
    opened.problem = OpenProblem::NotALog;
    return opened;
  }
  if (missing) return opened;  // a log yet to be made is fine
  errno = 0;
  std::FILE* file = OpenFile(path, false);
  if (file == nullptr) {
    opened.problem = OpenProblem::System;
    opened.error = LastError();
    return opened;
  }
  bool empty = false, ends_cut = false;
  opened.problem = InspectLog(file, empty, ends_cut, opened.error);
  std::fclose(file);
  return opened;
}

TimeLogWriter::Opened TimeLogWriter::Open(const std::string& path) {
  Opened opened;
  bool missing = false;
  if (!IsRegularOrMissing(path, missing)) {
    opened.problem = OpenProblem::NotALog;
    return opened;
  }
  errno = 0;
  std::FILE* file = OpenFile(path, true);
  if (file == nullptr) {
    opened.problem = OpenProblem::System;
    opened.error = LastError();
    return opened;
  }
  // Unbuffered: each record goes to the system in one write, whole.
  std::setvbuf(file, nullptr, _IONBF, 0);
  // From here the writer owns the stream, and each early return below closes it. The buffering had
  // to be set before InspectLog makes the first access to the stream.
  TimeLogWriter writer(file);
  bool empty = false, ends_cut = false;
  opened.problem = InspectLog(file, empty, ends_cut, opened.error);
  if (opened.problem != OpenProblem::None) return opened;
  std::string start;
  if (empty) {
    start = std::string(kTimeLogHeader) + '\n';
  } else if (ends_cut) {
    // Ends the partial line, so that the next record starts on a line of its own.
    start = "\n";
  }
  // For a log that already ends well `start` is empty and nothing is written. No lock is needed,
  // as no other thread can know this writer yet.
  if (const auto error = writer.Write(start)) {
    opened.problem = OpenProblem::System;
    opened.error = *error;
    return opened;
  }
  opened.log.emplace(std::move(writer));
  return opened;
}

// Takes no lock itself: Append calls it with mutex_ held, Open while the writer is still local.
// The seek, the write and the flush must not mix with those of another thread.
std::optional<FileSystemError> TimeLogWriter::Write(std::string_view data) {
  if (data.empty()) return std::nullopt;
  errno = 0;
  // Between a read and a write of a file opened for update, the position must be set.
  if (std::fseek(file_, 0, SEEK_END) != 0 ||
      std::fwrite(data.data(), 1, data.size(), file_) != data.size() || std::fflush(file_) != 0) {
    // The error mark of a stream stays until it is cleared, so a failed write would otherwise
    // still show in later checks.
    std::clearerr(file_);
    return LastError();
  }
  return std::nullopt;
}

// The line is built before the lock is taken, which keeps the locked part down to the write. A
// record that cannot be written as a line is reported as an invalid argument, and the log stays as
// it was.
std::optional<FileSystemError> TimeLogWriter::Append(const TimeRecord& record) {
  const std::string line = EncodeTimeRecord(record);
  if (line.empty()) return ErrorFromErrno(EINVAL);
  const std::lock_guard lock(mutex_);
  return Write(line);
}

void TimeLogParser::Line(std::string_view line, bool cut, bool too_long) {
  // Every line counts, also comments, empty and bad ones, so the numbers start at 1 and match
  // those a text editor shows.
  ++number_;
  bool sound = !cut && !too_long;
  // The first line must be one of the two headers exactly. It sets the version by which all later
  // lines are decoded, and is not itself tried as a record.
  if (sound && number_ == 1) {
    if (line == kTimeLogHeaderV1) {
      contents_.version = 1;
    } else {
      sound = line == kTimeLogHeader;
    }
  } else if (sound && !line.empty() && line[0] != '#') {
    auto record = DecodeTimeRecord(line, contents_.version);
    sound = record.has_value();
    if (sound && plan_ != nullptr) {
      plan_->Add(*record);
    } else if (sound) {
      contents_.records.push_back(std::move(*record));
    }
  }
  // Only the first bad line is noted, but reading goes on, so sound records after it are still
  // taken.
  if (!sound && contents_.first_bad_line == 0) {
    contents_.first_bad_line = number_;
    contents_.first_bad_is_cut = cut;
  }
}

// Fed "ab" and then "c\nd", it passes on the line "abc" and keeps "d" for the next block.
void TimeLogParser::Feed(std::string_view block) {
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view part = block.substr(0, end);
    // The length is tested before the bytes are added, so line_ never grows past the limit. Once a
    // line is too long, its further parts are dropped until its line feed comes.
    if (too_long_ || line_.size() + part.size() > kMaxTimeLogLine) {
      too_long_ = true;
      line_.clear();
    } else {
      line_.append(part);
    }
    if (end == std::string_view::npos) return;
    Line(line_, false, too_long_);
    line_.clear();
    too_long_ = false;
    block.remove_prefix(end + 1);
  }
}

TimeLogContents TimeLogParser::Finish() {
  // What is left has no line feed and so counts as cut. The flag is tested as well because line_
  // is empty for a line that was too long.
  if (!line_.empty() || too_long_) Line(line_, true, too_long_);
  line_.clear();
  too_long_ = false;
  if (number_ == 0) {  // not even a header
    contents_.first_bad_line = 1;
    contents_.first_bad_is_cut = true;
  }
  // The contents are moved out, so a parser serves for one log and Finish is its last call.
  return std::move(contents_);
}

TimeLogContents ParseTimeLog(std::string_view text) {
  TimeLogParser parser;
  parser.Feed(text);
  return parser.Finish();
}

TimeLogRead ReadTimeLogFile(const std::string& path, std::uint64_t max_bytes, RestorePlan* plan) {
  TimeLogRead read;
  std::error_code ec;
  if (std::filesystem::is_directory(NativePath(path), ec)) {
    read.not_a_file = NotAFile::Directory;  // Windows opens no folder as a file
    return read;
  }
  errno = 0;
  std::FILE* file = OpenFile(path, false);
  if (file == nullptr) {
    read.error = LastError();
    return read;
  }
  // What the name leads to once opened, links followed: only a regular file has an end.
  std::uint64_t size = 0;
  // The check is made on the open file rather than on the path, so it concerns the very file that
  // is read below.
  read.not_a_file = KindOfOpenFile(file, size);
  read.too_large = size > max_bytes;
  if (read.not_a_file != NotAFile::None || read.too_large) {
    std::fclose(file);
    return read;
  }
  TimeLogParser parser(plan);
  std::uint64_t total = 0;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    total += n;
    // The block that passes the limit is not parsed, so at most max_bytes ever reach the parser.
    if (total > max_bytes) {  // it grew since
      read.too_large = true;
      break;
    }
    parser.Feed(std::string_view(buffer, n));
  }
  // fread returns 0 both at the end and on an error; only the stream can tell which, and it must
  // be asked before it is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    read.error = LastError();
    return read;
  }
  if (!read.too_large) read.contents = parser.Finish();
  // This also runs when the file grew too large, and the plan then holds only the records up to
  // that point; a caller must look at too_large first. After a read error the plan is not
  // finished.
  if (plan != nullptr) plan->Finish();
  return read;
}

void RestorePlan::Add(const TimeRecord& record) {
  Entry entry;
  // An offset is kept instead of a view, because names_ may move its bytes when it grows.
  entry.name_at = names_.size();
  entry.name_size = static_cast<std::uint32_t>(record.name.size());
  const std::pair<Timestamp, std::int32_t> times[3] = {{record.mtime, record.mtime_ns},
                                                       {record.atime, record.atime_ns},
                                                       {record.btime, record.btime_ns}};
  for (int i = 0; i < 3; ++i) {
    entry.seconds[i] = times[i].first.Seconds();
    entry.nanoseconds[i] = times[i].second;
    // Bit 0 stands for the modification time, bit 1 for access, bit 2 for creation, matching the
    // places in the arrays.
    if (times[i].first.IsValid()) entry.valid |= static_cast<std::uint8_t>(1 << i);
  }
  entry.changes = record.changes;
  entry.has_btime = record.has_btime;
  names_.append(record.name);
  entries_.push_back(entry);
}

void RestorePlan::Finish() {
  // Each name's records side by side, in the log's order: the first takes every later one's
  // changes, and only it stays.
  std::vector<std::size_t>& sorted = by_name_;
  sorted.resize(entries_.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  // std::sort does not keep equal elements in order, so the index decides between records of the
  // same name. That puts the oldest record first in its group, and its times are the ones to
  // restore.
  std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    const int order = NameOf(entries_[a]).compare(NameOf(entries_[b]));
    return order != 0 ? order < 0 : a < b;
  });
  // With records 0 "/b", 1 "/a" and 2 "/b", the sorted order is 1, 0, 2. Record 0 takes over the
  // changes of 2, and 1, 0 remain. order_ then becomes 0, 1, and since At counts from its end,
  // "/a" is file 0.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sorted.size();) {
    Entry& first = entries_[sorted[i]];
    std::size_t j = i + 1;
    for (; j < sorted.size() && NameOf(entries_[sorted[j]]) == NameOf(first); ++j) {
      first.changes |= entries_[sorted[j]].changes;  // a later run changed this time too
    }
    // `kept` never runs ahead of `i`, so compacting in place overwrites no index still to be read.
    sorted[kept++] = sorted[i];
    i = j;
  }
  sorted.resize(kept);
  // The indices are the places in the log, so sorting them as numbers brings back the order of
  // first records. by_name_ stays sorted by name for EntryOf.
  order_ = sorted;
  std::sort(order_.begin(), order_.end());
}

// A time whose valid bit is clear comes back as a default Timestamp, whatever its stored seconds
// are. Without the name no string is copied.
TimeRecord RestorePlan::RecordOf(const Entry& entry, bool with_name) const {
  TimeRecord record;
  if (with_name) record.name = NameOf(entry);
  const auto time = [&](int i) {
    return (entry.valid & (1 << i)) != 0 ? Timestamp::FromSeconds(entry.seconds[i]) : Timestamp();
  };
  record.mtime = time(0);
  record.mtime_ns = entry.nanoseconds[0];
  record.atime = time(1);
  record.atime_ns = entry.nanoseconds[1];
  record.btime = time(2);
  record.btime_ns = entry.nanoseconds[2];
  record.has_btime = entry.has_btime;
  record.changes = entry.changes;
  return record;
}

// A binary search over by_name_, so it finds nothing before Finish has filled that. The pointer
// leads into entries_ and may dangle after another Add.
const RestorePlan::Entry* RestorePlan::EntryOf(std::string_view name) const {
  const auto it =
      std::lower_bound(by_name_.begin(), by_name_.end(), name,
                       [&](std::size_t a, std::string_view b) { return NameOf(entries_[a]) < b; });
  // lower_bound gives the first name not less than the one sought, which may be a different one,
  // so equality is tested too.
  if (it == by_name_.end() || NameOf(entries_[*it]) != name) return nullptr;
  return &entries_[*it];
}

std::optional<TimeRecord> RestorePlan::Find(std::string_view name) const {
  const Entry* entry = EntryOf(name);
  if (entry == nullptr) return std::nullopt;
  return RecordOf(*entry);
}

std::optional<TimeRecord> RestorePlan::FindTimes(std::string_view name) const {
  const Entry* entry = EntryOf(name);
  if (entry == nullptr) return std::nullopt;
  return RecordOf(*entry, false);
}

std::vector<TimeRecord> PlanRestore(std::vector<TimeRecord> records) {
  RestorePlan plan;
  for (const TimeRecord& record : records) plan.Add(record);
  // Releases the input once the plan has its own copy, so that the two are not held together while
  // the result is built.
  records = {};
  plan.Finish();
  std::vector<TimeRecord> files;
  files.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) files.push_back(plan.Record(i));
  return files;
}

}  // namespace tempalor
