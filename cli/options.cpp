/*
 * Turns the command line into CliOptions, driven by one table of rows that also feeds the help
 * text. ParseArguments finds the row of each option, passes the value to the row's take function,
 * which stores it, and then notes the row's time source. Once all arguments are read,
 * CheckCombination judges them together. Throughout, an empty string means success and any other
 * is the message for the user.
 */
#include "options.h"

#include <algorithm>
#include <charconv>

#include "core/file_system.h"

namespace tempalor {
namespace {

// Where the help's texts begin: two blanks, the names, and at least one blank.
constexpr std::size_t kHelpColumn = 22;

// For --now and --folders-from-newest: the source that ParseArguments notes after this call is all
// they have to say.
std::string None(CliOptions&, std::string_view) {
  return {};
}

// Shared by the check of --jobs, its message and the range in its row. The help text of --jobs
// spells out 64 itself, so a new limit has to be written there as well.
constexpr unsigned kMostJobs = 64;

// Steps are kept in the order of the command line: "--from-metadata --from-name" gives Metadata,
// then Name. A repeated option adds another step.
std::string AddStep(CliOptions& options, FoundIn where, std::string_view value) {
  options.chain.push_back({where, value});
  return {};
}

// "modified,accessed": each word once or more, at least one.
std::string TakeSet(CliOptions& o, std::string_view value) {
  // Starts with nothing chosen, so --set replaces the earlier choice instead of adding to it:
  // "--set accessed" alone drops modified.
  TimeSelection chosen{false, false, false};
  for (std::string_view rest = value;;) {
    const std::size_t comma = rest.find(',');
    // Without a comma, find gives npos and substr takes all that is left. "modified,accessed"
    // yields "modified" in the first round and "accessed" in the last.
    const std::string_view word = rest.substr(0, comma);
    if (word == "modified") {
      chosen.modified = true;
    } else if (word == "accessed") {
      chosen.accessed = true;
    } else if (word == "created") {
      chosen.created = true;
    } else {
      // An empty word ends here too, so "", "modified," and "modified,,accessed" are refused. The
      // options have not been touched yet.
      return Quoted(word) + " in " + Quoted(value) +
             " ist keine der Zeiten modified, accessed oder created";
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  o.set_times = chosen;
  // Tells a --set that was given from the default choice, which may be the same; CheckCombination
  // needs the difference for --restore.
  o.set_given = true;
  return {};
}

// A row names only what differs from a row's defaults (no short name, no value, ...).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const OptionRow kRows[] = {
    {.long_name = "--date",
     .value = ValueKind::Text,
     .value_name = "TEXT",
     .source = TimeSource::Fields,
     .help = "neues Datum als Tag.Monat.Jahr, Tag,Monat,Jahr oder\n"
             "Jahr-Monat-Tag, z. B. 5.3.2003, 5,3,03 oder 2003-03-05",
     .take =
         [](CliOptions& o, std::string_view v) {
           // The flag stands apart from the text, so "--date=" with an empty value still counts as
           // a date given. The text is only stored here, not read.
           o.set_date = true;
           o.date_text = v;
           return std::string();
         }},
    {.long_name = "--time",
     .value = ValueKind::Text,
     .value_name = "TEXT",
     .source = TimeSource::Fields,
     .help = "neue Uhrzeit als Stunde:Minute:Sekunde, z. B. 8, 08:30\n"
             "oder 08:30:15 (was fehlt, ist 0), oder als\n"
             "Stunde,Minute,Sekunde, dann mit allen dreien",
     .take =
         [](CliOptions& o, std::string_view v) {
           // --date and --time note the same source, Fields, so the flags are what tells them
           // apart later.
           o.set_time = true;
           o.time_text = v;
           return std::string();
         }},
    {.long_name = "--shift",
     .value = ValueKind::Text,
     .value_name = "SPANNE",
     .source = TimeSource::Shift,
     .help = "jede Datei um SPANNE verschieben: ein Vorzeichen (ohne\n"
             "eines gilt +), dann Zahlen mit d (Tage), h, m, s in\n"
             "dieser Folge, z. B. +1h, -2d3h, +30m, +45s; Tage zählen\n"
             "auf der Uhr (über eine Zeitumstellung bleibt die\n"
             "Uhrzeit), Stunden, Minuten und Sekunden als verstrichene\n"
             "Zeit",
     .take =
         [](CliOptions& o, std::string_view v) {
           // No flag is needed: CheckCombination asks for the Shift source. Of several --shift the
           // last text stays.
           o.shift_text = v;
           return std::string();
         }},
    {.long_name = "--reference",
     .value = ValueKind::File,
     .value_name = "DATEI",
     .source = TimeSource::Reference,
     .help = "die Änderungszeit von DATEI übernehmen, auf die\n"
             "Nanosekunde; mit --date oder --time kommt nur dieser\n"
             "Teil aus dem Text, der Rest von DATEI",
     .take =
         [](CliOptions& o, std::string_view v) {
           o.reference_path = v;
           return std::string();
         }},
    {.long_name = "--now",
     .source = TimeSource::Now,
     .help = "die jetzige Zeit setzen",
     .take = None},
    {.long_name = "--set",
     .value = ValueKind::Text,
     .value_name = "ZEITEN",
     .help = "welche Zeiten gesetzt werden, durch Kommas getrennt:\n"
             "modified (letzte Änderung, die Vorgabe), accessed\n"
             "(letzter Zugriff), created (erstellt; nur unter\n"
             "Windows), z. B. --set modified,accessed. Jede wird aus\n"
             "ihrem eigenen alten Wert gebildet; die übrigen bleiben\n"
             "auf die Nanosekunde, wie sie sind",
     .take = TakeSet,
     .choices = kCreationTimeSettable ? "modified accessed created" : "modified accessed"},
    {.long_name = "--recursive",
     .short_name = "-R",
     .help = "Ordner unter den Namen ganz durchgehen, zuerst in die\n"
             "Tiefe, in der Reihenfolge der Liste; Verknüpfungen\n"
             "darin werden übersprungen und gezählt, nie verfolgt",
     .take =
         [](CliOptions& o, std::string_view) {
           o.recursive = true;
           return std::string();
         }},
    {.long_name = "--one-file-system",
     .help = "mit -R oder --folders-from-newest: in jedem\n"
             "genannten Ordner auf dessen Dateisystem bleiben",
     .take =
         [](CliOptions& o, std::string_view) {
           o.one_file_system = true;
           return std::string();
         }},
    {.long_name = "--folders",
     .help = "auch Ordner (genannte und mit -R gefundene) setzen,\n"
             "jeden nach allem, was darin liegt; ein Ordner ohne\n"
             "Schreibrecht für irgendwen bleibt schreibgeschützt",
     .take =
         [](CliOptions& o, std::string_view) {
           o.folders = true;
           return std::string();
         }},
    {.long_name = "--folders-from-newest",
     .source = TimeSource::FromNewest,
     .help = "jeder Ordner unter den Namen (sie selbst und alle\n"
             "darunter) bekommt die Änderungszeit der neuesten Datei\n"
             "unter ihm, in jeder Tiefe; ein Ordner ohne Datei\n"
             "bleibt, wie er ist. Dateien bleiben unverändert",
     .take = None},
    {.long_name = "--from-metadata",
     .source = TimeSource::Found,
     .help = "die Aufnahmezeit aus der Datei: EXIF DateTimeOriginal,\n"
             "dann CreateDate (mit OffsetTime…, wo angegeben), XMP,\n"
             "bei Filmen QuickTime; JPEG, TIFF, Raw (CR2, NEF, ARW,\n"
             "DNG, ORF, RW2), HEIC/HEIF/AVIF, CR3, PNG, WebP, MP4,\n"
             "MOV, M4V, 3GP; z. B. --from-metadata *.jpg",
     .take = [](CliOptions& o, std::string_view) { return AddStep(o, FoundIn::Metadata, {}); }},
    {.long_name = "--from-name",
     .source = TimeSource::Found,
     .help = "Datum und Uhrzeit aus dem Dateinamen, etwa\n"
             "IMG_20230101_120000, 20190714_160533,\n"
             "\"2023-01-01 12.00.00\", Screenshot_2023-03-05-08-30-15,\n"
             "PXL_20221224_183012345 (UTC) oder nur das Datum wie in\n"
             "IMG-20220121-WA0004 (die Uhrzeit der Datei bleibt)",
     .take = [](CliOptions& o, std::string_view) { return AddStep(o, FoundIn::Name, {}); }},
    {.long_name = "--name-pattern",
     .value = ValueKind::Text,
     .value_name = "MUSTER",
     .source = TimeSource::Found,
     .help = "eine weitere Form des Namens (ohne Ordner, ganz): * für\n"
             "beliebigen Text, %Y %m %d %H %M %S für die Felder, z. B.\n"
             "\"Urlaub_%d.%m.%Y_*\"; mit --from-name vor dessen Formen\n"
             "versucht, sonst an seiner Stelle in der Kette",
     .take = [](CliOptions& o, std::string_view v) { return AddStep(o, FoundIn::Pattern, v); }},
    {.long_name = "--from-tree",
     .value = ValueKind::File,
     .value_name = "ORDNER",
     .source = TimeSource::Found,
     .help = "die Zeit der Datei gleichen Namens unter ORDNER, auf die\n"
             "Nanosekunde (mit -R relativ zum durchlaufenen Ordner; ein\n"
             "absoluter Name ergibt keine), z. B.\n"
             "--from-tree /sicherung fotos/a.jpg",
     .take = [](CliOptions& o, std::string_view v) { return AddStep(o, FoundIn::Tree, v); }},
    {.long_name = "--from-csv",
     .value = ValueKind::File,
     .value_name = "CSV",
     .source = TimeSource::Found,
     .help = "Name und Zeit je Zeile aus CSV (Spalten \"name\" und \"time\"\n"
             "oder die ersten beiden); ohne DATEI gilt jede Datei der\n"
             "CSV, z. B. --from-csv zeiten.csv",
     .take = [](CliOptions& o, std::string_view v) { return AddStep(o, FoundIn::Csv, v); }},
    {.long_name = "--from-created",
     .source = TimeSource::Found,
     .help = "die Erstellzeit der Datei selbst; wo das System keine\n"
             "meldet, keine Zeit; z. B. --from-created bericht.pdf",
     .take = [](CliOptions& o, std::string_view) { return AddStep(o, FoundIn::Created, {}); }},
    {.long_name = "--from-accessed",
     .source = TimeSource::Found,
     .help = "die Zeit des letzten Zugriffs auf die Datei, z. B.\n"
             "--from-accessed bericht.pdf",
     .take = [](CliOptions& o, std::string_view) { return AddStep(o, FoundIn::Accessed, {}); }},
    {.long_name = "--from-modified",
     .source = TimeSource::Found,
     .help = "die Änderungszeit der Datei für eine andere ihrer Zeiten,\n"
             "z. B. --set accessed --from-modified bericht.pdf",
     .take = [](CliOptions& o, std::string_view) { return AddStep(o, FoundIn::Modified, {}); }},
    {.long_name = "--save-times",
     .value = ValueKind::File,
     .value_name = "PROTOKOLL",
     .help = "vor jeder Änderung den absoluten Namen und die alten\n"
             "Zeiten der Datei an PROTOKOLL anhängen; es wird angelegt,\n"
             "wenn es fehlt (eines der Version 1 wird abgelehnt)",
     .take =
         [](CliOptions& o, std::string_view v) {
           // The flag keeps an empty path apart from an option that was not given.
           o.save_times = true;
           o.save_times_path = v;
           return std::string();
         }},
    {.long_name = "--restore",
     .value = ValueKind::File,
     .value_name = "PROTOKOLL",
     .source = TimeSource::Restore,
     .help = "jeder Datei aus PROTOKOLL die Zeiten zurückgeben,\n"
             "die ein Lauf geändert hat, jede, wie sie dort zuerst\n"
             "steht; die zuletzt verzeichnete Datei zuerst; PROTOKOLL\n"
             "ist eine gewöhnliche Datei von höchstens 2 GiB",
     .take =
         [](CliOptions& o, std::string_view v) {
           o.restore_path = v;
           return std::string();
         }},
    {.long_name = "--lenient",
     .help = "Texte wie das Fenster lesen: was sich nicht lesen lässt,\n"
             "ist beim Datum heute, bei der Uhrzeit 0 Uhr; wie das\n"
             "Fenster liest es kein Jahr-Monat-Tag",
     .take =
         [](CliOptions& o, std::string_view) {
           o.lenient = true;
           return std::string();
         }},
    {.long_name = "--dry-run",
     .help = "nichts ändern, nur für jede Datei zeigen: Name, jetziges\n"
             "Datum und Uhrzeit, \"->\", neues Datum und Uhrzeit",
     .take =
         [](CliOptions& o, std::string_view) {
           o.dry_run = true;
           return std::string();
         }},
    {.long_name = "--files-from",
     .value = ValueKind::List,
     .value_name = "LISTE",
     .help = "Dateinamen aus LISTE lesen, einen je Zeile;\n"
             "\"-\" liest die Standardeingabe",
     .take =
         [](CliOptions& o, std::string_view v) {
           // Lists add up in the order given, where a repeated --reference or --restore replaces
           // the earlier value.
           o.lists.push_back(v);
           return std::string();
         }},
    {.long_name = "--null",
     .short_name = "-0",
     .help = "die Namen in LISTE sind durch NUL-Zeichen getrennt,\n"
             "wie find -print0 sie schreibt",
     .take =
         [](CliOptions& o, std::string_view) {
           // One switch for all lists, wherever it stands among them; CheckCombination refuses it
           // when there is no list.
           o.null_separated = true;
           return std::string();
         },
     .windows_help = "die Namen in LISTE sind durch NUL-Zeichen getrennt,\n"
                     "nicht durch Zeilenenden"},
    {.long_name = "--jobs",
     .value = ValueKind::Count,
     .value_name = "N",
     .help = "N Dateien zugleich bearbeiten, N von 1 bis 64 (Vorgabe:\n"
             "so viele, wie das Programm CPUs nutzen darf, höchstens\n"
             "8); Ausgabe, Zusammenfassung und Rückgabewert bleiben\n"
             "dieselben wie mit --jobs 1, in der Reihenfolge der\n"
             "Liste. Ist die Standard- oder die Fehlerausgabe ein\n"
             "Terminal, wird eine Datei nach der anderen bearbeitet",
     .take =
         [](CliOptions& o, std::string_view v) {
           unsigned jobs = 0;
           const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), jobs);
           // from_chars takes no blank and no "+", reports a number too large for unsigned, and
           // stops at the first character that is no digit. So "4x" leaves end before the x and is
           // refused, as are "", "0" and "65".
           if (error != std::errc() || end != v.data() + v.size() || jobs < 1 || jobs > kMostJobs) {
             return "Option „--jobs“ verlangt eine Zahl von 1 bis " + std::to_string(kMostJobs) +
                    ", nicht " + Quoted(v);
           }
           // Stored only after the check, so a refused value leaves the earlier number of jobs.
           o.jobs = jobs;
           return std::string();
         },
     .fewest = 1,
     .most = kMostJobs},
    {.long_name = "--",
     .help = "alles Weitere sind Dateinamen, auch wenn sie mit \"-\"\n"
             "beginnen",
     .take =
         [](CliOptions& o, std::string_view) {
           // From the next argument on, ParseArguments takes each one as a name before it looks
           // anything up.
           o.only_files = true;
           return std::string();
         }},
    {.long_name = "--help",
     .short_name = "-h",
     .help = "diese Hilfe zeigen",
     .take =
         [](CliOptions& o, std::string_view) {
           // Parsing goes on after this, so an unknown option behind --help is still reported;
           // just the checks of the combination are skipped.
           o.help = true;
           return std::string();
         }},
    {.long_name = "--version",
     .help = "die Version zeigen",
     .take =
         [](CliOptions& o, std::string_view) {
           o.version = true;
           return std::string();
         },
     .help_label = "    --version"},
};
#pragma GCC diagnostic pop

std::string HelpLabel(const OptionRow& row) {
  // A ready label is taken as it is. That of --version begins with four blanks, the width of "-h,
  // ", so that it lines up with the long name in "-h, --help".
  if (!row.help_label.empty()) return std::string(row.help_label);
  std::string label(row.short_name);
  // The comma stands only between two names: "-R, --recursive", but "--date TEXT".
  if (!row.short_name.empty() && !row.long_name.empty()) label += ", ";
  label += row.long_name;
  if (row.value != ValueKind::None) {
    label += ' ';
    label += row.value_name;
  }
  return label;
}

// The checks that need every option: one way of making the new time, and names where names
// belong.
std::string CheckCombination(const CliOptions& options) {
  // "--help" alone has neither a source nor a file and would fail the checks below.
  if (options.help || options.version) return {};
  const bool typed = options.set_date || options.set_time;
  const bool shift = options.Has(TimeSource::Shift);
  const bool reference = options.Has(TimeSource::Reference);
  const bool now = options.Has(TimeSource::Now);
  const bool restore = options.Has(TimeSource::Restore);
  const bool newest = options.Has(TimeSource::FromNewest);
  const bool found = options.Has(TimeSource::Found);
  // --set, -R or --folders alone say which times or files, but not which new time, so they do not
  // count here.
  if (options.sources.empty()) {
    return "--date, --time, --shift, --reference, --now, --restore, --folders-from-newest oder "
           "eine Quelle wie --from-metadata angeben";
  }
  // The tests build on each other: a pair refused here or further down is not tested again later.
  // --shift is missing from this list on purpose of the rule: it may go together with a found
  // time.
  if (found && (typed || reference || now || restore || newest)) {
    return "die Quellen --from-… und --name-pattern lassen sich nicht mit --date, --time, "
           "--reference, --now, --restore oder --folders-from-newest verbinden";
  }
  for (const FoundStep& step : options.chain) {
    // A source of the only time set would set it to itself.
    const TimeKind own = step.where == FoundIn::Modified   ? TimeKind::Modified
                         : step.where == FoundIn::Accessed ? TimeKind::Accessed
                                                           : TimeKind::Created;
    // For a step such as Name or Csv, own above falls through to Created, so this test has to keep
    // those steps out of the comparison.
    const bool own_time = step.where == FoundIn::Modified || step.where == FoundIn::Accessed ||
                          step.where == FoundIn::Created;
    TimeSelection only;
    only.modified = own == TimeKind::Modified;
    only.accessed = own == TimeKind::Accessed;
    only.created = own == TimeKind::Created;
    // Refused only when the step's own time is the single one set. "--set accessed
    // --from-modified" passes, and so does "--set modified,accessed --from-modified", where
    // accessed still gets a new value. One such step is enough, whatever else is in the chain.
    if (own_time && options.set_times == only) {
      return std::string(step.where == FoundIn::Modified   ? "--from-modified"
                         : step.where == FoundIn::Accessed ? "--from-accessed"
                                                           : "--from-created") +
             " nähme genau die Zeit, die gesetzt werden soll";
    }
  }
  if (newest && (typed || shift || reference || now || restore)) {
    return "--folders-from-newest nimmt die Zeit aus den Dateien; keine andere Angabe der neuen "
           "Zeit passt dazu";
  }
  if (options.set_times.created && !kCreationTimeSettable) {
    return "--set created: unter Linux lässt sich die Erstellungszeit einer Datei nicht setzen";
  }
  if (restore && options.recursive) {
    return "--restore nimmt die Dateien aus dem Protokoll; -R passt nicht dazu";
  }
  // Asks set_given, not set_times: the default choice is there without any --set and must not
  // count as one.
  if (restore && options.set_given) {
    return "--restore setzt die Zeiten, die das Protokoll nennt; --set passt nicht dazu";
  }
  // Only these two options walk through folders, so without them there is no file system to stay
  // on.
  if (options.one_file_system && !options.recursive && !newest) {
    return "--one-file-system gilt nur zusammen mit -R oder --folders-from-newest";
  }
  // newest is not listed, because newest together with shift was refused above. For the same
  // reason the test of --now leaves out shift and newest.
  if (shift && (typed || reference || now || restore)) {
    return "--shift lässt sich mit keiner anderen Angabe der neuen Zeit verbinden";
  }
  if (now && (typed || reference || restore)) {
    return "--now lässt sich mit keiner anderen Angabe der neuen Zeit verbinden";
  }
  if (restore && (typed || reference)) {
    return "--restore nimmt die Zeiten aus dem Protokoll; --date, --time und --reference passen "
           "nicht dazu";
  }
  // With just one of the two, the text gives that part and the reference file the other, so both
  // together are what is refused.
  if (reference && options.set_date && options.set_time) {
    return "mit --date und --time zugleich bliebe von --reference nichts übrig";
  }
  if (options.null_separated && options.lists.empty()) {
    return "-0 gilt nur zusammen mit --files-from";
  }
  // Has to return before the test for names below: a restore takes its names from the log and is
  // right without any.
  if (restore) {
    if (!options.files.empty() || !options.lists.empty()) {
      return "--restore nimmt die Namen aus dem Protokoll, keine DATEI und kein --files-from";
    }
    return {};
  }
  // Without names, a CSV's names are the list.
  const bool csv_lists =
      std::any_of(options.chain.begin(), options.chain.end(),
                  [](const FoundStep& step) { return step.where == FoundIn::Csv; });
  // An empty list file is not noticed here; what counts is that a list was named.
  if (options.files.empty() && options.lists.empty() && !csv_lists) {
    return "keine Datei angegeben";
  }
  return {};
}

}  // namespace

