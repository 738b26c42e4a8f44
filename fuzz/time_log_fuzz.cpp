// Any log text: every record read back is written exactly as the line it came from, in the
// log's own version; the first bad line is a line of the text; the text read in two blocks cut
// anywhere reads as it does whole; and the restore names each file once.
#include <set>
#include <string>

#include "cli/time_log.h"
#include "fuzz_support.h"

using namespace tempalor;

namespace {

bool SameContents(const TimeLogContents& a, const TimeLogContents& b) {
  return a.version == b.version && a.records == b.records && a.first_bad_line == b.first_bad_line &&
         a.first_bad_is_cut == b.first_bad_is_cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const TimeLogContents contents = ParseTimeLog(text);
  if (contents.version != 1 && contents.version != kTimeLogVersion) {
    fuzz::Require("a version that is neither");
  }
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  if (text.empty() || text.back() != '\n') ++lines;
  if (contents.first_bad_line > lines) fuzz::Require("first bad line beyond the text");
  for (const TimeRecord& record : contents.records) {
    const std::string line = EncodeTimeRecord(record, contents.version);
    if (line.empty() || text.find(line) == std::string_view::npos) {
      fuzz::Require("a record that is not a line of the text");
    }
    if (line.size() > kMaxTimeLogLine + 1) fuzz::Require("a record longer than a line may be");
    if (contents.version != 1 && !IsAbsoluteName(record.name)) {
      fuzz::Require("a relative name in a log of absolute ones");
    }
    const auto again =
        DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1), contents.version);
    if (!again || !(*again == record)) fuzz::Require("a record that does not read back");
  }
  // The blocks a file is read in change nothing.
  if (size >= 1) {
    const std::size_t cut = data[0] % (size + 1);
    TimeLogParser parser;
    parser.Feed(text.substr(0, cut));
    parser.Feed(text.substr(cut));
    if (!SameContents(parser.Finish(), contents)) fuzz::Require("a cut between blocks mattered");
  }
  std::set<std::string> names;
  const std::vector<TimeRecord> files = PlanRestore(contents.records);
  for (const TimeRecord& record : files) {
    if (!names.insert(record.name).second) fuzz::Require("a file restored twice");
  }
  // The compact plan a restore keeps says the same, and finds each file by its name.
  RestorePlan plan;
  TimeLogParser into_plan(&plan);
  into_plan.Feed(text);
  const TimeLogContents rest = into_plan.Finish();
  plan.Finish();
  if (!rest.records.empty() || plan.size() != files.size()) fuzz::Require("a plan of other files");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!(plan.Record(i) == files[i]) || plan.Find(files[i].name) != files[i]) {
      fuzz::Require("a plan's file differs");
    }
  }
  // Any name and times that can be written come back byte for byte, in either version.
  if (size >= 24) {
    TimeRecord any;
    any.name = std::string(text.substr(24));
    any.mtime = Timestamp::FromSeconds(fuzz::Int32At(data, 0) * std::int64_t{1000});
    any.mtime_ns = fuzz::Int32At(data, 4) & 0x1FFFFFFF;
    any.atime = Timestamp::FromSeconds(fuzz::Int32At(data, 8));
    any.atime_ns = fuzz::Int32At(data, 12) & 0x1FFFFFFF;
    any.has_btime = (data[16] & 1) != 0;
    if (any.has_btime) {  // without one, a record holds none
      any.btime = Timestamp::FromSeconds(fuzz::Int32At(data, 17) * std::int64_t{7});
      any.btime_ns = fuzz::Int32At(data, 20) & 0x3FFFFFFF;
    }
    any.changes = static_cast<std::uint8_t>(data[16] >> 1);
    for (const int version : {1, kTimeLogVersion}) {
      const std::string line = EncodeTimeRecord(any, version);
      if (line.empty()) continue;
      if (line.find('\n') != line.size() - 1) fuzz::Require("a record over two lines");
      const auto back =
          DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1), version);
      if (!back || !(*back == any)) fuzz::Require("a record that does not come back");
      if (DecodeTimeRecord(std::string_view(line).substr(0, line.size() - 1), 3 - version)) {
        fuzz::Require("a line read by both versions");
      }
    }
  }
  return 0;
}
