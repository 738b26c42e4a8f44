// Any log text: every record read back is written exactly as the line it came from, the first
// bad line is a line of the text, and the restore names each file once.
#include <set>
#include <string>

#include "cli/time_log.h"
#include "fuzz_support.h"

using namespace tempalor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const TimeLogContents contents = ParseTimeLog(text);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  if (text.empty() || text.back() != '\n') ++lines;
  if (contents.first_bad_line > lines) fuzz::Require("first bad line beyond the text");
  for (const TimeRecord& record : contents.records) {
    const std::string line = EncodeTimeRecord(record);
    if (line.empty() || text.find(line) == std::string_view::npos) {
      fuzz::Require("a record that is not a line of the text");
    }
    const auto again = DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1));
    if (!again || !(*again == record)) fuzz::Require("a record that does not read back");
  }
  std::set<std::string> names;
  for (const TimeRecord& record : PlanRestore(contents.records)) {
    if (!names.insert(record.name).second) fuzz::Require("a file restored twice");
  }
  // Any name and times that can be written come back byte for byte.
  if (size >= 16) {
    const TimeRecord any{std::string(text.substr(16)),
                         Timestamp::FromSeconds(fuzz::Int32At(data, 0) * std::int64_t{1000}),
                         fuzz::Int32At(data, 4) & 0x1FFFFFFF,
                         Timestamp::FromSeconds(fuzz::Int32At(data, 8)),
                         fuzz::Int32At(data, 12) & 0x1FFFFFFF};
    const std::string line = EncodeTimeRecord(any);
    if (!line.empty()) {
      if (line.find('\n') != line.size() - 1) fuzz::Require("a record over two lines");
      const auto back = DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1));
      if (!back || !(*back == any)) fuzz::Require("a record that does not come back");
    }
  }
  return 0;
}