bool CliOptions::Has(TimeSource source) const {
  // Sources may repeat, as with --date and --time together, so this asks whether one is there, not
  // how often.
  return std::find(sources.begin(), sources.end(), source) != sources.end();
}

std::span<const OptionRow> OptionTable() {
  // A view of the static table, valid as long as the program runs; FindOption hands out pointers
  // into the same rows.
  return kRows;
}

const OptionRow* FindOption(std::string_view name) {
  // Rows without a short name hold an empty one, so an empty argument would match the first of
  // them.
  if (name.empty()) return nullptr;
  for (const OptionRow& row : kRows) {
    // Names have to match in full: "--rec" does not stand for --recursive.
    if (name == row.long_name || name == row.short_name) return &row;
  }
  return nullptr;
}

// Tells whether an argument would be read as an option, so that ParseArguments does not take it
// for a value. "--date=5.3.2003" is one through the part before "="; "-5.3.2003" is none, as no
// row has that name.
bool IsOption(std::string_view arg) {
  if (FindOption(arg) != nullptr) return true;
  const std::size_t equals = arg.find('=');
  if (!arg.starts_with("--") || equals == std::string_view::npos) return false;
  const OptionRow* row = FindOption(arg.substr(0, equals));
  // Keeps out the row "--", which "--=x" would find: its name is just two characters long.
  return row != nullptr && row->long_name.size() > 2;
}

