/*
 * Looks up texts by id, first in a map of replacements and then in a fixed table. The replacements
 * live for the whole process, so a test that sets one has to reset it before the next test relies
 * on the table.
 */
#include "strings.h"

#include <array>
#include <map>
#include <string>

namespace tempalor {
namespace {

struct Entry {
  int id;
  std::string_view text;
};

// The size must follow the number of rows: one row too many does not compile, one too few leaves
// an entry with id 0 and an empty text.
constexpr std::array<Entry, 17> kTable{{
    {IDS_INFO_MENU, "Inf&o über vexo..."},
    {IDS_CREATED, "%d.%m.%Y, %H:%M:%S erstellt"},
    {IDS_MODIFIED, "%d.%m.%Y, %H:%M:%S letzte Änderung"},
    {IDS_ACCESSED, "%d.%m.%Y, %H:%M:%S letzter Zugriff"},
    {IDS_DIRECTORY, "Verzeichnis kann nicht modifiziert werden! (%s)"},
    {IDS_DRAG_WARNING,
     "Der Timestamp von per Drag-and-Drop\nin das Fenster gezogenen Dateien wird\nunmittelbar und "
     "unwiderruflich geändert!"},
    {IDS_DATE_FORMAT, "%d.%m.%Y"},
    {IDS_TIME_FORMAT, "%H:%M:%S"},
    {IDS_DATE_ENTRY, "%02d.%02d.%4d"},
    {IDS_TIME_ENTRY, "%02d:%02d:%02d"},
    {IDS_TITLE, "Tempalor"},
    {IDS_TITLE_DRAGDROP, "Tempalor - DRAG & DROP-MODUS"},
    {IDS_NETWORK, "Modifikation im Netzwerk nicht möglich. (%s)"},
    {IDS_FILTER, "Alle Dateien (*.*)|*.*||"},
    {IDS_READ_ONLY, "Datei ist schreibgeschützt. (%s)"},
    {IDS_SUMMARY,
     "Modifikation war nicht möglich bei:\n\nSchreibgeschützte Dateien: %d\nVerzeichnisse: "
     "%d\nNetzwerkdateien: %d"},
    {IDS_SELECT_TITLE, "Dateien auswählen..."},
}};

// Built on first use, so it does not depend on the order in which other files' statics are set up.
std::map<int, std::string>& Overrides() {
  static std::map<int, std::string> overrides;
  return overrides;
}

}  // namespace

// The view may point into the replacement map; replacing or resetting that entry ends its
// validity.
std::string_view LoadString(int id) {
  const auto& overrides = Overrides();
  if (!overrides.empty()) {
    if (auto it = overrides.find(id); it != overrides.end()) return it->second;
  }
  for (const Entry& e : kTable) {
    if (e.id == id) return e.text;
  }
  return {};
}

void OverrideStringForTesting(int id, std::string_view text) {
  // The text is copied, so the caller's buffer may go away afterwards.
  Overrides()[id] = std::string(text);
}

void ResetStringOverrides() {
  Overrides().clear();
}

}  // namespace tempalor
