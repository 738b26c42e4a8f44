/*
 * Finds a new time for an entry by asking a chain of sources in order: the file's content, its
 * name, a CSV list, a file at the same relative path in another folder, or one of its own times. A
 * finder answers with a time and a label for its source, or with nothing, which passes the turn to
 * the next one. ChainRule::Find takes the first usable answer, spreads it over the modified,
 * accessed and created times and applies the optional shift last.
 */
#include "time_finders.h"

#include "metadata/capture_time.h"
#include "metadata/file_content.h"
#include "path_syntax.h"

namespace tempalor {
namespace {

std::optional<FoundTime> Resolved(const TimeReading& reading, const FileStatus& old,
                                  const Zone& zone, std::string_view source) {
  const NewTime time = ResolveReading(reading, old, zone);
  // A reading that resolves to no valid time counts as not found, so the chain goes on to its next
  // finder.
  if (!time.mtime.IsValid()) return std::nullopt;
  return FoundTime{time, source};
}

// "keine Zeit gefunden (--from-metadata, --from-name)"
std::string ComposeNoTimeText(const std::vector<std::unique_ptr<TimeFinder>>& chain) {
  // The bracket opens with the first option and closes only if there was one, so an empty chain
  // gives the bare sentence.
  std::string text = "keine Zeit gefunden";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    text += i == 0 ? " (" : ", ";
    text += chain[i]->Option();
  }
  if (!chain.empty()) text += ')';
  return text;
}

}  // namespace

// The size is cast to unsigned only after it is known not to be negative; otherwise the content is
// opened without the status's help. Content that cannot be opened and content without a capture
// time both end as nothing found.
std::optional<FoundTime> MetadataFinder::Find(const std::string&, const FileStatus& old,
                                              const EntryHandle& handle) const {
  // A status that says a regular file spares asking again.
  const auto content = old.m_regular && old.m_size >= 0
                           ? OpenRegularContent(handle, static_cast<std::uint64_t>(old.m_size))
                           : OpenContent(handle);
  if (!content) return std::nullopt;
  const auto found = ReadCaptureTime(*content, limits_);
  if (!found) return std::nullopt;
  return Resolved(found->reading, old, zone_, CaptureSourceLabel(found->tag));
}

std::optional<FoundTime> NameFinder::Find(const std::string& entry, const FileStatus& old,
                                          const EntryHandle&) const {
  const std::string_view name = FileNameOf(entry);
  for (const NamePattern& pattern : patterns_) {
    // The first pattern that matches decides: if its reading resolves to no valid time, neither
    // later patterns nor the built-in reading are tried.
    if (const auto reading = pattern.Match(name)) return Resolved(*reading, old, zone_, "Name");
  }
  if (!built_in_) return std::nullopt;
  const auto reading = ReadBuiltInNameTime(name);
  if (!reading) return std::nullopt;
  return Resolved(*reading, old, zone_, "Name");
}

