#include "run_cli.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/list_text.h"
#include "core/batch.h"
#include "core/date_time_entry.h"
#include "core/failure.h"
#include "core/file_status.h"
#include "core/path_syntax.h"
#include "res/strings.h"

#ifndef TEMPALOR_VERSION
#error "TEMPALOR_VERSION must be defined by the build"
#endif

namespace tempalor {
namespace {

constexpr std::string_view kProgram = "tempalor-cli";

constexpr std::string_view kUsage = "Aufruf: tempalor-cli [OPTION]... [--] DATEI...\n";

constexpr std::string_view kHelp =
    R"(Aufruf: tempalor-cli [OPTION]... [--] DATEI...
  oder: tempalor-cli [OPTION]... --files-from LISTE [-0]

Setzt bei jeder DATEI das Datum, die Uhrzeit oder beides der letzten Änderung.
Mit nur --date behält jede Datei ihre Uhrzeit, mit nur --time ihr Datum.
Verzeichnisse, schreibgeschützte Dateien und Netzwerkpfade (Namen, die mit
zwei Backslashes beginnen) bleiben unverändert; sie werden gezählt und am Ende
gemeldet. Inhalt, Rechte und Zugriffszeit einer Datei bleiben, wie sie sind.

Optionen:
  --date TEXT         neues Datum als Tag.Monat.Jahr oder Tag,Monat,Jahr,
                      z. B. 5.3.2003, 5,3,03 oder 05.03.2003; ein Text, der
                      sich nicht lesen lässt, bedeutet heute
  --time TEXT         neue Uhrzeit als Stunde:Minute:Sekunde oder mit Kommas,
                      z. B. 8, 8:30 oder 08:30:00; was fehlt, ist 0
  --dry-run           nichts ändern, nur für jede Datei zeigen: Name, jetziges
                      Datum und Uhrzeit, "->", neues Datum und Uhrzeit
  --files-from LISTE  Dateinamen aus LISTE lesen, einen je Zeile;
                      "-" liest die Standardeingabe
  -0                  die Namen in LISTE sind durch NUL-Zeichen getrennt,
                      wie find -print0 sie schreibt
  --                  alles Weitere sind Dateinamen, auch wenn sie mit "-"
                      beginnen
  -h, --help          diese Hilfe zeigen
      --version       die Version zeigen

Mindestens --date oder --time ist nötig. Kein Text wird abgelehnt: eine Zahl
außerhalb ihres Bereichs wird zur nächsten Grenze, das Jahr liegt zwischen
1980 und 2037. Die ersten Ausgabezeilen zeigen, wie die Texte verstanden
wurden ("Datum: 05.03.2003", "Zeit: 08:00:00"); dann folgt für jede Datei, die
geändert wird, ihr Name mit Datum und Uhrzeit vor der Änderung. Übersprungene
Dateien, Fehler und die Zusammenfassung stehen in der Standardfehlerausgabe.

Beispiele:
  tempalor-cli --date 5.3.2003 *.jpg
      gibt allen JPG-Dateien den 5. März 2003; jede behält ihre Uhrzeit
  tempalor-cli --time 8 --dry-run bericht.txt
      zeigt, welche Zeit bericht.txt mit 08:00:00 bekäme, und schreibt nichts
  tempalor-cli --date 24.12.2023 --time 18:00 -- -entwurf.txt
      Datum und Uhrzeit zugleich, für einen Namen, der mit "-" beginnt
  find fotos -type f -print0 | tempalor-cli --date 1.6.2020 --files-from - -0
      ein ganzer Ordnerbaum, auch mit Zeilenumbrüchen in Dateinamen

Rückgabewert:
  0  jede Datei wurde geändert oder nach der Regel übersprungen
  1  mindestens eine Datei ließ sich nicht ändern oder nicht lesen
  2  fehlerhafter Aufruf oder unlesbare Liste; keine Datei wurde angefasst
)";

struct Options {
  bool set_date = false;
  bool set_time = false;
  std::string_view date_text;
  std::string_view time_text;
  bool dry_run = false;
  bool null_separated = false;
  bool help = false;
  bool version = false;
  std::vector<std::string_view> lists;
  std::vector<const std::string*> files;
};

std::string Quoted(std::string_view text) {
  std::string quoted("„");
  quoted += text;
  quoted += "“";
  return quoted;
}

// Long options take their value as "--name VALUE" or "--name=VALUE". Returns the problem, or empty.
std::string ParseArguments(std::span<const std::string> args, Options& options) {
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(&arg);  // "-" alone is a name, as for any other operand
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    const std::string_view whole(arg);
    const std::size_t equals = whole.starts_with("--") ? whole.find('=') : std::string_view::npos;
    const std::string_view name = whole.substr(0, equals);
    const bool has_inline_value = equals != std::string_view::npos;

    const auto take_value = [&](std::string_view& value) -> std::string {
      if (has_inline_value) {
        value = whole.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];  // taken whole, even when it begins with "-": "-5" is a date text
      } else {
        return "Option " + Quoted(name) + " verlangt einen Wert";
      }
      return {};
    };
    const auto flag = [&](bool& target) -> std::string {
      if (has_inline_value) return "Option " + Quoted(name) + " nimmt keinen Wert";
      target = true;
      return {};
    };