std::string OptionHelp(PathSyntax syntax) {
  std::string help;
  for (const OptionRow& row : kRows) {
    const std::string label = HelpLabel(row);
    help += "  ";
    help += label;
    // At least two blanks between the names and the text: a reader tells them apart by that.
    if (label.size() + 4 > kHelpColumn) {
      // A label over 18 characters gets a line to itself, and the text starts below it.
      // "--folders-from-newest", with 21, is one.
      help += '\n';
      help.append(kHelpColumn, ' ');
    } else {
      // "--date TEXT" has 11 characters and gets 22 - 2 - 11 = 9 blanks, which with the two in
      // front puts the text at column 22. The test above keeps this difference at 2 or more, so it
      // cannot wrap.
      help.append(kHelpColumn - 2 - label.size(), ' ');
    }
    // Rows without a Windows text show the common one there too.
    const bool windows = syntax == PathSyntax::Windows && !row.windows_help.empty();
    for (std::string_view text = windows ? row.windows_help : row.help;;) {
      const std::size_t end = text.find('\n');
      help += text.substr(0, end);
      help += '\n';
      // The last line has its line end by now. Leaving here also keeps npos + 1 out of
      // remove_prefix.
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
      help.append(kHelpColumn, ' ');
    }
  }
  return help;
}