// Works on the text alone, without asking the file system: "a/./b//c" becomes "a/b/c", while ".."
// is kept as an ordinary part.
std::string NormalCsvName(std::string_view name) {
  std::string out;
  const bool absolute = name.starts_with('/');
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(pos, end - pos);
    if (!part.empty() && part != ".") {
      // The separator goes before a part, not after it, so a relative name gains no leading slash
      // and an absolute one keeps its own.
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

// Load and Find both build their keys here, which is what lets them meet: with folder "/data", the
// row "./a.jpg" and the entry "/data/a.jpg" share one key. Absolute names ignore the folder.
std::string CsvFinder::Key(std::string_view name) const {
  if (folder_.empty() || name.starts_with('/')) return NormalCsvName(name);
  return NormalCsvName(folder_ + "/" + std::string(name));
}

std::string CsvFinder::Load(const CsvTimes& csv) {
  for (const CsvTime& row : csv.rows) {
    const std::string name = Key(row.name);
    // emplace leaves an existing row in place, so a name repeated with the same time passes
    // silently and is listed once, in its first spelling. A different time ends the load with a
    // message, and the rows before it stay loaded.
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
  const auto it = times_.find(Key(entry));
  // A name can be listed without a time; that counts as not found, just like a name that is not
  // listed.
  if (it == times_.end() || !it->second) return std::nullopt;
  return Resolved(*it->second, old, zone_, "CSV");
}

std::optional<FoundTime> TreeFinder::FindFor(const std::string&, std::string_view relative,
                                             const FileStatus&, const EntryHandle&) const {
  // Only a path relative to the tree can be appended to the folder; an empty one would name the
  // folder itself.
  if (relative.empty() || NativePath(std::string(relative)).has_root_path()) return std::nullopt;
  std::string path = folder_;
  const bool separated =
      !path.empty() &&
      (path.back() == '/' || (kHostPathSyntax == PathSyntax::Windows && path.back() == '\\'));
  // Folder "/a" and "b/c" give "/a/b/c", and "/a/" gets no second slash. An empty folder gets none
  // either, since that would turn the path into one from the root.
  if (!path.empty() && !separated) path += '/';
  path += relative;
  // A call of its own, closed at once: the file in hand's run is not this one's.
  const StatusResult status = fs_.GetStatus(path);
  if (!status) return std::nullopt;
  FoundTime found{TimeOf(*status, TimeKind::Modified), "Baum"};
  // Tells ChainRule::Find that the accessed and created times are separate values, not to be
  // filled in from the modified one.
  found.own_kinds = true;
  found.accessed = TimeOf(*status, TimeKind::Accessed);
  // Left unset where the system reports no creation time, which makes ChainRule::Find pass over
  // this answer if created times are wanted.
  if (status->m_btime_reported) found.created = TimeOf(*status, TimeKind::Created);
  return found;
}

std::optional<FoundTime> OwnTimeFinder::Find(const std::string&, const FileStatus& old,
                                             const EntryHandle&) const {
  if (kind_ == TimeKind::Created && !old.m_btime_reported) return std::nullopt;
  static constexpr std::string_view kLabels[] = {"Änderungszeit", "Zugriffszeit", "Erstellzeit"};
  // The index relies on TimeKind counting from 0 in the order modified, accessed, created;
  // ChainRule::Find relies on the same order for its array.
  return FoundTime{TimeOf(old, kind_), kLabels[static_cast<int>(kind_)]};
}

std::string_view OwnTimeFinder::Option() const {
  return kind_ == TimeKind::Modified   ? "--from-modified"
         : kind_ == TimeKind::Accessed ? "--from-accessed"
                                       : "--from-created";
}

ChainRule::ChainRule(std::vector<std::unique_ptr<TimeFinder>> chain, TimeSelection times,
                     std::optional<TimeShift> shift, const Zone& zone)
    : chain_(std::move(chain)), times_(times), shift_(shift), zone_(zone) {
  // One finder that reads is enough to set the flag for the whole chain.
  for (const auto& finder : chain_) reads_ = reads_ || finder->Reads();
  // Uses the member, because the parameter of nearly the same name has already been moved from.
  no_time_ = ComposeNoTimeText(chain_);
}

FoundTimes ChainRule::Find(const std::string& entry, std::string_view relative,
                           const FileStatus& old, const EntryHandle& handle) const {
  FoundTimes found;
  for (const auto& finder : chain_) {
    const std::optional<FoundTime> time = finder->FindFor(entry, relative, old, handle);
    if (!time) continue;
    // A source with a single time gives it to all three kinds; one with its own kinds replaces the
    // last two below.
    NewTime each[3] = {time->time, time->time, time->time};
    if (time->own_kinds) {
      // Like for like: a kind the source lacks is no time from it.
      if ((times_.accessed && !time->accessed) || (times_.created && !time->created)) continue;
      if (time->accessed) each[static_cast<int>(TimeKind::Accessed)] = *time->accessed;
      if (time->created) each[static_cast<int>(TimeKind::Created)] = *time->created;
    }
    if (shift_) {
      // Each kind is shifted from its own time, so differing times are not merged into one.
      for (NewTime& t : each) t.mtime = ShiftTimestamp(t.mtime, *shift_, zone_);
    }
    found.found = true;
    found.modified = each[0];
    found.accessed = each[1];
    found.created = each[2];
    found.source = time->source;
    return found;
  }
  return found;
}

NewTime ChainRule::Compose(const std::string& entry, const FileStatus& old) const {
  // The entry stands in for its own relative path and the handle is an empty one, so only the
  // modified time of such a search comes back.
  return Find(entry, entry, old, EntryHandle()).modified;
}

}  // namespace tempalor
