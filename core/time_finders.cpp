#include "time_finders.h"

#include "metadata/capture_time.h"
#include "metadata/file_content.h"

namespace tempalor {
namespace {

std::optional<FoundTime> Resolved(const TimeReading& reading, const FileStatus& old,
                                  const Zone& zone, std::string_view source) {
  const NewTime time = ResolveReading(reading, old, zone);
  if (!time.mtime.IsValid()) return std::nullopt;
  return FoundTime{time, source};
}

}  // namespace

std::optional<FoundTime> MetadataFinder::Find(const std::string&, const FileStatus& old,
                                              const EntryHandle& handle) const {
  const auto content = OpenContent(handle);
  if (!content) return std::nullopt;
  const auto found = ReadCaptureTime(*content, limits_);
  if (!found) return std::nullopt;
  return Resolved(found->reading, old, zone_, CaptureSourceLabel(found->tag));
}

std::optional<FoundTime> NameFinder::Find(const std::string& entry, const FileStatus& old,
                                          const EntryHandle&) const {
  const std::string_view name = FileNameOf(entry);
  for (const NamePattern& pattern : patterns_) {
    if (const auto reading = pattern.Match(name)) return Resolved(*reading, old, zone_, "Name");
  }
  if (!built_in_) return std::nullopt;
  const auto reading = ReadBuiltInNameTime(name);
  if (!reading) return std::nullopt;
  return Resolved(*reading, old, zone_, "Name");
}

std::string NormalCsvName(std::string_view name) {
  std::string out;
  const bool absolute = name.starts_with('/');
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(pos, end - pos);
    if (!part.empty() && part != ".") {
      if (!out.empty() || absolute) out += '/';
      out += part;
    }
    pos = end + 1;
  }
  if (out.empty() && absolute) out = "/";
  // A name that ends in "/" means a folder, which it stays.
  if (name.ends_with('/') && out != "/") out += '/';
  return out;
}

std::string CsvFinder::Load(const CsvTimes& csv) {
  for (const CsvTime& row : csv.rows) {
    const std::string name = NormalCsvName(row.name);
    const auto [it, added] = times_.emplace(name, row.time);
    if (added) {
      names_.push_back(row.name);
    } else if (it->second != row.time) {
      return "Zeile " + std::to_string(row.line) + ": " + row.name +
             " steht schon mit einer anderen Zeit da";
    }
  }
  return {};
}

std::optional<FoundTime> CsvFinder::Find(const std::string& entry, const FileStatus& old,
                                         const EntryHandle&) const {
  const auto it = times_.find(NormalCsvName(entry));
  if (it == times_.end() || !it->second) return std::nullopt;
  return Resolved(*it->second, old, zone_, "CSV");
}

std::optional<FoundTime> FindInChain(const std::vector<std::unique_ptr<TimeFinder>>& chain,
                                     const std::string& entry, const FileStatus& old,
                                     const EntryHandle& handle) {
  for (const auto& finder : chain) {
    if (auto found = finder->Find(entry, old, handle)) return found;
  }
  return std::nullopt;
}

std::string ComposeNoTimeText(const std::vector<std::unique_ptr<TimeFinder>>& chain) {
  std::string text = "keine Zeit gefunden";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    text += i == 0 ? " (" : ", ";
    text += chain[i]->Option();
  }
  if (!chain.empty()) text += ')';
  return text;
}

}  // namespace tempalor