// Puts the text between German quotation marks for messages. Nothing in it is escaped; the marks
// are strings because each takes several bytes in UTF-8.
std::string Quoted(std::string_view text) {
  std::string quoted("„");
  quoted += text;
  quoted += "“";
  return quoted;
}

// A long option takes its value as "--name VALUE" or "--name=VALUE", a short one as "-x VALUE".
std::string ParseArguments(std::span<const std::string> args, CliOptions& options) {
  // Counts by index because an option may use up the next argument as its value. The first problem
  // ends the loop, and the options then hold what was read before it.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options.only_files || arg.size() < 2 || arg[0] != '-') {
      // Keeps the address of the argument, not a copy, so args has to outlive options and must not
      // be moved meanwhile.
      options.files.push_back(&arg);  // "-" alone is a name, as for any other operand
      continue;
    }
    const std::string_view whole(arg);
    // Only long options are split at "=", and at the first one: "--jobs=4" gives the name "--jobs"
    // and the value "4", "--date=a=b" the value "a=b". "-R=x" is looked up whole and is unknown.
    const std::size_t equals =
        whole.starts_with("--") && whole != "--" ? whole.find('=') : std::string_view::npos;
    const std::string_view name = whole.substr(0, equals);
    const bool has_inline_value = equals != std::string_view::npos;
    const OptionRow* row = FindOption(name);
    if (row == nullptr || (has_inline_value && row->long_name != name)) {
      return "unbekannte Option " + Quoted(name);
    }
    std::string_view value;
    if (row->value == ValueKind::None) {
      if (has_inline_value) return "Option " + Quoted(name) + " nimmt keinen Wert";
    } else if (has_inline_value) {
      // Not tested with IsOption, and it may be empty: the "=" leaves no doubt that this is the
      // value.
      value = whole.substr(equals + 1);  // "--date=--x" means what it says
    } else if (i + 1 >= args.size()) {
      return "Option " + Quoted(name) + " verlangt einen Wert";
    } else if (IsOption(args[i + 1])) {
      // "--date --dry-run FILE" would take the preview for a date and then write.
      return "Option " + Quoted(name) + " verlangt einen Wert, nicht die Option " +
             Quoted(args[i + 1]);
    } else {
      // The step forward keeps the loop from reading the value again as a name or an option.
      value = args[++i];  // taken whole, even when it begins with "-": "-5.3.2003" is a date
    }
    // For an option without a value, value is empty here. A refusal by the row ends the parsing
    // before its source is noted.
    if (std::string problem = row->take(options, value); !problem.empty()) return problem;
    if (row->source != TimeSource::None) options.sources.push_back(row->source);
  }
  // Has to wait for the last argument, as options may come in any order and after the names.
  return CheckCombination(options);
}

}  // namespace tempalor