    std::string problem;
    if (name == "--date") {
      problem = take_value(options.date_text);
      options.set_date = true;
    } else if (name == "--time") {
      problem = take_value(options.time_text);
      options.set_time = true;
    } else if (name == "--files-from") {
      std::string_view list;
      problem = take_value(list);
      options.lists.push_back(list);
    } else if (name == "--dry-run") {
      problem = flag(options.dry_run);
    } else if (name == "-0") {
      problem = flag(options.null_separated);
    } else if (name == "--help" || name == "-h") {
      problem = flag(options.help);
    } else if (name == "--version") {
      problem = flag(options.version);
    } else {
      problem = "unbekannte Option " + Quoted(name);
    }
    if (!problem.empty()) return problem;
  }

  if (options.help || options.version) return {};
  if (!options.set_date && !options.set_time) {
    return "--date oder --time angeben (oder beide)";
  }
  if (options.null_separated && options.lists.empty()) {
    return "-0 gilt nur zusammen mit --files-from";
  }
  if (options.files.empty() && options.lists.empty()) return "keine Datei angegeben";
  return {};
}

// One run over all names: the window's batch, except that a failure names its file and the run
// goes on with the next one.
class CliRun {
 public:
  CliRun(const Options& options, std::ostream& out, std::ostream& err, FileSystem& fs,
         const DateEntry& date, const TimeEntry& time)
      : options_(options),
        out_(out),
        err_(err),
        fs_(fs),
        date_(date),
        time_(time),
        date_format_(LoadString(IDS_DATE_FORMAT)),
        time_format_(LoadString(IDS_TIME_FORMAT)) {}

  void Apply(const std::string& name) {
    const StatusResult status = fs_.GetStatus(name);
    if (!status) {
      ReportFailure(status.error().failure, name);
      return;
    }
    const FileClass file_class = ClassifyEntry(name, *status);
    if (file_class != FileClass::Plain) {
      skipped_.Count(file_class);
      line_.assign(ComposeSkipText(file_class, name));
      line_ += '\n';
      err_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
      return;
    }
    const Timestamp mtime = ComposeModificationTime(status->m_mtime, options_.set_date, date_,
                                                    options_.set_time, time_);
    if (!mtime.IsValid()) {
      // The old time has no calendar form, or the new one cannot be stored: left as it is, which
      // a script must hear about.
      ReportFailure(FailureClass::Generic, name);
      return;
    }

    line_.clear();
    AppendProgressLine(line_, name, *status);
    if (options_.dry_run) {
      line_ += " -> ";
      line_ += FormatTimestamp(mtime, date_format_);
      line_ += ' ';
      line_ += FormatTimestamp(mtime, time_format_);
    }
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    if (options_.dry_run) return;

    if (const auto error = fs_.SetModificationTime(name, status.handle(), mtime)) {
      ReportFailure(error->failure, name);
    }
  }

