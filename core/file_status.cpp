/*
 * Picks times out of a file's status, sorts list entries into classes and composes the texts shown
 * about a file. The class decides the text: a Plain entry gets its own name or a progress line,
 * the others a sentence on why they are skipped. Wording and most time formats come from the
 * string table through LoadString, and times are rendered in the zone the caller passes.
 */
#include "file_status.h"

#include <cstdio>

#include "path_syntax.h"
#include "res/strings.h"

namespace tempalor {
namespace {

// The string table entry is itself the time format, so words around the time belong to that entry.
std::string Render(Timestamp t, int id, const Zone& zone) {
  return FormatTimestamp(t, LoadString(id), zone);
}

// Puts the entry in place of the first "%s"; the entry is data, never a format.
std::string Substitute(std::string_view pattern, std::string_view marker, std::string_view text) {
  std::string out(pattern);
  if (const auto at = out.find(marker); at != std::string::npos) {
    out.replace(at, marker.size(), text);
  }
  return out;
}

}  // namespace

NewTime TimeOf(const FileStatus& status, TimeKind kind) {
  switch (kind) {
    case TimeKind::Accessed:
      return {status.m_atime, status.m_atime_ns};
    case TimeKind::Created:
      return {status.m_btime, status.m_btime_ns};
    case TimeKind::Modified:
      break;
  }
  return {status.m_mtime, status.m_mtime_ns};
}

// Works on a copy: only the modification time and its nanoseconds change, and for Modified the
// result equals the input.
FileStatus WithTimeAsModified(const FileStatus& status, TimeKind kind) {
  FileStatus view = status;
  const NewTime time = TimeOf(status, kind);
  view.m_mtime = time.mtime;
  view.m_mtime_ns = time.nanoseconds;
  return view;
}

// The order settles overlaps: a network path is never judged by its attributes, and attributes
// 0x11 (directory and read-only) give Directory.
FileClass ClassifyEntry(std::string_view entry, const FileStatus& status) {
  if (IsNetworkPath(entry)) return FileClass::Network;
  if (status.m_attribute & kAttributeDirectory) return FileClass::Directory;
  if (status.m_attribute & kAttributeReadOnly) return FileClass::ReadOnly;
  return FileClass::Plain;
}

// Plain has no text of its own and would get the read-only one, so callers here sort it out first.
std::string ComposeSkipText(FileClass file_class, std::string_view entry) {
  int id = IDS_READ_ONLY;
  if (file_class == FileClass::Network) id = IDS_NETWORK;
  if (file_class == FileClass::Directory) id = IDS_DIRECTORY;
  return Substitute(LoadString(id), "%s", entry);
}

std::string ComposeProgressLine(std::string_view entry, const FileStatus& status,
                                const Zone& zone) {
  std::string line;
  AppendProgressLine(line, entry, status, zone);
  return line;
}

void AppendProgressLine(std::string& line, std::string_view entry, const FileStatus& status,
                        const Zone& zone) {
  AppendProgressLine(line, entry, status, zone, LoadString(IDS_DATE_FORMAT),
                     LoadString(IDS_TIME_FORMAT));
}

void AppendProgressLine(std::string& line, std::string_view entry, const FileStatus& status,
                        const Zone& zone, std::string_view date_format,
                        std::string_view time_format) {
  line += entry;
  line += ' ';
  // Broken down once for both date and time. Without a result the two spaces still go in, so
  // "a.txt" becomes "a.txt" and two blanks.
  const auto fields = BreakDownLocal(status.m_mtime, zone);
  if (fields) AppendTimestamp(line, *fields, date_format);
  line += ' ';
  if (fields) AppendTimestamp(line, *fields, time_format);
}

// The status is read only for a Plain entry; the skip texts need just the name.
std::string ComposeBatchLine(std::string_view entry, FileClass file_class, const FileStatus& status,
                             const Zone& zone) {
  return file_class == FileClass::Plain ? ComposeProgressLine(entry, status, zone)
                                        : ComposeSkipText(file_class, entry);
}

std::string ComposeStatusLine(const FileStatus& status, const Zone& zone) {
  return Render(status.m_btime, IDS_CREATED, zone) + "; " +
         Render(status.m_atime, IDS_ACCESSED, zone);
}

std::string ComposeInfoBoxText(std::string_view entry, const FileStatus& status, const Zone& zone) {
  // The class only changes the first line; the three times follow for every class.
  const FileClass file_class = ClassifyEntry(entry, status);
  std::string text =
      file_class == FileClass::Plain ? std::string(entry) : ComposeSkipText(file_class, entry);
  text += "\n\n";
  text += Render(status.m_btime, IDS_CREATED, zone);
  text += '\n';
  text += Render(status.m_mtime, IDS_MODIFIED, zone);
  text += '\n';
  text += Render(status.m_atime, IDS_ACCESSED, zone);
  return text;
}

std::string ComposeInfoBoxCaption(int index, int count) {
  // Two ints of at most 11 characters, the slash and the closing NUL need 24 bytes, so nothing is
  // cut off.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d/%d", index + 1, count);
  return buffer;
}

// Date and time use fixed formats here, whatever the string table holds; only the status line
// takes its formats from there.
ShownTimes ComposeShownTimes(const FileStatus& status, const Zone& zone) {
  return ShownTimes{FormatTimestamp(status.m_mtime, "%d.%m.%Y", zone),
                    FormatTimestamp(status.m_mtime, "%H:%M:%S", zone),
                    ComposeStatusLine(status, zone)};
}

}  // namespace tempalor