  int Finish() {
    if (skipped_.Total() > 0) {
      line_.assign(ComposeSummary(skipped_.read_only, skipped_.directories, skipped_.network));
      line_ += '\n';
      err_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }
    return failed_ ? kExitFailure : kExitSuccess;
  }

 private:
  void ReportFailure(FailureClass failure, const std::string& name) {
    failed_ = true;
    line_.assign(ComposeNamedFailureText(failure, name));
    line_ += '\n';
    err_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  FileSystem& fs_;
  const DateEntry date_;
  const TimeEntry time_;
  const std::string date_format_;
  const std::string time_format_;
  std::string line_;  // reused for every line, so a long run allocates nothing per file
  SkipCounts skipped_;
  bool failed_ = false;
};

void ApplyList(std::istream& list, char separator, CliRun& run) {
  // Windows programs end lines with CRLF, and a shell's redirection writes UTF-16.
  ListTextBuffer windows_text(*list.rdbuf());
  std::istream windows_list(&windows_text);
  std::istream& names = kHostPathSyntax == PathSyntax::Windows ? windows_list : list;
  std::string name;
  while (std::getline(names, name, separator)) {
    // An empty line names no file; "find" writes none, a hand-made list may end with one.
    if (!name.empty()) run.Apply(name);
  }
}

}  // namespace

int RunCli(std::span<const std::string> args, std::istream& in, std::ostream& out,
           std::ostream& err, FileSystem& fs, const Clock& clock) {
  Options options;
  if (const std::string problem = ParseArguments(args, options); !problem.empty()) {
    err << kProgram << ": " << problem << '\n' << kUsage << "Mehr dazu: tempalor-cli --help\n";
    return kExitUsage;
  }
  if (options.help) {
    out << kHelp;
    out.flush();
    return kExitSuccess;
  }
  if (options.version) {
    out << kProgram << ' ' << TEMPALOR_VERSION << '\n';
    out.flush();
    return kExitSuccess;
  }

  // Every list is opened before any file is touched, so a mistyped list name changes nothing.
  std::vector<std::ifstream> lists;
  lists.reserve(options.lists.size());
  for (const std::string_view list : options.lists) {
    if (list == "-") {
      lists.emplace_back();
      continue;
    }
    const std::string path(list);
    std::error_code ec;
    if (std::filesystem::is_directory(NativePath(path), ec)) {
      err << kProgram << ": " << Quoted(path) << " ist ein Verzeichnis, keine Liste\n";
      return kExitUsage;
    }
    errno = 0;
    lists.emplace_back(NativePath(path), std::ios::binary);
    if (!lists.back().is_open()) {
      const int error = errno != 0 ? errno : ENOENT;
      err << kProgram << ": " << ComposeNamedFailureText(FailureClassFromErrno(error), path)
          << '\n';
      return kExitUsage;
    }
  }

  // Parsed once, so a date that falls back to today is the same day for every file.
  DateEntry date;
  TimeEntry time;
  if (options.set_date) date = ParseDateEntry(options.date_text, clock);
  if (options.set_time) time = ParseTimeEntry(options.time_text);
  if (options.set_date) out << "Datum: " << FormatDateEntry(date) << '\n';
  if (options.set_time) out << "Zeit: " << FormatTimeEntry(time) << '\n';

  CliRun run(options, out, err, fs, date, time);
  for (const std::string* file : options.files) run.Apply(*file);
  const char separator = options.null_separated ? '\0' : '\n';
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ApplyList(options.lists[i] == "-" ? in : lists[i], separator, run);
  }
  const int status = run.Finish();
  out.flush();
  err.flush();
  return status;
}

}  // namespace tempalor
